// "Trigger" and "UDS".
#include "foundation/Utility.h"
#include "app/config/CANFDJson.h"
#include "app/config/CANFDJsonValue.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdint>

namespace {

// Takes over the item in every case: it ends up in the array, or it is deleted when the array is
// null or the insertion fails. Callers can therefore pass a newly created node straight in and
// forget it.
void AddToArray(cJSON* array, cJSON* item) {
    if (!item) return;
    if (!array || !cJSON_AddItemToArray(array, item)) cJSON_Delete(item);
}

// Lists of records that the document keeps as JSON arrays of objects.
template <class C>
cJSON* WriteArray(const std::vector<C>& list, const RecordDesc<C>& desc, std::size_t cap = SIZE_MAX) {
    // If the array cannot be created, AddToArray frees each item and the null result is dropped by
    // JsonAddChild. The default cap of SIZE_MAX means that the whole list is written.
    cJSON* array = cJSON_CreateArray();
    for (std::size_t i = 0; i < list.size() && i < cap; ++i) AddToArray(array, JsonWrite(desc, list[i]));
    return array;
}
// Each element read into a fresh record; a missing array gives an empty list.
template <class C>
void ReadArray(const cJSON* array, const RecordDesc<C>& desc, std::vector<C>& list) {
    list.clear();
    if (!array) return;
    for (const cJSON* el = array->child; el; el = el->next) {
        // A new record for each element keeps a member that one element lacks from showing the
        // value of the element before it. ReadActions does the opposite on purpose.
        C c{};
        JsonRead(el, desc, c);
        list.push_back(std::move(c));
    }
}

// An array member of a record: write and read rules for JsonRule.
template <class R, class C, std::vector<C> R::*List, const RecordDesc<C>& (*Desc)()>
void WriteArrayMember(cJSON* obj, const std::string& key, const R& r, const DocContext&) {
    // The element description comes as a function and is called only when the rule runs, so
    // building the owning record's description does not have to build this one too.
    JsonAddChild(obj, key.c_str(), WriteArray(r.*List, Desc()));
}
template <class R, class C, std::vector<C> R::*List, const RecordDesc<C>& (*Desc)()>
void ReadArrayMember(const cJSON* obj, const std::string& key, R& r, const DocContext&) {
    ReadArray(JsonArrayMember(obj, key.c_str()), Desc(), r.*List);
}

// A watched frame's flags are written signed and read back modulo 2^32.
void WriteTimeoutFlag(cJSON* obj, const std::string& key, const CANFDMsgTimeoutCfg& m, const DocContext&) {
    JsonAddI32(obj, key.c_str(), m.MsgFlag);
}
void ReadTimeoutFlag(const cJSON* obj, const std::string& key, CANFDMsgTimeoutCfg& m, const DocContext&) {
    // The unsigned read lets both spellings of the same 32 bits arrive at one value: 4294967295
    // and -1 both end as -1. A signed read would cut the first to 2147483647.
    m.MsgFlag = static_cast<std::int32_t>(JsonReadU32(obj, key.c_str()));
}

// Type picks the form in which a signal's values are written: 1 gives MinValue and MaxValue, 0
// gives the "Value" list. With another type neither condition holds.
bool IsValueRange(const CANFDSignalCondition& s, const DocContext&) { return s.Type == 1; }
bool IsValueList(const CANFDSignalCondition& s, const DocContext&) { return s.Type == 0; }

void WriteSignalValues(cJSON* obj, const std::string& key, const CANFDSignalCondition& s, const DocContext&) {
    cJSON* values = cJSON_CreateArray();
    // A number node that could not be created is null and is passed over, so the array may be
    // shorter but holds no null entry.
    for (double v : s.Value) AddToArray(values, cJSON_CreateNumber(v));
    JsonAddChild(obj, key.c_str(), values);
}
// Appends without clearing, so s.Value has to be empty on entry. ReadArray sees to that by handing
// in a new record for each element.
void ReadSignalValues(const cJSON* obj, const std::string& key, CANFDSignalCondition& s, const DocContext&) {
    if (const cJSON* values = JsonArrayMember(obj, key.c_str()))
        for (const cJSON* el = values->child; el; el = el->next) s.Value.push_back(JsonItemDouble(el));
}

// The arguments of an event or action: the members of its type's description
// in "Args" (none for a type without arguments). Missing "Args" reads every
// member of the type as 0 or empty.
const cJSON* NoArgs() {
    // A childless object in static storage, shared by all callers and so not to be changed or
    // deleted. It is no node of the document, so CJsonReadNotes::Missing finds no place for it and
    // notes nothing for members looked up in it.
    static const cJSON empty = [] {
        cJSON o{};
        o.type = cJSON_Object;
        return o;
    }();
    return &empty;
}

// Type chooses the description, and that description chooses the members written. A type for which
// ArgsOf returns null gets no "Args" at all.
template <class R, const RecordDesc<R>* (*ArgsOf)(std::int32_t type)>
void WriteArgs(cJSON* obj, const std::string& key, const R& r, const DocContext& ctx) {
    if (const RecordDesc<R>* args = ArgsOf(r.Type)) JsonAddChild(obj, key.c_str(), JsonWrite(*args, r, ctx));
}
// Needs r.Type to be read already, since it decides which members are looked for. That is why
// "Type" stands before "Args" in the event and action descriptions.
template <class R, const RecordDesc<R>* (*ArgsOf)(std::int32_t type)>
void ReadArgs(const cJSON* obj, const std::string& key, R& r, const DocContext& ctx) {
    const cJSON* args = JsonSection(obj, key.c_str());
    if (const RecordDesc<R>* desc = ArgsOf(r.Type)) JsonRead(args ? args : NoArgs(), *desc, r, ctx);
}

const RecordDesc<CANFDTriggerEventCfg>* EventArgsDesc(std::int32_t type);
const RecordDesc<CANFDTriggerActionCfg>* ActionArgsDesc(std::int32_t type);

// One working action for the list, as the trigger editor keeps it: an action
// keeps what the one before it held beyond its own arguments.
void WriteActions(cJSON* obj, const std::string& key, const CANFDTriggerCfg& t, const DocContext&) {
    JsonAddChild(obj, key.c_str(), WriteArray(t.Actions, TriggerActionDesc()));
}
void ReadActions(const cJSON* obj, const std::string& key, CANFDTriggerCfg& t, const DocContext& ctx) {
    // Cleared before the lookup, so a trigger without an "Actions" array ends with no actions.
    t.Actions.clear();
    const cJSON* actions = JsonArrayMember(obj, key.c_str());
    if (!actions) return;
    CANFDTriggerActionCfg work;
    int n = 0;
    // Elements past kCanFdMaxTriggerActions are not read.
    for (const cJSON* el = actions->child; el && n < kCanFdMaxTriggerActions; el = el->next, ++n) {
        JsonRead(el, TriggerActionDesc(), work, ctx);
        // Stores a copy, as work goes on to the next element. If a TrgActionDo is followed by a
        // TrgActionBuzzer, the second entry still holds the first one's DO and Value, while Mode
        // comes from its own "Args". Writing it puts out Mode alone, because WriteArgs goes by the
        // type.
        t.Actions.push_back(work);
    }
}

}  // namespace

// Events ------------------------------------------------------------------------------------------

const RecordDesc<CANFDMsgTimeoutCfg>& MsgTimeoutDesc() {
    using R = CANFDMsgTimeoutCfg;
    static const auto d = RecordDesc<R>()
                              .Member("Chn", &R::Chn)
                              .Member("MsgID", &R::MsgID)
                              .JsonRule("MsgFlag", &R::MsgFlag, WriteTimeoutFlag, ReadTimeoutFlag)
                              .Member("Period", &R::Period);
    return d;
}

// All three value members belong to the same record, and the conditions set with WrittenIf decide
// by Type which of them a written signal shows.
const RecordDesc<CANFDSignalCondition>& SignalConditionDesc() {
    using R = CANFDSignalCondition;
    static const auto d = RecordDesc<R>()
                              .Member("Chn", &R::Chn)
                              .Member("MsgID", &R::MsgID)
                              .Member("Ext", &R::Ext)
                              .Member("StartBit", &R::StartBit)
                              .Member("SignalName", &R::SignalName)
                              .Member("MultiType", &R::MultiType)
                              .Member("MultiValue", &R::MultiValue)
                              .Member("Type", &R::Type)
                              .Member("IsOut", &R::IsOut)
                              .Member("MinValue", &R::MinValue).WrittenIf(IsValueRange)
                              .Member("MaxValue", &R::MaxValue).WrittenIf(IsValueRange)
                              .JsonRule("Value", &R::Value, WriteSignalValues, ReadSignalValues).WrittenIf(IsValueList);
    return d;
}

namespace {

using Event = CANFDTriggerEventCfg;

// The argument descriptions from here on all work on the same Event record. Each lists only the
// members that its type uses, so reading one type's arguments leaves the members of the others
// alone.
const RecordDesc<Event>& DiArgsDesc() {
    static const auto d = RecordDesc<Event>().Member("DI", &Event::DI).Member("Mode", &Event::Mode);
    return d;
}
// The frames' rule set: its list carries a working rule from one entry to the next (JsonReadRuleList).
void WriteEventRules(cJSON* obj, const std::string& key, const Event& e, const DocContext&) {
    JsonAddChild(obj, key.c_str(), JsonWriteRuleList(e.Rules.Rules));
}
// JsonReadRuleList empties the list first, so an event without "Rules" ends with none.
void ReadEventRules(const cJSON* obj, const std::string& key, Event& e, const DocContext&) {
    JsonReadRuleList(JsonSection(obj, key.c_str()), e.Rules.Rules);
}
// The members lie inside the nested Rules set, where a single pointer to member cannot reach, so
// accessors are used. Their auto& parameter lets one lambda serve a const record when writing and
// a changeable one when reading. In the JSON they stand directly in "Args", with no object of
// their own for the set.
const RecordDesc<Event>& CanMsgArgsDesc() {
    static const auto d = RecordDesc<Event>()
                              .Member("Whitelist", [](auto& e) -> auto& { return e.Rules.Whitelist; })
                              .Member("IsAnd", [](auto& e) -> auto& { return e.Rules.IsAnd; })
                              .JsonRule("Rules", [](auto& e) -> auto& { return e.Rules.Rules; }, WriteEventRules,
                                        ReadEventRules);
    return d;
}
const RecordDesc<Event>& GpsAreaArgsDesc() {
    static const auto d = RecordDesc<Event>()
                              .Member("Latitude", &Event::Latitude)
                              .Member("Longitude", &Event::Longitude)
                              .Member("Radius", &Event::Radius)
                              .Member("IsIn", &Event::IsIn);
    return d;
}
const RecordDesc<Event>& StorageCardArgsDesc() {
    static const auto d = RecordDesc<Event>().Member("Insert", &Event::Insert);
    return d;
}
// The template arguments name the record, the element type, the list and the element's
// description; both halves must name the same ones, or a list would not be read back as it was
// written.
const RecordDesc<Event>& MsgTimeoutArgsDesc() {
    static const auto d = RecordDesc<Event>().JsonRule(
        "Msgs", &Event::Msgs, WriteArrayMember<Event, CANFDMsgTimeoutCfg, &Event::Msgs, MsgTimeoutDesc>,
        ReadArrayMember<Event, CANFDMsgTimeoutCfg, &Event::Msgs, MsgTimeoutDesc>);
    return d;
}
const RecordDesc<Event>& DbcSignalArgsDesc() {
    static const auto d = RecordDesc<Event>().JsonRule(
        "Signals", &Event::Signals,
        WriteArrayMember<Event, CANFDSignalCondition, &Event::Signals, SignalConditionDesc>,
        ReadArrayMember<Event, CANFDSignalCondition, &Event::Signals, SignalConditionDesc>);
    return d;
}
const RecordDesc<Event>& PowerOnTimerArgsDesc() {
    static const auto d = RecordDesc<Event>().Member("Timing", &Event::Timing);
    return d;
}

// Null stands for a type without arguments: WriteArgs and ReadArgs then do nothing with the
// record, and TriggerEventArgsDesc puts an empty description in its place. An event type that
// gains arguments needs a case here to have them saved and loaded.
const RecordDesc<Event>* EventArgsDesc(std::int32_t type) {
    switch (type) {
        case TrgEventDi: return &DiArgsDesc();
        case TrgEventCanMsg: return &CanMsgArgsDesc();
        case TrgEventGpsArea: return &GpsAreaArgsDesc();
        case TrgEventStorageCard: return &StorageCardArgsDesc();
        case TrgEventMsgTimeout: return &MsgTimeoutArgsDesc();
        case TrgEventDbcSignal: return &DbcSignalArgsDesc();
        case TrgEventPowerOnTimer: return &PowerOnTimerArgsDesc();
        default: return nullptr;  // the other events carry no arguments
    }
}

}  // namespace

// The rule for "Args" is tied to Event::Rules, yet WriteArgs and ReadArgs get the whole record and
// may touch any member that the type's description lists.
const RecordDesc<CANFDTriggerEventCfg>& TriggerEventDesc() {
    static const auto d = RecordDesc<Event>()
                              .Member("Type", &Event::Type)
                              .JsonRule("Args", &Event::Rules, WriteArgs<Event, EventArgsDesc>,
                                        ReadArgs<Event, EventArgsDesc>);
    return d;
}

// Gives callers a reference that is valid for every type: where EventArgsDesc returns null, they
// get a shared description without members.
const RecordDesc<CANFDTriggerEventCfg>& TriggerEventArgsDesc(std::int32_t type) {
    static const RecordDesc<Event> none;
    const RecordDesc<Event>* d = EventArgsDesc(type);
    return d ? *d : none;
}

// Actions -------------------------------------------------------------------------------------------

const RecordDesc<CANFDSendMsg>& ActionMsgDesc() {
    using R = CANFDSendMsg;
    static const auto d = RecordDesc<R>()
                              .Member("Chn", &R::Chn)
                              .Member("MsgID", &R::MsgID)
                              .Member("MsgFlag", &R::MsgFlag)
                              .JsonRule("Data", &R::Data, JsonWriteFrameData<R>, JsonReadFrameData<R>);
    return d;
}

namespace {

using Action = CANFDTriggerActionCfg;

const RecordDesc<Action>& DoArgsDesc() {
    static const auto d = RecordDesc<Action>().Member("DO", &Action::DO).Member("Value", &Action::Value);
    return d;
}
// Reading replaces the frame list as a whole. So although ReadActions carries values from action
// to action, a send action without "Msgs" ends with an empty list and not with the frames of the
// one before it.
const RecordDesc<Action>& SendCanArgsDesc() {
    static const auto d = RecordDesc<Action>().JsonRule(
        "Msgs", &Action::Msgs, WriteArrayMember<Action, CANFDSendMsg, &Action::Msgs, ActionMsgDesc>,
        ReadArrayMember<Action, CANFDSendMsg, &Action::Msgs, ActionMsgDesc>);
    return d;
}
const RecordDesc<Action>& BuzzerArgsDesc() {
    static const auto d = RecordDesc<Action>().Member("Mode", &Action::Mode);
    return d;
}
const RecordDesc<Action>& RecordArgsDesc() {
    static const auto d = RecordDesc<Action>().Member("Record", &Action::Record);
    return d;
}
const RecordDesc<Action>& VinGetArgsDesc() {
    static const auto d = RecordDesc<Action>().Member("VinGet", &Action::VinGet);
    return d;
}

// Serves actions as EventArgsDesc serves events. For a type not listed, null means that no "Args"
// are written and none are read into the record.
const RecordDesc<Action>* ActionArgsDesc(std::int32_t type) {
    switch (type) {
        case TrgActionDo: return &DoArgsDesc();
        case TrgActionSendCan: return &SendCanArgsDesc();
        case TrgActionBuzzer: return &BuzzerArgsDesc();
        case TrgActionRecord: return &RecordArgsDesc();
        case TrgActionVinGet: return &VinGetArgsDesc();
        default: return nullptr;
    }
}

}  // namespace

// As with events, "Type" comes first because ReadArgs depends on it, and Action::Msgs only ties
// the rule to the record; the members in use follow from the type.
const RecordDesc<CANFDTriggerActionCfg>& TriggerActionDesc() {
    static const auto d = RecordDesc<Action>()
                              .Member("Type", &Action::Type)
                              .JsonRule("Args", &Action::Msgs, WriteArgs<Action, ActionArgsDesc>,
                                        ReadArgs<Action, ActionArgsDesc>);
    return d;
}

// The counterpart of TriggerEventArgsDesc, with an empty description of its own for types without
// arguments.
const RecordDesc<CANFDTriggerActionCfg>& TriggerActionArgsDesc(std::int32_t type) {
    static const RecordDesc<Action> none;
    const RecordDesc<Action>* d = ActionArgsDesc(type);
    return d ? *d : none;
}

// Triggers ------------------------------------------------------------------------------------------

const RecordDesc<CANFDTriggerCfg>& TriggerDesc() {
    using R = CANFDTriggerCfg;
    // TriggerEventDesc() is called while this static is being built. That is sound because it
    // never calls back into TriggerDesc; a description that did so would enter its own
    // initialisation again.
    static const auto d = RecordDesc<R>()
                              .Member("Enable", &R::Enable)
                              .Member("Repeat", &R::Repeat)
                              .Record("Event", &R::Event, TriggerEventDesc())
                              .JsonRule("Actions", &R::Actions, WriteActions, ReadActions);
    return d;
}

// Each trigger is written from TriggerDesc alone, so a member that is not described there does not
// reach the document.
cJSON* JsonWriteTriggerList(const std::vector<CANFDTriggerCfg>& list) {
    return JsonWriteNumbered(list, "Trigger", kCanFdMaxTriggers,
                             [](const CANFDTriggerCfg& t) { return JsonWrite(TriggerDesc(), t); });
}

void JsonReadTriggerList(const cJSON* obj, std::vector<CANFDTriggerCfg>& list) {
    // Here a null object keeps the current list, unlike JsonReadRuleList, which empties it.
    if (!obj) return;
    list.clear();
    // Tries every number below kCanFdMaxTriggers. Entries are packed as they are found: if only
    // numbers 0 and 3 exist, they become list entries 0 and 1, so a position in the list need not
    // match the number in the document.
    for (int i = 0; i < kCanFdMaxTriggers; ++i) {
        const cJSON* t = JsonSection(obj, StrAppendInt("Trigger", i).c_str());
        if (!t) continue;  // a gap does not end the list
        // A new record for each trigger, so nothing carries over from one trigger to the next;
        // only the actions within a trigger share a working record.
        CANFDTriggerCfg trigger;
        JsonRead(t, TriggerDesc(), trigger);
        list.push_back(std::move(trigger));
    }
}

// "UDS" ------------------------------------------------------------------------------------------------

const RecordDesc<VinRequestTarget>& VinTargetDesc() {
    using R = VinRequestTarget;
    // Describes a single target; UdsDesc applies it to each numbered entry of its list.
    static const auto d = RecordDesc<R>()
                              .Member("Chn", &R::Chn)
                              .Member("PhyAddr", &R::PhyAddr)
                              .Member("RespAddr", &R::RespAddr)
                              .Member("Ext", &R::Ext)
                              .Member("DID", &R::DID).Unsigned()
                              .Member("Enable", &R::Enable)
                              .Member("FD", &R::FD);
    return d;
}

// Reading and writing have separate limits for the target list, so a change to one does not move
// the other.
const RecordDesc<CANFDUdsCfg>& UdsDesc() {
    using R = CANFDUdsCfg;
    static const auto d =
        RecordDesc<R>("UDS")
            .Member("VIN/VINCode", &R::VINCode)
            .Member("VIN/Mode", &R::Mode)
            // Every target is written; the numbers below kCanFdMaxUdsTargetsRead are read, gaps skipped.
            .List("VIN/Targets/Target%d", &R::Targets, VinTargetDesc(), kCanFdMaxUdsTargetsRead, ListRead::SkipGaps,
                  SIZE_MAX)
            .Member("VIN/DoipTarget/Ip", &R::Ip)
            // Files written as signed (-1) read as the same unsigned address.
            .Member("VIN/DoipTarget/SourceAddr", &R::SourceAddr)
            .Member("VIN/DoipTarget/TargetAddr", &R::TargetAddr);
    return d;
}
