// The head ("DevName", "DevType", "Buzzer"), "CAN" (channels and "LowPower"), "DBC", "LIN" and "Cascade".
#include "foundation/Utility.h"
#include "app/config/CANFDJson.h"
#include "app/config/CANFDJsonValue.h"

#include <cjson/cJSON.h>

#include <algorithm>

namespace {

// The USB models' channels have no bus load object.
bool WithBusRatio(const CANFDChannelCfg&, const DocContext& ctx) { return !IsCanFdUsbModel(ctx.typeIndex); }

// Folds a stored switch to 0 or 1 on its way in: 0 stays 0, while 1, 5 and -1 all become 1. The
// unnamed second parameter is there for the signature that OnRead expects and plays no part in the
// result.
std::int64_t NonZeroReadsAsOne(std::int64_t value, const StoredValue&) { return value != 0 ? 1 : 0; }

}  // namespace

// Head -------------------------------------------------------------------------------------

const RecordDesc<CANFDDeviceCfg>& HeadDesc() {
    using R = CANFDDeviceCfg;
    // The description is a function-local static: it is built on the first call and shared
    // afterwards, so the returned reference stays valid and callers need not copy it. Factory(-1)
    // belongs to DevType, the member just before it; DevName has no factory value here.
    static const auto d = RecordDesc<R>()
                              .Member("DevName", &R::DevName)
                              .Member("DevType", &R::DevType).Factory(-1);
    return d;
}

// A second description of the same CANFDDeviceCfg that HeadDesc covers. It is separate because the
// switch sits in an object of its own, "Buzzer", where the member is called "Enable" although the
// field is Buzzer.
const RecordDesc<CANFDDeviceCfg>& BuzzerDesc() {
    using R = CANFDDeviceCfg;
    // The hook is attached to reading only, so a value of 5 in a document arrives in the field as
    // 1.
    static const auto d = RecordDesc<R>("Buzzer").Member("Enable", &R::Buzzer).OnRead(NonZeroReadsAsOne);
    return d;
}

// Channels ---------------------------------------------------------------------------------

const RecordDesc<CANFDBitTiming>& BitTimingDesc() {
    using R = CANFDBitTiming;
    // All four values are marked Unsigned. CanChannelDesc uses this one description for both
    // NominalBaud and DataBaud, so a member added or renamed here changes both objects in the
    // document.
    static const auto d = RecordDesc<R>()
                              .Member("TSEG1", &R::TSEG1).Unsigned()
                              .Member("TSEG2", &R::TSEG2).Unsigned()
                              .Member("SJW", &R::SJW).Unsigned()
                              .Member("BRP", &R::BRP).Unsigned();
    return d;
}

const RecordDesc<CANFDPeriodSendMsg>& PeriodMsgDesc() {
    using R = CANFDPeriodSendMsg;
    // The document name and the field differ for the payload: "MsgData" is held in Data. It goes
    // through a pair of rules instead of a plain member, and both functions get the whole message,
    // not just the bytes.
    static const auto d = RecordDesc<R>()
                              .Member("Enable", &R::Enable)
                              .Member("Period", &R::Period)
                              .Member("Cnt", &R::Cnt)
                              .Member("MsgID", &R::MsgID)
                              .Member("MsgFlag", &R::MsgFlag)
                              .JsonRule("MsgData", &R::Data, JsonWriteFrameData<R>, JsonReadFrameData<R>);
    return d;
}

const RecordDesc<CANFDChannelCfg>& CanChannelDesc() {
    using R = CANFDChannelCfg;
    // Paths such as "PSend/Enable" reach into nested structs, which a single member pointer cannot
    // do, so those members use lambdas. They take auto& and return auto&, which lets the same
    // lambda serve a const record when writing and a mutable one when reading. The bit timing and
    // message descriptions are built first, as arguments of this chain.
    static const auto d =
        RecordDesc<R>()
            .Member("Enable", &R::Enable).Factory(1)
            .Member("Type", &R::Type).Factory(1)
            .Member("Mode", &R::Mode)
            .Member("Clk", &R::Clk)  // factory: the model's clock, with the timings (SetDefaults)
            .Member("UseRes", &R::UseRes)
            .Record("NominalBaud", &R::NominalBaud, BitTimingDesc())
            .Record("DataBaud", &R::DataBaud, BitTimingDesc())
            .Member("PSend/Enable", [](auto& r) -> auto& { return r.PSend.Enable; })
            .List("PSend/Table/Msg%d", [](auto& r) -> auto& { return r.PSend.Table; }, PeriodMsgDesc(),
                  kCanFdMaxPeriodMsgs, ListRead::UntilGap)
            .Member("SndCfg/Interval", [](auto& r) -> auto& { return r.SndCfg.Interval; }).Factory(10)
            .Member("SndCfg/BufSize", [](auto& r) -> auto& { return r.SndCfg.BufSize; }).Factory(100)
            .Member("SndCfg/BufMode", [](auto& r) -> auto& { return r.SndCfg.BufMode; })
            .Member("BusRatio/Enable", [](auto& r) -> auto& { return r.BusRatio.Enable; }).WrittenIf(WithBusRatio)
            .Member("BusRatio/Period", [](auto& r) -> auto& { return r.BusRatio.Period; })
            .Factory(1000).WrittenIf(WithBusRatio)
            // The transmit options live in the channel object itself.
            .Member("Echo", [](auto& r) -> auto& { return r.TxOptions.Echo; })
            .Member("TxAttempts", [](auto& r) -> auto& { return r.TxOptions.TxAttempts; })
            .Member("TxTimeout", [](auto& r) -> auto& { return r.TxOptions.TxTimeout; }).Factory(1);
    return d;
}

// Low power ----------------------------------------------------------------------------------

const RecordDesc<CANFDLowPowerCfg>& LowPowerDesc() {
    using R = CANFDLowPowerCfg;
    // The object has its own description because it lies inside "CAN" next to the channels but
    // belongs to a record of its own. Only the timeout has a factory value, 1000.
    static const auto d = RecordDesc<R>("CAN/LowPower")
                              .Member("Enable", &R::Enable)
                              .Member("CanIdleTimeout", &R::CanIdleTimeout).Factory(1000)
                              .Member("CanIdleChnsWatched", &R::CanIdleChnsWatched);
    return d;
}

// DBC flags ----------------------------------------------------------------------------------

const RecordDesc<CANFDDbcChannelCfg>& DbcChannelDesc() {
    using R = CANFDDbcChannelCfg;
    static const auto d = RecordDesc<R>().Member("Enable", &R::Enable).Member("Type", &R::Type);
    return d;
}

// Builds one object with a child per entry, named by its index: two entries give "CAN0" and
// "CAN1". The caller gets the new tree and must attach or delete it; a null result means that the
// object could not be created.
cJSON* JsonWriteDbc(const std::vector<CANFDDbcChannelCfg>& list) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    // The position in the list is the channel number, so the order must match the one JsonReadDbc
    // restores.
    for (size_t i = 0; i < list.size(); ++i)
        JsonAddChild(obj, StrAppendInt("CAN", static_cast<int>(i)).c_str(), JsonWrite(DbcChannelDesc(), list[i]));
    return obj;
}

// A missing object leaves the list as it was. Otherwise the list is rebuilt from zeroed entries,
// with its length taken from canCount and not from the document: a canCount of -1 gives an empty
// list, and one above kCanFdMaxChannels is cut to that limit.
void JsonReadDbc(const cJSON* obj, int canCount, std::vector<CANFDDbcChannelCfg>& list) {
    if (!obj) return;
    // One entry per channel of the model, present or not.
    list.assign(static_cast<size_t>(std::clamp(canCount, 0, kCanFdMaxChannels)), CANFDDbcChannelCfg{});
    // Looks up each name from the list's own size, so a "CAN5" in the document is ignored when the
    // model has four channels.
    for (size_t i = 0; i < list.size(); ++i)
        JsonRead(JsonSection(obj, StrAppendInt("CAN", static_cast<int>(i)).c_str()), DbcChannelDesc(), list[i]);
}

// LIN ------------------------------------------------------------------------------------------

const RecordDesc<CANFDLinChannelCfg>& LinChannelDesc() {
    using R = CANFDLinChannelCfg;
    // These factory values matter beyond a new configuration, since JsonReadLinList gives each
    // entry its defaults before it reads the document. UartStopBit is the one member here without
    // Unsigned.
    static const auto d = RecordDesc<R>()
                              .Member("Enable", &R::Enable).Unsigned()
                              .Member("IsMaster", &R::IsMaster).Unsigned()
                              .Member("Baudrate", &R::Baudrate).Unsigned().Factory(20000)
                              .Member("Feature", &R::Feature).Unsigned().Factory(3)
                              .Member("Mode", &R::Mode).Unsigned()
                              .Member("UartBaudrate", &R::UartBaudrate).Unsigned().Factory(19200)
                              .Member("UartDataBit", &R::UartDataBit).Unsigned().Factory(8)
                              // A stop-bit count of 1.5 is a real setting: the number as it stands.
                              .Member("UartStopBit", &R::UartStopBit)
                              .Member("UartParity", &R::UartParity).Unsigned()
                              // ms, as the LIN channel dialog proposes
                              .Member("UartPacketTimeout", &R::UartPacketTimeout).Unsigned().Factory(1000);
    return d;
}

// Uses the same "LIN" prefix and the same kCanFdMaxLinChannels limit as JsonReadLinList; change
// them together or saved channels will not be found again.
cJSON* JsonWriteLinList(const std::vector<CANFDLinChannelCfg>& list) {
    return JsonWriteNumbered(list, "LIN", kCanFdMaxLinChannels,
                             [](const CANFDLinChannelCfg& lin) { return JsonWrite(LinChannelDesc(), lin); });
}

void JsonReadLinList(const cJSON* obj, std::vector<CANFDLinChannelCfg>& list) {
    // Must come before the clear below: a document without this object keeps the current channels,
    // while an empty object empties the list.
    if (!obj) return;
    list.clear();
    // One entry per member, whatever the names; no model has more channels
    // than are ever written.
    const int n = std::min(cJSON_GetArraySize(obj), kCanFdMaxLinChannels);
    // The count comes from the number of members but the lookup goes by name. With the members
    // "LIN0" and "LIN2", n is 2, so "LIN0" and "LIN1" are looked up and "LIN2" is not.
    for (int j = 0; j < n; ++j) {
        // A fresh entry in each round keeps the values of one channel from leaking into the next
        // one.
        CANFDLinChannelCfg lin;
        lin.SetDefaults();
        JsonRead(JsonSection(obj, StrAppendInt("LIN", j).c_str()), LinChannelDesc(), lin);
        list.push_back(lin);
    }
}

// Cascade --------------------------------------------------------------------------------------

const RecordDesc<CANFDCascadeSlaveCfg>& CascadeSlaveDesc() {
    using R = CANFDCascadeSlaveCfg;
    // "Forwarder/CAN" puts the field Forwarder one level down, in an object of the slave's own; it
    // has nothing to do with the top-level "Forwarder" list.
    static const auto d = RecordDesc<R>()
                              .Member("Enable", &R::Enable)
                              .Member("CanNum", &R::CanNum)
                              .Member("Forwarder/CAN", &R::Forwarder);
    return d;
}

const RecordDesc<CANFDCascadeCfg>& CascadeDesc() {
    using R = CANFDCascadeCfg;
    // The slaves are numbered below "SlaveAssign", and each of them is described by
    // CascadeSlaveDesc. None of these members sets a factory value.
    static const auto d = RecordDesc<R>("Cascade")
                              .Member("Enable", &R::Enable)
                              .Member("IsSlave", &R::IsSlave)
                              .Member("SlaveCanChnStart", &R::SlaveCanChnStart)
                              .Records("SlaveAssign/Slave%d", &R::Slaves, CascadeSlaveDesc());
    return d;
}
