/*
 * Moves XCP settings between an A2L model, the XcpConfigInfo structure and JSON. The settings are
 * filled from the first module of an A2L database, written out as a JSON tree, and read back from
 * a record's JSON. Reading back also restores the signal selection: A2L signals by the names in
 * the DAQ list, DBC signals by way of a small DBC file embedded as Base64 text. Both lookups go
 * through the database manager by the names in the context, so those databases have to be
 * registered before the record is read.
 */
#include "app/signals/XcpConfigInfo.h"

#include "foundation/Base64.h"
#include "app/a2l/A2lDatabase.h"
#include "app/signals/DatabaseManger.h"
#include "app/signals/SelectSignalsManger.h"
#include "app/signals/VxDbcDatabase.h"
#include "platform/FileUtil.h"

#include <cjson/cJSON.h>

#include <QStringList>

#include <cmath>
#include <functional>
#include <cstdio>
#include <stdexcept>

namespace {

// The unit is an index into the names of XcpTimeUnitName, so 3 is "ns"; the multiplier turns a
// cycle count into that unit.
struct TimeUnitRow {
    int unit;
    int multiplier;
};
// By the EVENT's TIME_UNIT: 1/10/100 ns, us, ms, then 1 s, then 1/10/100 ps.
constexpr TimeUnitRow kTimeUnits[] = {{3, 1}, {3, 10}, {3, 100}, {4, 1}, {4, 10}, {4, 100}, {5, 1},
                                      {5, 10}, {5, 100}, {6, 1}, {2, 1}, {2, 10}, {2, 100}};

// An XCPplus block with at least one CAN entry wins over the plain XCP block, and only its first
// CAN entry is used. The pointer leads into the database's model and is good only while that model
// lives unchanged; null means there is no CAN transport.
const A2lXcpOnCAN* ChooseTransport(const A2lAsap1bXCP& xcp) {
    if (xcp.xcpPlus.valid && !xcp.xcpPlus.cans.empty()) return &xcp.xcpPlus.cans.front().can;
    if (xcp.xcp.valid) return &xcp.xcp.can;
    return nullptr;
}

// A number member as the field's type: missing or not a number reads as 0, and the
// value keeps its low bits as a C cast would.
template <typename T>
T Num(const cJSON* object, const char* key) {
    // cJSON answers a lookup on a null object with null, so a whole missing section reads as
    // zeros, without checks at the callers.
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    if (!cJSON_IsNumber(item) || !std::isfinite(item->valuedouble)) return T{};
    double d = item->valuedouble;
    // Converting a double beyond the range of long long is undefined in C++, so the value is first
    // held just inside 2^63, about 9.22e18.
    if (d >= 9.2e18) d = 9.2e18;
    if (d <= -9.2e18) d = -9.2e18;
    // The second cast narrows to the field: 300 read as an 8-bit unsigned value gives 44, and -1
    // gives 255.
    return static_cast<T>(static_cast<long long>(d));
}

// Only a JSON true counts; a missing member, a number 1 or the string "true" reads as false.
bool Bool(const cJSON* object, const char* key) { return cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(object, key)); }

QString Str(const cJSON* object, const char* key) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    return cJSON_IsString(item) && item->valuestring ? QString::fromUtf8(item->valuestring) : QString();
}

// "major.minor" back into the high and the low byte.
std::uint16_t ParseXcpVersion(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    // Exactly two parts are accepted, so "1" and "1.2.3" both give 0.
    if (parts.size() != 2) return 0;
    bool okMajor = false, okMinor = false;
    const uint major = parts[0].toUInt(&okMajor), minor = parts[1].toUInt(&okMinor);
    if (!okMajor || !okMinor || major > 0xFF || minor > 0xFF) return 0;
    // "1.3" becomes 1 << 8 | 3 = 0x0103, the form BuildXcpConfigJson splits again when it writes
    // the text.
    return static_cast<std::uint16_t>(major << 8 | minor);
}

// The object takes over the new item, so deleting the root frees it too.
void AddNumber(cJSON* object, const char* key, double value) { cJSON_AddItemToObject(object, key, cJSON_CreateNumber(value)); }
void AddBool(cJSON* object, const char* key, bool value) { cJSON_AddItemToObject(object, key, cJSON_CreateBool(value)); }

// Writes the embedded DBC text to the temp folder, loads it as a short-lived database and selects
// the signals of the same full names in the registered DBC database. A failure at any step just
// ends the function without a report, and the caller's result does not depend on it.
void ReadDbcSelection(const cJSON* root, const SignalRecordContext& context, const std::string& tempFolder) {
    const cJSON* database = cJSON_GetObjectItemCaseSensitive(root, "DataBase");
    const cJSON* dbcData = cJSON_GetObjectItemCaseSensitive(database, "DBCData");
    if (!cJSON_IsString(dbcData) || !dbcData->valuestring || tempFolder.empty()) return;
    std::string text;
    try {
        text = Base64Decode(dbcData->valuestring);
    } catch (const std::exception&) {
        return;
    }
    const std::string path = tempFolder + "/dbcSelectSignal.dbc";
    if (!plat::WriteFileAtomic(path, text)) return;
    // The extract was cut from the user's file, which said what is in doubt of its reading.
    VxDbcDatabase extract(/*tellsReading=*/false);
    const bool loaded = extract.loadFromFile(QString::fromStdWString(plat::PathFromNative(path)));
    VxDatabase* target = CDatabaseManger::instance().findDatabase(QString::fromStdString(context.dbcDatabaseName));
    if (!loaded || !target) return;
    // The selection is filed under the database's own name, not under the name used to look it up.
    const std::string key = target->name().toStdString();
    // The extract and its signals end with this function, so it only supplies names: what gets
    // selected is the target's own signal, and a name the target lacks is skipped. The
    // std::function lets the lambda call itself for child groups.
    std::function<void(const IVxSignalGroupPtr&)> walk = [&](const IVxSignalGroupPtr& group) {
        for (const IVxSignalPtr& s : group->signalList())
            if (IVxSignalPtr found = target->findSignal(s->fullName())) SelectSignalsManger::instance().addSignal(key, found);
        for (const IVxSignalGroupPtr& child : group->groupList()) walk(child);
    };
    for (const IVxSignalGroupPtr& g : extract.groupList()) walk(g);
    // A DBC database keeps its signals in groups, so this list is normally empty.
    for (const IVxSignalPtr& s : extract.signalList())
        if (IVxSignalPtr found = target->findSignal(s->fullName())) SelectSignalsManger::instance().addSignal(key, found);
}

}  // namespace

QString XcpTimeUnitName(int unit) {
    static const char* const kNames[] = {"Not Cyclic", "fs", "ps", "ns", "us", "ms", "s"};
    // A unit outside the table, negative ones included, gives a null string.
    return unit >= 0 && unit < static_cast<int>(std::size(kNames)) ? QString::fromLatin1(kNames[unit]) : QString();
}

// Copies the XCP settings of the first module into info. Events are cleared at the start, so
// without a module or a CAN transport the event list ends up empty while the other fields stay as
// they were.
void FillXcpConfigFromA2l(XcpConfigInfo& info, const A2lDatabase& database) {
    info.DaqEvent.clear();
    const auto& modules = database.model().project.modules;
    if (modules.empty()) return;
    const A2lXcpOnCAN* transport = ChooseTransport(modules.front().asap1bXCP);
    if (!transport) return;
    const A2lCanParameter& can = transport->can;
    const A2lCanfdParam& canfd = can.canfd;
    const A2lXcpProtocolLayer& protocol = transport->common.protocol;
    const A2lXcpDaq& daq = transport->common.daq;

    for (const A2lXcpDaqEvent& e : daq.daqEvents) {
        DaqEventInfo event;
        event.EventChannel = static_cast<std::uint8_t>(e.channelNumber);
        event.Name = QString::fromStdString(e.name);
        // Code 7 with a cycle of 5 gives 5 * 10 = 50 in unit 5, that is 50 ms. Codes past the
        // table leave rate and unit at their defaults.
        if (e.timeUnit < std::size(kTimeUnits)) {
            event.SampleRate = e.timeCycle * kTimeUnits[e.timeUnit].multiplier;
            event.Unit = kTimeUnits[e.timeUnit].unit;
        }
        event.Priority = e.priority;
        event.Type = e.type;
        info.DaqEvent.append(event);
    }

    info.MaximumEventNum = daq.maxEventChannel;
    info.MinimumDAQNum = daq.minDaq;
    info.OptimizationType = daq.optiType;
    info.AddrExtend = static_cast<std::int32_t>(daq.addrExt);
    info.IdentityFieldType = daq.idFieldType;
    info.ODTByteNum = daq.granularityOdtEntrySizeDaq;
    info.ODTMaxNum = daq.maxOdtEntrySizeDaq;
    info.OverLoadFlag = daq.overloadIndication;
    info.IsSupportPrescaler = daq.prescalerSupported;
    info.IsSupportRecover = daq.resumeSupported;
    info.IsSupportClosePid = daq.pidOffSupported;
    info.TimeStampIsSupport = daq.timestamp.valid;
    info.Factor = daq.timestamp.ticks;
    info.ByteCount = daq.timestamp.size;
    info.TimeStampUnit = daq.timestamp.unit;
    info.SlaveModeFixed = daq.timestamp.fixed;
    // Timestamps are switched on here only if the slave supports them and also has them fixed;
    // support alone leaves them off.
    info.EnableTimestamp = info.TimeStampIsSupport && info.SlaveModeFixed;

    info.XcpVersion = protocol.version;
    info.MaxCTOByte = protocol.maxCto;
    info.MaxDTOByte = protocol.maxDto;
    info.AddressGranularity = protocol.addressGranularity;
    // A valid CAN FD block overrides the setting of the plain CAN block.
    info.MaxDLCFillIsEnable = canfd.valid ? canfd.maxDlcRequired : can.maxDlcRequired;

    // A classic CAN frame carries at most 8 bytes, so a larger CTO or DTO implies CAN FD even
    // without an FD block. A MaxDTO of 64 and no block gives CanFd on, bit rate switching off and
    // a MaxDLC of 64; switching needs a block with a data baud rate above 0.
    if (info.MaxCTOByte > 8 || info.MaxDTOByte > 8 || canfd.valid) {
        info.CanFd = true;
        info.CanFdBrs = canfd.valid && canfd.canfdDataTransferBaudrate > 0;
        info.MaxDLC = canfd.valid ? static_cast<std::uint8_t>(canfd.maxDlc) : 64;
    } else {
        // CanFd may already be set in info from before the call; it is kept, and the frame length
        // follows it.
        info.MaxDLC = info.CanFd ? 64 : 8;
    }

    const A2lXcpCommunicationModeSupport& mode = protocol.commMode;
    if (mode.valid) {
        // Block mode fills either the slave or the master side, and only the master side carries a
        // block size and a minimum interval. Fields the chosen mode does not concern keep their
        // earlier values.
        if (mode.mode == SerializeA2l::XCM_BLOCK && mode.block.isSlave) {
            info.SlaveBlockMode = true;
        } else if (mode.mode == SerializeA2l::XCM_BLOCK) {
            info.MasterBlockMode = true;
            info.MasterMaxBlockSize = mode.block.masterMaxBs;
            info.MasterMinTimeInterval = mode.block.masterMinSt;
        } else if (mode.mode == SerializeA2l::XCM_INTERLEAVED) {
            info.InterleavedMode = true;
            info.InterleavedQueueSize = mode.interleaved.queueSize;
        }
    }

    // Bit 31 of an A2L CAN id marks an extended frame and the low 29 bits hold the id: 0x98FF0001
    // splits into address 0x18FF0001 and frame type true, while 0x7E0 stays 0x7E0 with false.
    info.MasterAddr = can.canIdMaster & 0x1FFFFFFFu;
    info.MasterFrameType = (can.canIdMaster >> 31) != 0;
    info.SlaveAddr = can.canIdSlave & 0x1FFFFFFFu;
    info.SlaveFrameType = (can.canIdSlave >> 31) != 0;
    info.ByteFormat = protocol.byteOrder == SerializeA2l::BO_MSB_FIRST ? 1 : 0;
}

// The caller owns the returned tree and frees it with cJSON_Delete. ReadRecordConfigJson expects
// this object as the member "XcpConfigInfo" of the record's root, so the caller has to place it
// there.
cJSON* BuildXcpConfigJson(const XcpConfigInfo& info, const std::map<int, SignalRecordRow>& rows) {
    cJSON* root = cJSON_CreateObject();

    cJSON* base = cJSON_CreateObject();
    char version[16];
    std::snprintf(version, sizeof version, "%d.%d", info.XcpVersion >> 8, info.XcpVersion & 0xFF);
    cJSON_AddItemToObject(base, "XcpVersion", cJSON_CreateString(version));
    AddNumber(base, "MasterAddr", info.MasterAddr);
    // Frame types go out as the numbers 0 and 1, not as JSON booleans, and the reader relies on
    // that.
    AddNumber(base, "MasterFrameType", info.MasterFrameType ? 1 : 0);
    AddNumber(base, "SlaveAddr", info.SlaveAddr);
    AddNumber(base, "SlaveFrameType", info.SlaveFrameType ? 1 : 0);
    // 0 is classic CAN, 1 is CAN FD without bit rate switching, 2 is CAN FD with it. Switching
    // without CanFd is written as 0.
    AddNumber(base, "CanType", info.CanFd && info.CanFdBrs ? 2 : info.CanFd ? 1 : 0);
    AddNumber(base, "ByteFormat", info.ByteFormat);
    AddNumber(base, "MaxCTOByte", info.MaxCTOByte);
    AddNumber(base, "MaxDTOByte", info.MaxDTOByte);
    cJSON* fill = cJSON_CreateObject();
    AddBool(fill, "IsEnable", info.MaxDLCFillIsEnable);
    AddNumber(fill, "FillByte", info.FillByte);
    AddNumber(fill, "MaxDLC", info.MaxDLC);
    cJSON_AddItemToObject(base, "MaxDLCFill", fill);
    cJSON_AddItemToObject(root, "Base", base);

    AddBool(root, "AutoGetConfigFromECU", info.AutoGetConfigFromECU);

    cJSON* stamp = cJSON_CreateObject();
    AddBool(stamp, "IsSupport", info.TimeStampIsSupport);
    AddBool(stamp, "SlaveModeFixed", info.SlaveModeFixed);
    AddNumber(stamp, "ByteCount", info.ByteCount);
    AddNumber(stamp, "Unit", info.TimeStampUnit);
    AddNumber(stamp, "Factor", info.Factor);
    cJSON_AddItemToObject(root, "TimeStamp", stamp);

    cJSON* daq = cJSON_CreateObject();
    AddNumber(daq, "MinimumDAQNum", info.MinimumDAQNum);
    AddNumber(daq, "MaximumEventNum", info.MaximumEventNum);
    AddNumber(daq, "IdentityFieldType", info.IdentityFieldType);
    AddNumber(daq, "OverLoadFlag", info.OverLoadFlag);
    AddNumber(daq, "OptimizationType", info.OptimizationType);
    AddNumber(daq, "AddrExtend", info.AddrExtend);
    AddNumber(daq, "ODTByteNum", info.ODTByteNum);
    AddNumber(daq, "ODTMaxNum", info.ODTMaxNum);
    AddBool(daq, "IsSupportPrescaler", info.IsSupportPrescaler);
    AddBool(daq, "IsSupportRecover", info.IsSupportRecover);
    AddBool(daq, "IsSupportClosePid", info.IsSupportClosePid);
    AddBool(daq, "EnableTimestamp", info.EnableTimestamp);
    cJSON_AddItemToObject(root, "DAQConfig", daq);

    cJSON* protocol = cJSON_CreateObject();
    AddNumber(protocol, "RespondTimeout", info.RespondTimeout);
    AddNumber(protocol, "CmdRetryTimes", info.CmdRetryTimes);
    AddNumber(protocol, "MasterMaxBlockSize", info.MasterMaxBlockSize);
    AddNumber(protocol, "MasterMinTimeInterval", info.MasterMinTimeInterval);
    AddBool(protocol, "SlaveBlockMode", info.SlaveBlockMode);
    AddBool(protocol, "MasterBlockMode", info.MasterBlockMode);
    AddBool(protocol, "seedKeyEnable", info.seedKeyEnable);
    cJSON_AddItemToObject(root, "ProtocolConfig", protocol);

    cJSON* events = cJSON_CreateArray();
    for (const DaqEventInfo& e : info.DaqEvent) {
        cJSON* item = cJSON_CreateObject();
        AddNumber(item, "EventChannel", e.EventChannel);
        AddNumber(item, "SampleRate", e.SampleRate);
        AddNumber(item, "Unit", e.Unit);
        AddNumber(item, "Priority", e.Priority);
        // cJSON copies the string, so the temporary UTF-8 buffer only has to last for this
        // statement.
        cJSON_AddItemToObject(item, "Name", cJSON_CreateString(e.Name.toUtf8().constData()));
        AddNumber(item, "Type", e.Type);
        cJSON_AddItemToArray(events, item);
    }
    cJSON_AddItemToObject(root, "DaqEvent", events);

    cJSON* daqs = cJSON_CreateArray();
    for (const auto& [id, row] : rows) {
        // Only rows of signal type 1 become DAQ entries. The map is ordered, so they come out by
        // ascending id.
        if (row.SignalType != 1) continue;
        cJSON* item = cJSON_CreateObject();
        AddNumber(item, "AcquisitionMode", row.AcquisitionMode);
        AddNumber(item, "AcquisitionFrequency", row.AcquisitionFrequency);
        // Only the low byte of the channel is kept, as in the reader: 0x0102 is written as 2.
        AddNumber(item, "EventChannel", row.EventChannel & 0xFF);
        cJSON_AddItemToObject(item, "Name", cJSON_CreateString(row.Name.toUtf8().constData()));
        cJSON_AddItemToArray(daqs, item);
    }
    cJSON_AddItemToObject(root, "DAQs", daqs);
    return root;
}

// Returns false if the "XcpConfigInfo" member is missing, before info is touched, or if one of the
// two arrays is missing, when info already holds the values read up to that point. Other missing
// members are no error and read as 0, false or empty text.
bool ReadRecordConfigJson(const cJSON* root, XcpConfigInfo& info, const SignalRecordContext& context,
                          const std::string& tempFolder, std::vector<SignalDaqSetting>* daqSettings) {
    const cJSON* xcp = cJSON_IsObject(root) ? cJSON_GetObjectItemCaseSensitive(root, "XcpConfigInfo") : nullptr;
    if (!xcp) return false;

    const cJSON* base = cJSON_GetObjectItemCaseSensitive(xcp, "Base");
    info.XcpVersion = ParseXcpVersion(Str(base, "XcpVersion"));
    info.MasterAddr = Num<std::uint32_t>(base, "MasterAddr");
    // Bool would read the numbers 0 and 1 both as false, hence the comparison.
    info.MasterFrameType = Num<long long>(base, "MasterFrameType") != 0;
    info.SlaveAddr = Num<std::uint32_t>(base, "SlaveAddr");
    info.SlaveFrameType = Num<long long>(base, "SlaveFrameType") != 0;
    // A missing CanType reads as 0 and selects classic CAN, while an unknown number leaves both
    // flags as the caller set them.
    switch (Num<long long>(base, "CanType")) {
    case 0: info.CanFd = info.CanFdBrs = false; break;
    case 1:
        info.CanFd = true;
        info.CanFdBrs = false;
        break;
    case 2: info.CanFd = info.CanFdBrs = true; break;
    default: break;
    }
    info.ByteFormat = Num<std::int32_t>(base, "ByteFormat");
    info.MaxCTOByte = Num<std::uint8_t>(base, "MaxCTOByte");
    info.MaxDTOByte = Num<std::uint16_t>(base, "MaxDTOByte");
    const cJSON* fill = cJSON_GetObjectItemCaseSensitive(base, "MaxDLCFill");
    info.MaxDLCFillIsEnable = Bool(fill, "IsEnable");
    info.FillByte = Num<std::uint8_t>(fill, "FillByte");
    info.MaxDLC = Num<std::uint8_t>(fill, "MaxDLC");
    info.AutoGetConfigFromECU = Bool(xcp, "AutoGetConfigFromECU");

    const cJSON* stamp = cJSON_GetObjectItemCaseSensitive(xcp, "TimeStamp");
    info.TimeStampIsSupport = Bool(stamp, "IsSupport");
    info.SlaveModeFixed = Bool(stamp, "SlaveModeFixed");
    info.ByteCount = Num<std::uint8_t>(stamp, "ByteCount");
    info.Factor = Num<std::uint16_t>(stamp, "Factor");
    info.TimeStampUnit = Num<std::int32_t>(stamp, "Unit");

    const cJSON* daq = cJSON_GetObjectItemCaseSensitive(xcp, "DAQConfig");
    info.MinimumDAQNum = Num<std::uint8_t>(daq, "MinimumDAQNum");
    info.MaximumEventNum = Num<std::uint16_t>(daq, "MaximumEventNum");
    info.IdentityFieldType = Num<std::int32_t>(daq, "IdentityFieldType");
    info.OverLoadFlag = Num<std::int32_t>(daq, "OverLoadFlag");
    info.OptimizationType = Num<std::int32_t>(daq, "OptimizationType");
    info.AddrExtend = Num<std::int32_t>(daq, "AddrExtend");
    info.ODTByteNum = Num<std::uint8_t>(daq, "ODTByteNum");
    info.ODTMaxNum = Num<std::uint8_t>(daq, "ODTMaxNum");
    info.IsSupportPrescaler = Bool(daq, "IsSupportPrescaler");
    info.IsSupportRecover = Bool(daq, "IsSupportRecover");
    info.IsSupportClosePid = Bool(daq, "IsSupportClosePid");
    info.EnableTimestamp = Bool(daq, "EnableTimestamp");

    const cJSON* protocol = cJSON_GetObjectItemCaseSensitive(xcp, "ProtocolConfig");
    info.RespondTimeout = Num<std::uint32_t>(protocol, "RespondTimeout");
    info.CmdRetryTimes = Num<std::uint32_t>(protocol, "CmdRetryTimes");
    info.MasterMaxBlockSize = Num<std::uint8_t>(protocol, "MasterMaxBlockSize");
    info.MasterMinTimeInterval = Num<std::uint32_t>(protocol, "MasterMinTimeInterval");
    info.SlaveBlockMode = Bool(protocol, "SlaveBlockMode");
    info.MasterBlockMode = Bool(protocol, "MasterBlockMode");
    info.seedKeyEnable = Bool(protocol, "seedKeyEnable");
    info.seedKey = Str(protocol, "seedKey");

    const cJSON* events = cJSON_GetObjectItemCaseSensitive(xcp, "DaqEvent");
    // An empty array is accepted and empties the list; without an array the old events stay.
    if (!cJSON_IsArray(events)) return false;
    info.DaqEvent.clear();
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, events) {
        DaqEventInfo e;
        e.EventChannel = Num<std::uint8_t>(item, "EventChannel");
        e.SampleRate = Num<std::int32_t>(item, "SampleRate");
        e.Unit = Num<std::int32_t>(item, "Unit");
        e.Priority = Num<std::uint8_t>(item, "Priority");
        e.Type = Num<std::int32_t>(item, "Type");
        e.Name = Str(item, "Name");
        info.DaqEvent.append(e);
    }

    const cJSON* daqs = cJSON_GetObjectItemCaseSensitive(xcp, "DAQs");
    if (!cJSON_IsArray(daqs)) return false;
    // A null pointer means the caller does not want the settings.
    if (daqSettings) daqSettings->clear();
    // The shared pointer keeps the A2L database alive throughout the loop.
    const VxDatabasePtr a2l = CDatabaseManger::instance().findDatabasePtr(QString::fromStdString(context.a2lDatabaseName));
    cJSON_ArrayForEach(item, daqs) {
        const QString name = Str(item, "Name");
        // The setting is stored before the signal lookup, so an entry is reported even if the
        // database is absent or does not know the name.
        if (daqSettings)
            daqSettings->push_back({name, Num<std::int32_t>(item, "AcquisitionMode"),
                                    Num<std::int32_t>(item, "AcquisitionFrequency"),
                                    Num<std::int32_t>(item, "EventChannel") & 0xFF});
        if (!a2l) continue;
        if (IVxSignalPtr signal = a2l->findSignal(name))
            SelectSignalsManger::instance().addSignal(a2l->name().toStdString(), signal);
    }

    // The "DataBase" member sits beside "XcpConfigInfo", so this needs the root and not the inner
    // object.
    ReadDbcSelection(root, context, tempFolder);
    return true;
}
