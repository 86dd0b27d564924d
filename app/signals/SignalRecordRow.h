#pragma once
// One row of a channel's record-signal list, and the acquisition setting of one A2L
// signal as the recording document carries it.
#include <QString>

#include <cstdint>
#include <string>

enum AcquisitionMode : std::int32_t {
    CyclicUpload = 1,
    DaqTriggered = 2,
    CyclicPoll = 3,
    InputDependent = 4,
};

struct SignalRecordRow {
    QString Name;                       // IVxSignal::name
    std::int32_t AcquisitionMode = 0;
    std::int32_t EventChannel = 0;      // XCP event channel of DaqTriggered
    std::int32_t AcquisitionFrequency = 0;
    std::int32_t SignalType = 0;        // 1 A2L, 2 DBC
    std::string FullName;               // IVxSignal::fullName, UTF-8
    std::string DatabaseName;           // the selection key
};

// One "DAQs" entry read back from a device's document.
struct SignalDaqSetting {
    QString Name;
    std::int32_t AcquisitionMode = 0;
    std::int32_t AcquisitionFrequency = 0;
    std::int32_t EventChannel = 0;      // low 8 bits
};
