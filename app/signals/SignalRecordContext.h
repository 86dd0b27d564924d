#pragma once
// What the recording jobs and documents need to know about one channel's dialog.
#include <string>

struct SignalRecordContext {
    int channel = 0;                 // CAN channel 0..23
    std::string a2lDatabaseName;     // VxDatabase::name of the channel's A2L database, or empty
    std::string dbcDatabaseName;     // the same for its DBC database
    std::string seedKeyPath;         // local seed-and-key library chosen in the protocol tab
};
