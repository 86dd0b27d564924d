// "CAN" (channels and "LowPower"), "DBC", "LIN" and "Cascade".
#include "foundation/Utility.h"
#include "app/config/CANFDJson.h"
#include "app/config/CANFDJsonValue.h"

#include <cjson/cJSON.h>

#include <algorithm>

namespace {

cJSON* WriteTiming(const CANFDBitTiming& t) {
    cJSON* obj = cJSON_CreateObject();
    JsonAddU32(obj, "TSEG1", t.TSEG1);
    JsonAddU32(obj, "TSEG2", t.TSEG2);
    JsonAddU32(obj, "SJW", t.SJW);
    JsonAddU32(obj, "BRP", t.BRP);
    return obj;
}

void ReadTiming(const cJSON* obj, CANFDBitTiming& t) {
    if (!obj) return;
    t.TSEG1 = static_cast<std::uint8_t>(JsonReadU32(obj, "TSEG1"));
    t.TSEG2 = static_cast<std::uint8_t>(JsonReadU32(obj, "TSEG2"));
    t.SJW = static_cast<std::uint8_t>(JsonReadU32(obj, "SJW"));
    t.BRP = static_cast<std::uint16_t>(JsonReadU32(obj, "BRP"));
}

}  // namespace

// Channels ---------------------------------------------------------------------------------

cJSON* JsonWriteChannelBase(const CANFDChannelCfg& ch) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    JsonAddI32(obj, "Enable", ch.Enable);
    JsonAddI32(obj, "Type", ch.Type);
    JsonAddI32(obj, "Mode", ch.Mode);
    JsonAddI32(obj, "Clk", ch.Clk);
    JsonAddI32(obj, "UseRes", ch.UseRes);
    JsonAddChild(obj, "NominalBaud", WriteTiming(ch.NominalBaud));
    JsonAddChild(obj, "DataBaud", WriteTiming(ch.DataBaud));
    return obj;
}

cJSON* JsonWritePeriodMsg(const CANFDPeriodSendMsg& msg) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    JsonAddI32(obj, "Enable", msg.Enable);
    JsonAddI32(obj, "Period", msg.Period);
    JsonAddI32(obj, "Cnt", msg.Cnt);
    JsonAddI32(obj, "MsgID", msg.MsgID);
    JsonAddI32(obj, "MsgFlag", msg.MsgFlag);
    JsonAddChild(obj, "MsgData", JsonMakeByteArray(msg.Data, msg.DataLen, kCanFdMaxData));
    return obj;
}

cJSON* JsonWritePeriodSend(const CANFDPeriodSendCfg& ps) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    JsonAddI32(obj, "Enable", ps.Enable);
    JsonAddChild(obj, "Table", JsonWriteNumbered(ps.Table, "Msg", kCanFdMaxPeriodMsgs, JsonWritePeriodMsg));
    return obj;
}

cJSON* JsonWriteChannel(const CANFDChannelCfg& ch, bool withBusRatio) {
    cJSON* obj = JsonWriteChannelBase(ch);
    if (!obj) return nullptr;
    JsonAddChild(obj, "PSend", JsonWritePeriodSend(ch.PSend));
    cJSON* snd = cJSON_CreateObject();
    JsonAddI32(snd, "Interval", ch.SndCfg.Interval);
    JsonAddI32(snd, "BufSize", ch.SndCfg.BufSize);
    JsonAddI32(snd, "BufMode", ch.SndCfg.BufMode);
    JsonAddChild(obj, "SndCfg", snd);
    if (withBusRatio) {
        cJSON* ratio = cJSON_CreateObject();
        JsonAddI32(ratio, "Enable", ch.BusRatio.Enable);
        JsonAddI32(ratio, "Period", ch.BusRatio.Period);
        JsonAddChild(obj, "BusRatio", ratio);
    }
    JsonAddI32(obj, "Echo", ch.TxOptions.Echo);
    JsonAddI32(obj, "TxAttempts", ch.TxOptions.TxAttempts);
    JsonAddI32(obj, "TxTimeout", ch.TxOptions.TxTimeout);
    return obj;
}

void JsonReadChannelBase(const cJSON* obj, CANFDChannelCfg& ch) {
    if (!obj) return;
    ch.Enable = JsonReadI32(obj, "Enable");
    ch.Type = JsonReadI32(obj, "Type");
    ch.Mode = JsonReadI32(obj, "Mode");
    ch.Clk = JsonReadI32(obj, "Clk");
    ch.UseRes = JsonReadI32(obj, "UseRes");
    ReadTiming(JsonSection(obj, "NominalBaud"), ch.NominalBaud);
    ReadTiming(JsonSection(obj, "DataBaud"), ch.DataBaud);
}

void JsonReadPeriodMsg(const cJSON* obj, CANFDPeriodSendMsg& msg) {
    msg = CANFDPeriodSendMsg{};
    if (!obj) return;
    msg.Enable = JsonReadI32(obj, "Enable");
    msg.Period = JsonReadI32(obj, "Period");
    msg.Cnt = JsonReadI32(obj, "Cnt");
    msg.MsgID = JsonReadI32(obj, "MsgID");
    msg.MsgFlag = JsonReadI32(obj, "MsgFlag");
    msg.DataLen = JsonReadIntArray(JsonMember(obj, "MsgData"), msg.Data, kCanFdMaxData);
}

void JsonReadPeriodSend(const cJSON* obj, CANFDPeriodSendCfg& ps) {
    if (!obj) return;
    ps.Enable = JsonReadI32(obj, "Enable");
    const cJSON* table = JsonSection(obj, "Table");
    if (!table) return;
    JsonReadNumberedUntilGap(table, "Msg", kCanFdMaxPeriodMsgs, ps.Table, [](const cJSON* m) {
        CANFDPeriodSendMsg msg;
        JsonReadPeriodMsg(m, msg);
        return msg;
    });
}

void JsonReadSndCfg(const cJSON* obj, CANFDSndCfg& snd) {
    if (!obj) return;
    snd.Interval = JsonReadI32(obj, "Interval");
    snd.BufSize = JsonReadI32(obj, "BufSize");
    snd.BufMode = JsonReadI32(obj, "BufMode");
}

void JsonReadTxOptions(const cJSON* obj, CANFDTxOptions& tx) {
    if (!obj) return;
    tx.Echo = JsonReadI32(obj, "Echo");
    tx.TxAttempts = JsonReadI32(obj, "TxAttempts");
    tx.TxTimeout = JsonReadI32(obj, "TxTimeout");
}

void JsonReadChannel(const cJSON* obj, CANFDChannelCfg& ch) {
    if (!obj) return;
    JsonReadChannelBase(obj, ch);
    JsonReadPeriodSend(JsonSection(obj, "PSend"), ch.PSend);
    JsonReadSndCfg(JsonSection(obj, "SndCfg"), ch.SndCfg);
    if (const cJSON* ratio = JsonSection(obj, "BusRatio")) {
        ch.BusRatio.Enable = JsonReadI32(ratio, "Enable");
        ch.BusRatio.Period = JsonReadI32(ratio, "Period");
    }
    // The transmit options live in the channel object itself.
    JsonReadTxOptions(obj, ch.TxOptions);
}

// Low power ----------------------------------------------------------------------------------

cJSON* JsonWriteLowPower(const CANFDLowPowerCfg& lp) {
    cJSON* obj = cJSON_CreateObject();
    JsonAddI32(obj, "Enable", lp.Enable);
    JsonAddI32(obj, "CanIdleTimeout", lp.CanIdleTimeout);
    JsonAddU32(obj, "CanIdleChnsWatched", lp.CanIdleChnsWatched);
    return obj;
}

void JsonReadLowPower(const cJSON* obj, CANFDLowPowerCfg& lp) {
    if (!obj) return;
    lp.Enable = JsonReadI32(obj, "Enable");
    lp.CanIdleTimeout = JsonReadI32(obj, "CanIdleTimeout");
    lp.CanIdleChnsWatched = JsonReadU32(obj, "CanIdleChnsWatched");
}

// DBC flags ----------------------------------------------------------------------------------

cJSON* JsonWriteDbc(const std::vector<CANFDDbcChannelCfg>& list) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    for (size_t i = 0; i < list.size(); ++i) {
        cJSON* e = cJSON_CreateObject();
        JsonAddI32(e, "Enable", list[i].Enable);
        JsonAddI32(e, "Type", list[i].Type);
        JsonAddChild(obj, StrAppendInt("CAN", static_cast<int>(i)).c_str(), e);
    }
    return obj;
}

void JsonReadDbc(const cJSON* obj, int canCount, std::vector<CANFDDbcChannelCfg>& list) {
    if (!obj) return;
    list.clear();
    const int n = std::min(canCount, kCanFdMaxChannels);
    for (int i = 0; i < n; ++i) {
        const cJSON* e = JsonSection(obj, StrAppendInt("CAN", i).c_str());
        CANFDDbcChannelCfg entry;
        if (e) {
            entry.Enable = JsonReadI32(e, "Enable");
            entry.Type = JsonReadI32(e, "Type");
        }
        list.push_back(entry);
    }
}

// LIN ------------------------------------------------------------------------------------------

cJSON* JsonWriteLinChannel(const CANFDLinChannelCfg& lin) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    JsonAddU32(obj, "Enable", static_cast<std::uint32_t>(lin.Enable));
    JsonAddU32(obj, "IsMaster", static_cast<std::uint32_t>(lin.IsMaster));
    JsonAddU32(obj, "Baudrate", static_cast<std::uint32_t>(lin.Baudrate));
    JsonAddU32(obj, "Feature", static_cast<std::uint32_t>(lin.Feature));
    JsonAddU32(obj, "Mode", static_cast<std::uint32_t>(lin.Mode));
    JsonAddU32(obj, "UartBaudrate", static_cast<std::uint32_t>(lin.UartBaudrate));
    JsonAddU32(obj, "UartDataBit", static_cast<std::uint32_t>(lin.UartDataBit));
    JsonAddDouble(obj, "UartStopBit", lin.UartStopBit);
    JsonAddU32(obj, "UartParity", static_cast<std::uint32_t>(lin.UartParity));
    JsonAddU32(obj, "UartPacketTimeout", static_cast<std::uint32_t>(lin.UartPacketTimeout));
    return obj;
}

void JsonReadLinChannel(const cJSON* obj, CANFDLinChannelCfg& lin) {
    if (!obj) return;
    lin.Enable = static_cast<std::int32_t>(JsonReadU32(obj, "Enable"));
    lin.IsMaster = static_cast<std::int32_t>(JsonReadU32(obj, "IsMaster"));
    lin.Baudrate = static_cast<std::int32_t>(JsonReadU32(obj, "Baudrate"));
    lin.Feature = static_cast<std::int32_t>(JsonReadU32(obj, "Feature"));
    lin.Mode = static_cast<std::int32_t>(JsonReadU32(obj, "Mode"));
    lin.UartBaudrate = static_cast<std::int32_t>(JsonReadU32(obj, "UartBaudrate"));
    lin.UartDataBit = static_cast<std::int32_t>(JsonReadU32(obj, "UartDataBit"));
    // A stop-bit count of 1.5 is a real setting: read the number as it stands.
    lin.UartStopBit = JsonReadDouble(obj, "UartStopBit");
    lin.UartParity = static_cast<std::int32_t>(JsonReadU32(obj, "UartParity"));
    lin.UartPacketTimeout = static_cast<std::int32_t>(JsonReadU32(obj, "UartPacketTimeout"));
}

cJSON* JsonWriteLinList(const std::vector<CANFDLinChannelCfg>& list) {
    return JsonWriteNumbered(list, "LIN", kCanFdMaxLinChannels, JsonWriteLinChannel);
}

void JsonReadLinList(const cJSON* obj, std::vector<CANFDLinChannelCfg>& list) {
    if (!obj) return;
    list.clear();
    // One entry per member, whatever the names; no model has more channels
    // than are ever written.
    const int n = std::min(cJSON_GetArraySize(obj), kCanFdMaxLinChannels);
    for (int j = 0; j < n; ++j) {
        CANFDLinChannelCfg lin;
        lin.SetDefaults();
        JsonReadLinChannel(JsonSection(obj, StrAppendInt("LIN", j).c_str()), lin);
        list.push_back(lin);
    }
}

// Cascade --------------------------------------------------------------------------------------

const RecordDesc<CANFDCascadeSlaveCfg>& CascadeSlaveDesc() {
    using R = CANFDCascadeSlaveCfg;
    static const auto d = RecordDesc<R>()
                              .Member("Enable", &R::Enable)
                              .Member("CanNum", &R::CanNum)
                              .Member("Forwarder/CAN", &R::Forwarder);
    return d;
}

const RecordDesc<CANFDCascadeCfg>& CascadeDesc() {
    using R = CANFDCascadeCfg;
    static const auto d = RecordDesc<R>("Cascade")
                              .Member("Enable", &R::Enable)
                              .Member("IsSlave", &R::IsSlave)
                              .Member("SlaveCanChnStart", &R::SlaveCanChnStart)
                              .Records("SlaveAssign/Slave%d", &R::Slaves, CascadeSlaveDesc());
    return d;
}
