#pragma once
// The XCP recording configuration of one CAN channel: the XCP-on-CAN link, protocol,
// DAQ and time-stamp parameters and the DAQ event channels. Filled from an A2L file,
// edited in the option tabs, written as the "XcpConfigInfo" object of the signal-record
// document and read back from a document fetched from the device.
#include "app/signals/SignalRecordContext.h"
#include "app/signals/SignalRecordRow.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

struct cJSON;
class A2lDatabase;

struct DaqEventInfo {
    std::uint8_t EventChannel = 0;
    QString Name;
    std::int32_t SampleRate = 0;  // cycle counted in Unit; 0 without a cycle
    std::int32_t Unit = 0;        // index into XcpTimeUnitName
    std::uint8_t Priority = 0;
    std::int32_t Type = 0;        // 1 DAQ, 2 STIM, 3 DAQ_STIM
};

struct XcpConfigInfo {
    std::uint16_t XcpVersion = 0;  // major in the high byte
    std::uint32_t MasterAddr = 0;  // without the extended-frame bit
    bool MasterFrameType = false;  // extended ID
    std::uint32_t SlaveAddr = 0;
    bool SlaveFrameType = false;
    std::int32_t ByteFormat = 0;   // 0 Intel, 1 Motorola
    bool seedKeyEnable = false;
    QString seedKey{};
    std::uint32_t RespondTimeout = 2000;
    std::uint32_t BuildChecksumTimeout = 10000;
    std::uint32_t CmdRetryTimes = 0;
    bool CanFd = false;
    bool CanFdBrs = false;
    std::uint8_t MaxCTOByte = 8;
    std::uint16_t MaxDTOByte = 8;
    std::uint8_t AddressGranularity = 1;
    bool MaxDLCFillIsEnable = false;
    std::uint8_t MaxDLC = 8;
    std::uint8_t FillByte = 0;
    bool SlaveBlockMode = false;
    bool MasterBlockMode = false;
    std::uint8_t MasterMaxBlockSize = 5;
    std::uint32_t MasterMinTimeInterval = 0;  // units of 100 us
    bool InterleavedMode = false;
    std::uint8_t InterleavedQueueSize = 0;
    QList<DaqEventInfo> DaqEvent{};
    std::uint16_t MaximumEventNum = 0;
    std::uint8_t MinimumDAQNum = 0;
    std::int32_t OptimizationType = 0;
    std::int32_t AddrExtend = 0;
    std::int32_t IdentityFieldType = 0;
    std::uint8_t ODTByteNum = 1;
    std::uint8_t ODTMaxNum = 0;
    std::int32_t OverLoadFlag = 0;
    bool IsSupportPrescaler = false;
    bool IsSupportRecover = false;
    bool IsSupportClosePid = false;
    bool TimeStampIsSupport = false;
    std::uint16_t Factor = 0;
    std::uint8_t ByteCount = 0;
    std::int32_t TimeStampUnit = 0;
    bool SlaveModeFixed = false;
    bool EnableTimestamp = false;
    bool AutoGetConfigFromECU = true;
};

// 0 "Not Cyclic", 1 "fs", 2 "ps", 3 "ns", 4 "us", 5 "ms", 6 "s"; empty for other indexes.
QString XcpTimeUnitName(int unit);

// Fills the record from the first module's XCP-on-CAN description (the first XCP_ON_CAN
// of XCPplus before the one of XCP). The event list is always emptied first.
void FillXcpConfigFromA2l(XcpConfigInfo& info, const A2lDatabase& database);

// The "XcpConfigInfo" object with one "DAQs" entry per A2L row, in row-id order. The
// caller owns the object; "seedKey" is added by the sender.
cJSON* BuildXcpConfigJson(const XcpConfigInfo& info, const std::map<int, SignalRecordRow>& rows);

// Reads a signal-record document back: every member BuildXcpConfigJson writes (a missing
// one resets its field), the event list, the selection of A2L signals (by their names in
// the context's A2L database) and of DBC signals (through the document's DBC extract,
// written into `tempFolder`). `daqs` gets the acquisition setting of every "DAQs" entry,
// for the rows the selection makes. False without "XcpConfigInfo" or when "DaqEvent" or
// "DAQs" is not an array.
bool ReadRecordConfigJson(const cJSON* root, XcpConfigInfo& info, const SignalRecordContext& context,
                          const std::string& tempFolder, std::vector<SignalDaqSetting>* daqs = nullptr);
