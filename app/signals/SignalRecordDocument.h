#pragma once
// The signal-record document of one channel and its device files.
//
// The document is a JSON object: "XcpConfigInfo" (when an A2L database is loaded) and
// "DataBase" with "A2LSerializedData" (the selected A2L model, serialized and Base64)
// and "DBCData" (the DBC extract of the selected DBC signals, Base64), each present only
// when its builder produced it.
#include "app/signals/SignalRecordContext.h"

#include <string>

struct cJSON;

class CSignalRecordDocument {
public:
    // Device paths in "/etc/signal_record/" of the channel's files.
    static std::string DocumentPath(int channel);   // recordConfig_CAN%d.json
    static std::string A2lFilePath(int channel);    // a2l_CAN%d
    static std::string DbcFilePath(int channel);    // dbc_CAN%d
    static std::string SeedKeyFilePath(int channel);  // seedKey_CAN%d.so
    // Path by database type (1 A2L, 16 DBC); empty for other types.
    static std::string DatabaseFilePath(int type, int channel);
    // How the document names the seed-and-key library on the device.
    static std::string SeedKeyDevicePath(int channel);

    // The context's A2L model with only the selected characteristics and measurements of
    // each module, serialized and Base64-encoded, as a new cJSON string; null without an
    // A2L database. Reads the registries only, so it may run on a worker.
    static cJSON* BuildA2lSerializedData(const SignalRecordContext& context);
    // The DBC extract of the selected DBC signals, Base64-encoded, as a new cJSON string;
    // null without a DBC database, without a selected signal or when the file cannot be
    // read. Reads the registries only.
    static cJSON* BuildDbcData(const SignalRecordContext& context);
    // The document; takes ownership of its three parts, any of which may be null.
    static cJSON* BuildDocument(cJSON* xcpConfig, cJSON* a2lData, cJSON* dbcData);
};
