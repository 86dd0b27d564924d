// "Trigger" and "UDS".
#include "foundation/Utility.h"
#include "app/config/CANFDJson.h"
#include "app/config/CANFDJsonValue.h"

#include <cjson/cJSON.h>

#include <algorithm>

namespace {

void AddToArray(cJSON* array, cJSON* item) {
    if (!item) return;
    if (!array || !cJSON_AddItemToArray(array, item)) cJSON_Delete(item);
}

cJSON* WriteMsgTimeout(const CANFDMsgTimeoutCfg& m) {
    cJSON* obj = cJSON_CreateObject();
    JsonAddU32(obj, "Chn", m.Chn);
    JsonAddU32(obj, "MsgID", m.MsgID);
    JsonAddI32(obj, "MsgFlag", m.MsgFlag);
    JsonAddU32(obj, "Period", m.Period);
    return obj;
}

cJSON* WriteSignal(const CANFDSignalCondition& s) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    JsonAddU32(obj, "Chn", s.Chn);
    JsonAddU32(obj, "MsgID", s.MsgID);
    JsonAddU32(obj, "Ext", s.Ext);
    JsonAddU32(obj, "StartBit", s.StartBit);
    JsonAddText(obj, "SignalName", s.SignalName);
    JsonAddU32(obj, "MultiType", s.MultiType);
    JsonAddU32(obj, "MultiValue", s.MultiValue);
    JsonAddI32(obj, "Type", s.Type);
    JsonAddI32(obj, "IsOut", s.IsOut);
    if (s.Type == 1) {
        JsonAddDouble(obj, "MinValue", s.MinValue);
        JsonAddDouble(obj, "MaxValue", s.MaxValue);
    } else if (s.Type == 0) {
        cJSON* values = cJSON_CreateArray();
        for (double v : s.Value) AddToArray(values, cJSON_CreateNumber(v));
        JsonAddChild(obj, "Value", values);
    }
    return obj;
}

void ReadSignal(const cJSON* obj, CANFDSignalCondition& s) {
    s = CANFDSignalCondition{};
    s.Chn = JsonReadU32(obj, "Chn");
    s.MsgID = JsonReadU32(obj, "MsgID");
    s.Ext = JsonReadU32(obj, "Ext");
    s.StartBit = JsonReadU32(obj, "StartBit");
    s.SignalName = JsonReadText(obj, "SignalName");
    s.MultiType = JsonReadU32(obj, "MultiType");
    s.MultiValue = JsonReadU32(obj, "MultiValue");
    s.Type = JsonReadI32(obj, "Type");
    s.IsOut = JsonReadI32(obj, "IsOut");
    s.MinValue = JsonReadDouble(obj, "MinValue");
    s.MaxValue = JsonReadDouble(obj, "MaxValue");
    if (const cJSON* values = JsonArrayMember(obj, "Value"))
        for (const cJSON* el = values->child; el; el = el->next) s.Value.push_back(JsonItemDouble(el));
}

}  // namespace

// Events ------------------------------------------------------------------------------------------

cJSON* JsonWriteTriggerEvent(const CANFDTriggerEventCfg& ev) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    JsonAddI32(obj, "Type", ev.Type);
    cJSON* args = nullptr;
    switch (ev.Type) {
        case TrgEventDi:
            args = cJSON_CreateObject();
            JsonAddI32(args, "DI", ev.DI);
            JsonAddI32(args, "Mode", ev.Mode);
            break;
        case TrgEventCanMsg:
            args = cJSON_CreateObject();
            JsonAddRuleSetMembers(args, ev.Rules, true);
            break;
        case TrgEventGpsArea:
            args = cJSON_CreateObject();
            JsonAddU32(args, "Latitude", ev.Latitude);
            JsonAddU32(args, "Longitude", ev.Longitude);
            JsonAddU32(args, "Radius", ev.Radius);
            JsonAddU32(args, "IsIn", ev.IsIn);
            break;
        case TrgEventStorageCard:
            args = cJSON_CreateObject();
            JsonAddI32(args, "Insert", ev.Insert);
            break;
        case TrgEventMsgTimeout: {
            args = cJSON_CreateObject();
            cJSON* msgs = cJSON_CreateArray();
            for (const CANFDMsgTimeoutCfg& m : ev.Msgs) AddToArray(msgs, WriteMsgTimeout(m));
            JsonAddChild(args, "Msgs", msgs);
            break;
        }
        case TrgEventDbcSignal: {
            args = cJSON_CreateObject();
            cJSON* signals = cJSON_CreateArray();
            for (const CANFDSignalCondition& s : ev.Signals) AddToArray(signals, WriteSignal(s));
            JsonAddChild(args, "Signals", signals);
            break;
        }
        case TrgEventPowerOnTimer:
            args = cJSON_CreateObject();
            JsonAddU32(args, "Timing", ev.Timing);
            break;
        default:
            break;  // the other events carry no arguments
    }
    JsonAddChild(obj, "Args", args);
    return obj;
}

void JsonReadTriggerEvent(const cJSON* obj, CANFDTriggerEventCfg& ev) {
    if (!obj) return;
    ev.Type = JsonReadI32(obj, "Type");
    const cJSON* args = JsonSection(obj, "Args");  // null: every member reads as 0
    switch (ev.Type) {
        case TrgEventDi:
            ev.DI = JsonReadI32(args, "DI");
            ev.Mode = JsonReadI32(args, "Mode");
            break;
        case TrgEventCanMsg:
            JsonReadRuleSet(args, ev.Rules, true);
            break;
        case TrgEventGpsArea:
            ev.Latitude = JsonReadU32(args, "Latitude");
            ev.Longitude = JsonReadU32(args, "Longitude");
            ev.Radius = JsonReadU32(args, "Radius");
            ev.IsIn = JsonReadU32(args, "IsIn");
            break;
        case TrgEventStorageCard:
            ev.Insert = JsonReadI32(args, "Insert");
            break;
        case TrgEventMsgTimeout:
            ev.Msgs.clear();
            if (const cJSON* msgs = JsonArrayMember(args, "Msgs")) {
                for (const cJSON* el = msgs->child; el; el = el->next) {
                    CANFDMsgTimeoutCfg m;
                    m.Chn = JsonReadU32(el, "Chn");
                    m.MsgID = JsonReadU32(el, "MsgID");
                    m.MsgFlag = static_cast<std::int32_t>(JsonReadU32(el, "MsgFlag"));
                    m.Period = JsonReadU32(el, "Period");
                    ev.Msgs.push_back(m);
                }
            }
            break;
        case TrgEventDbcSignal:
            ev.Signals.clear();
            if (const cJSON* signals = JsonArrayMember(args, "Signals")) {
                for (const cJSON* el = signals->child; el; el = el->next) {
                    CANFDSignalCondition s;
                    ReadSignal(el, s);
                    ev.Signals.push_back(std::move(s));
                }
            }
            break;
        case TrgEventPowerOnTimer:
            ev.Timing = JsonReadU32(args, "Timing");
            break;
        default:
            break;
    }
}

// Actions -------------------------------------------------------------------------------------------

cJSON* JsonWriteActionMsg(const CANFDSendMsg& msg) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    JsonAddI32(obj, "Chn", msg.Chn);
    JsonAddU32(obj, "MsgID", msg.MsgID);
    JsonAddI32(obj, "MsgFlag", msg.MsgFlag);
    JsonAddChild(obj, "Data", JsonMakeByteArray(msg.Data, msg.DataLen, kCanFdMaxData));
    return obj;
}

void JsonReadActionMsg(const cJSON* obj, CANFDSendMsg& msg) {
    msg = CANFDSendMsg{};
    if (!obj) return;
    msg.Chn = JsonReadI32(obj, "Chn");
    msg.MsgID = JsonReadU32(obj, "MsgID");
    msg.MsgFlag = JsonReadI32(obj, "MsgFlag");
    msg.DataLen = JsonReadIntArray(JsonMember(obj, "Data"), msg.Data, kCanFdMaxData);
}

cJSON* JsonWriteTriggerAction(const CANFDTriggerActionCfg& act) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    JsonAddI32(obj, "Type", act.Type);
    cJSON* args = nullptr;
    switch (act.Type) {
        case TrgActionDo:
            args = cJSON_CreateObject();
            JsonAddI32(args, "DO", act.DO);
            JsonAddI32(args, "Value", act.Value);
            break;
        case TrgActionSendCan: {
            args = cJSON_CreateObject();
            cJSON* msgs = cJSON_CreateArray();
            for (const CANFDSendMsg& m : act.Msgs) AddToArray(msgs, JsonWriteActionMsg(m));
            JsonAddChild(args, "Msgs", msgs);
            break;
        }
        case TrgActionBuzzer:
            args = cJSON_CreateObject();
            JsonAddI32(args, "Mode", act.Mode);
            break;
        case TrgActionRecord:
            args = cJSON_CreateObject();
            JsonAddI32(args, "Record", act.Record);
            break;
        case TrgActionVinGet:
            args = cJSON_CreateObject();
            JsonAddI32(args, "VinGet", act.VinGet);
            break;
        default:
            break;
    }
    JsonAddChild(obj, "Args", args);
    return obj;
}

void JsonReadTriggerAction(const cJSON* obj, CANFDTriggerActionCfg& act) {
    if (!obj) return;
    act.Type = JsonReadI32(obj, "Type");
    const cJSON* args = JsonSection(obj, "Args");
    switch (act.Type) {
        case TrgActionDo:
            act.DO = JsonReadI32(args, "DO");
            act.Value = JsonReadI32(args, "Value");
            break;
        case TrgActionSendCan:
            act.Msgs.clear();
            if (const cJSON* msgs = JsonArrayMember(args, "Msgs")) {
                for (const cJSON* el = msgs->child; el; el = el->next) {
                    CANFDSendMsg m;
                    JsonReadActionMsg(el, m);
                    act.Msgs.push_back(m);
                }
            }
            break;
        case TrgActionBuzzer:
            act.Mode = JsonReadI32(args, "Mode");
            break;
        case TrgActionRecord:
            act.Record = JsonReadI32(args, "Record");
            break;
        case TrgActionVinGet:
            act.VinGet = JsonReadI32(args, "VinGet");
            break;
        default:
            break;
    }
}

// Triggers ------------------------------------------------------------------------------------------

cJSON* JsonWriteTrigger(const CANFDTriggerCfg& t) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    JsonAddI32(obj, "Enable", t.Enable);
    JsonAddI32(obj, "Repeat", t.Repeat);
    JsonAddChild(obj, "Event", JsonWriteTriggerEvent(t.Event));
    cJSON* actions = cJSON_CreateArray();
    for (const CANFDTriggerActionCfg& a : t.Actions) AddToArray(actions, JsonWriteTriggerAction(a));
    JsonAddChild(obj, "Actions", actions);
    return obj;
}

void JsonReadTrigger(const cJSON* obj, CANFDTriggerCfg& t) {
    if (!obj) return;
    t.Enable = JsonReadI32(obj, "Enable");
    t.Repeat = JsonReadI32(obj, "Repeat");
    JsonReadTriggerEvent(JsonSection(obj, "Event"), t.Event);
    t.Actions.clear();
    const cJSON* actions = JsonArrayMember(obj, "Actions");
    if (!actions) return;
    // One working action for the list, as the trigger editor keeps it.
    CANFDTriggerActionCfg work;
    int n = 0;
    for (const cJSON* el = actions->child; el && n < kCanFdMaxTriggerActions; el = el->next, ++n) {
        JsonReadTriggerAction(el, work);
        t.Actions.push_back(work);
    }
}

cJSON* JsonWriteTriggerList(const std::vector<CANFDTriggerCfg>& list) {
    return JsonWriteNumbered(list, "Trigger", kCanFdMaxTriggers, JsonWriteTrigger);
}

void JsonReadTriggerList(const cJSON* obj, std::vector<CANFDTriggerCfg>& list) {
    if (!obj) return;
    list.clear();
    for (int i = 0; i < kCanFdMaxTriggers; ++i) {
        const cJSON* t = JsonSection(obj, StrAppendInt("Trigger", i).c_str());
        if (!t) continue;  // a gap does not end the list
        CANFDTriggerCfg trigger;
        JsonReadTrigger(t, trigger);
        list.push_back(std::move(trigger));
    }
}

// "UDS" ------------------------------------------------------------------------------------------------

cJSON* JsonWriteUds(const CANFDUdsCfg& u) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    cJSON* vin = cJSON_CreateObject();
    JsonAddText(vin, "VINCode", u.VINCode);
    JsonAddI32(vin, "Mode", u.Mode);
    cJSON* targets = cJSON_CreateObject();
    for (size_t i = 0; i < u.Targets.size(); ++i) {
        const VinRequestTarget& t = u.Targets[i];
        cJSON* e = cJSON_CreateObject();
        JsonAddI32(e, "Chn", t.Chn);
        JsonAddU32(e, "PhyAddr", t.PhyAddr);
        JsonAddU32(e, "RespAddr", t.RespAddr);
        JsonAddI32(e, "Ext", t.Ext);
        JsonAddU32(e, "DID", t.DID);
        JsonAddI32(e, "Enable", t.Enable);
        JsonAddI32(e, "FD", t.FD);
        JsonAddChild(targets, StrAppendInt("Target", static_cast<int>(i)).c_str(), e);
    }
    JsonAddChild(vin, "Targets", targets);
    cJSON* doip = cJSON_CreateObject();
    JsonAddText(doip, "Ip", u.Ip);
    JsonAddU32(doip, "SourceAddr", u.SourceAddr);
    JsonAddU32(doip, "TargetAddr", u.TargetAddr);
    JsonAddChild(vin, "DoipTarget", doip);
    JsonAddChild(obj, "VIN", vin);
    return obj;
}

void JsonReadUds(const cJSON* obj, CANFDUdsCfg& u) {
    if (!obj) return;
    u.Targets.clear();
    const cJSON* vin = JsonSection(obj, "VIN");  // null: every member 0 or empty
    const cJSON* doip = JsonSection(vin, "DoipTarget");
    // Files written as signed (-1) read as the same unsigned address.
    u.SourceAddr = JsonReadU32(doip, "SourceAddr");
    u.TargetAddr = JsonReadU32(doip, "TargetAddr");
    u.Ip = JsonReadText(doip, "Ip");
    u.VINCode = JsonReadText(vin, "VINCode");
    u.Mode = JsonReadI32(vin, "Mode");
    const cJSON* targets = JsonSection(vin, "Targets");
    if (!targets) return;
    for (int i = 0; i < kCanFdMaxUdsTargetsRead; ++i) {
        const cJSON* e = JsonSection(targets, StrAppendInt("Target", i).c_str());
        if (!e) continue;
        VinRequestTarget t;
        t.Enable = JsonReadI32(e, "Enable");
        t.Chn = JsonReadI32(e, "Chn");
        t.FD = JsonReadI32(e, "FD");
        t.Ext = JsonReadI32(e, "Ext");
        t.PhyAddr = JsonReadU32(e, "PhyAddr");
        t.RespAddr = JsonReadU32(e, "RespAddr");
        t.DID = static_cast<std::uint16_t>(JsonReadU32(e, "DID"));
        u.Targets.push_back(t);
    }
}
