// Frame rules, rule lists and rule sets; "Filter" and "RecordMode".
#include "foundation/Utility.h"
#include "app/config/CANFDJson.h"
#include "app/config/CANFDJsonValue.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstring>

namespace {

// The single criteria and the bit each one is carried by.
struct SingleCriterion {
    // The member name in the JSON object, used alike for writing and for reading.
    const char* name;
    std::uint32_t bit;
    // A pointer to member, so one loop can serve all the single criteria: rule.*field reaches the
    // value in whichever rule is being handled.
    std::int32_t CANFDFilterRule::*field;
};
// Both the writer and the reader walk this table, so a criterion entered here is saved and loaded
// by the same name and bit. Its order is the order of the members in the written object.
constexpr SingleCriterion kSingles[] = {
    {"Err", RuleErr, &CANFDFilterRule::Err}, {"Chn", RuleChn, &CANFDFilterRule::Chn},
    {"Fd", RuleFd, &CANFDFilterRule::Fd},    {"Ext", RuleExt, &CANFDFilterRule::Ext},
    {"Rtr", RuleRtr, &CANFDFilterRule::Rtr}, {"Len", RuleLen, &CANFDFilterRule::Len},
};

// Two members that share one bit: the pair counts as a criterion only when both ends are given.
struct RangeCriterion {
    const char* begin;
    const char* end;
    std::uint32_t bit;
    std::int32_t CANFDFilterRule::*first;
    std::int32_t CANFDFilterRule::*last;
};
// In the order written: the time range before the identifier range.
constexpr RangeCriterion kRanges[] = {
    {"BeginTime", "EndTime", RuleTimeRange, &CANFDFilterRule::BeginTime, &CANFDFilterRule::EndTime},
    {"BeginID", "EndID", RuleIdRange, &CANFDFilterRule::BeginID, &CANFDFilterRule::EndID},
};

// -1 marks a criterion that is not used.
constexpr std::int32_t kUnusedCriterion = -1;

}  // namespace

// One rule -------------------------------------------------------------------------------------

cJSON* JsonWriteFilterRule(const CANFDFilterRule& rule) {
    // The finished object belongs to the caller; a null return means it could not be created.
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    // Each criterion travels by its own bit, so a rule keeps every criterion it
    // has through a save and a load, whether or not it matches error frames.
    for (const SingleCriterion& c : kSingles)
        if (rule.Criteria & c.bit) JsonAddI32(obj, c.name, rule.*c.field);
    for (const RangeCriterion& r : kRanges) {
        if (!(rule.Criteria & r.bit)) continue;
        JsonAddI32(obj, r.begin, rule.*r.first);
        JsonAddI32(obj, r.end, rule.*r.last);
    }
    // The two arrays have counts of their own, each cut to kCanFdMaxData by JsonMakeByteArray.
    if (rule.Criteria & RuleData) {
        JsonAddChild(obj, "FilterData", JsonMakeByteArray(rule.FilterData, rule.FilterDataCount, kCanFdMaxData));
        JsonAddChild(obj, "MaskData", JsonMakeByteArray(rule.MaskData, rule.MaskDataCount, kCanFdMaxData));
    }
    return obj;
}

// Builds Criteria anew from the members present and overwrites only their fields. Whatever else
// the rule held stays, which is what lets JsonReadRuleList carry values from one rule to the next.
// A null object leaves the rule untouched, Criteria included.
void JsonReadFilterRule(const cJSON* obj, CANFDFilterRule& rule) {
    if (!obj) return;
    rule.Criteria = 0;
    for (const SingleCriterion& c : kSingles) {
        const cJSON* item = JsonMember(obj, c.name);
        if (!item) continue;
        rule.*c.field = JsonItemI32(item);
        // The value is stored even when it is -1; only the bit stays clear. So "Chn": -1 gives Chn
        // = -1 without RuleChn, while "Chn": 0 sets the bit, as zero is a real value here.
        if (rule.*c.field != kUnusedCriterion) rule.Criteria |= c.bit;
    }
    for (const RangeCriterion& r : kRanges) {
        JsonNoteMissingPartner(obj, r.begin, r.end);
        const cJSON* first = JsonMember(obj, r.begin);
        const cJSON* last = JsonMember(obj, r.end);
        if (first) rule.*r.first = JsonItemI32(first);
        if (last) rule.*r.last = JsonItemI32(last);
        // The presence test is needed beside the -1 test, because the rule may still hold an end
        // from the rule before it. BeginID 256 with EndID 512 sets RuleIdRange; BeginID 256 alone
        // is stored but leaves the bit clear, even if an older EndID is still in place.
        if (first && last && rule.*r.first != kUnusedCriterion && rule.*r.last != kUnusedCriterion)
            rule.Criteria |= r.bit;
    }
    JsonNoteMissingPartner(obj, "FilterData", "MaskData");
    const cJSON* filter = JsonArrayMember(obj, "FilterData");
    const cJSON* mask = JsonArrayMember(obj, "MaskData");
    if (filter && mask && cJSON_GetArraySize(filter) > 0 && cJSON_GetArraySize(mask) > 0) {
        rule.Criteria |= RuleData;
        // Only the bytes that the array supplies are replaced. With three elements the count
        // becomes 3 and the bytes from index 3 on keep what they held.
        rule.FilterDataCount = JsonReadIntArray(filter, rule.FilterData, kCanFdMaxData);
        rule.MaskDataCount = JsonReadIntArray(mask, rule.MaskData, kCanFdMaxData);
    }
}

// Rule lists and rule sets -----------------------------------------------------------------------

cJSON* JsonWriteRuleList(const std::vector<CANFDFilterRule>& rules) {
    return JsonWriteNumbered(rules, "Rule", kCanFdMaxRules, JsonWriteFilterRule);
}

void JsonReadRuleList(const cJSON* obj, std::vector<CANFDFilterRule>& rules) {
    // Cleared before the null test, so a missing list reads as an empty one and not as the old
    // one.
    rules.clear();
    if (!obj) return;
    // One working rule for the whole list: a criterion that a rule lacks keeps
    // the value of the rule before it, with its bit clear.
    CANFDFilterRule work;
    // Starting values for what the first rules leave out. They do not switch a criterion on, since
    // JsonReadFilterRule resets Criteria for each rule.
    work.Len = 8;
    work.FilterDataCount = 8;
    work.MaskDataCount = 8;
    std::memset(work.MaskData, 0xFF, sizeof(work.MaskData));
    // The lambda holds work by reference so that it lasts from call to call, and returns a copy so
    // that each entry is a snapshot. If the first rule has Chn 2 and the second has no Chn, the
    // second entry holds Chn 2 with RuleChn clear.
    JsonReadNumberedUntilGap(obj, "Rule", kCanFdMaxRules, rules, [&work](const cJSON* r) {
        JsonReadFilterRule(r, work);
        return work;
    });
}

void JsonAddRuleSetMembers(cJSON* obj, const CANFDRuleSet& set, bool withWhitelist) {
    if (!obj) return;
    if (withWhitelist) JsonAddI32(obj, "Whitelist", set.Whitelist);
    JsonAddI32(obj, "IsAnd", set.IsAnd);
    JsonAddChild(obj, "Rules", JsonWriteRuleList(set.Rules));
}

cJSON* JsonWriteRuleSet(const CANFDRuleSet& set, bool withWhitelist) {
    cJSON* obj = cJSON_CreateObject();
    // If the object could not be created, this call does nothing and the null goes on to the
    // caller.
    JsonAddRuleSetMembers(obj, set, withWhitelist);
    return obj;
}

// A null object leaves the set as it is, whereas an object without "Rules" empties the rule list.
// With withWhitelist false, set.Whitelist keeps its value.
void JsonReadRuleSet(const cJSON* obj, CANFDRuleSet& set, bool withWhitelist) {
    if (!obj) return;
    if (withWhitelist) set.Whitelist = JsonReadI32(obj, "Whitelist");
    set.IsAnd = JsonReadI32(obj, "IsAnd");
    JsonReadRuleList(JsonSection(obj, "Rules"), set.Rules);
}

// "Filter" ------------------------------------------------------------------------------------------

namespace {

// The rule list carries a working rule from one entry to the next (JsonReadRuleList).
template <class R>
void WriteRules(cJSON* obj, const std::string& key, const R& r, const DocContext&) {
    JsonAddChild(obj, key.c_str(), JsonWriteRuleList(r.Rules));
}
template <class R>
void ReadRules(const cJSON* obj, const std::string& key, R& r, const DocContext&) {
    JsonReadRuleList(JsonSection(obj, key.c_str()), r.Rules);
}

}  // namespace

// Built on the first call and handed out by reference from then on. "Rules" needs its own pair of
// functions because its entries are not read independently of each other.
const RecordDesc<CANFDFilterCfg>& FilterDesc() {
    using R = CANFDFilterCfg;
    static const auto d = RecordDesc<R>("Filter")
                              .Member("Enable", &R::Enable)
                              .Member("Whitelist", &R::Whitelist).Factory(1)
                              .JsonRule("Rules", &R::Rules, WriteRules<R>, ReadRules<R>);
    return d;
}

// "RecordMode" --------------------------------------------------------------------------------------

namespace {

// The rule sets of the record mode: the flip set has no list colour.
void WriteRuleSet(cJSON* obj, const std::string& key, const CANFDRuleSet& set, bool withWhitelist) {
    recorddesc::JsonPut(obj, key, JsonWriteRuleSet(set, withWhitelist));
}
void ReadRuleSet(const cJSON* obj, const std::string& key, CANFDRuleSet& set, bool withWhitelist) {
    JsonReadRuleSet(recorddesc::JsonObjectAt(obj, key), set, withWhitelist);
}
// The set and the whitelist choice are template arguments, so each instance has the plain
// signature that JsonRule is given here and one body serves all four rule sets.
template <CANFDRuleSet CANFDRecordModeCfg::*Set, bool WithWhitelist>
void WriteSet(cJSON* obj, const std::string& key, const CANFDRecordModeCfg& rm, const DocContext&) {
    WriteRuleSet(obj, key, rm.*Set, WithWhitelist);
}
template <CANFDRuleSet CANFDRecordModeCfg::*Set, bool WithWhitelist>
void ReadSet(const cJSON* obj, const std::string& key, CANFDRecordModeCfg& rm, const DocContext&) {
    ReadRuleSet(obj, key, rm.*Set, WithWhitelist);
}

}  // namespace

// The whitelist flag of a set must be the same in its write and its read half; "Flip" has false in
// both, so its Whitelist is neither written nor read.
const RecordDesc<CANFDRecordModeCfg>& RecordModeDesc() {
    using R = CANFDRecordModeCfg;
    static const auto d =
        RecordDesc<R>("RecordMode")
            .Member("Mode", &R::Mode).Factory(1)
            .JsonRule("CondTrg/StartCond", &R::StartCond, WriteSet<&R::StartCond, true>, ReadSet<&R::StartCond, true>)
            .JsonRule("CondTrg/EndCond", &R::EndCond, WriteSet<&R::EndCond, true>, ReadSet<&R::EndCond, true>)
            .Member("PreTrg/PreTrgNum", &R::PreTrgNum).Factory(1)  // the fewest frames the record-mode page keeps
            .Member("PreTrg/PreTrgTime", &R::PreTrgTime)
            .Member("PreTrg/TrgTime", &R::TrgTime).Factory(1000)
            .Member("PreTrg/KeyTrg", &R::KeyTrg)
            .Member("PreTrg/StartupDlyTrg", &R::StartupDlyTrg)
            .JsonRule("PreTrg/MsgTrg", &R::MsgTrg, WriteSet<&R::MsgTrg, true>, ReadSet<&R::MsgTrg, true>)
            .JsonRule("Flip", &R::Flip, WriteSet<&R::Flip, false>, ReadSet<&R::Flip, false>);
    return d;
}

void CANFDRecordModeCfg::SetDefaults() {
    const std::int32_t preTrgTime = PreTrgTime;  // a reset keeps it
    RecordModeDesc().SetFactory(*this);
    PreTrgTime = preTrgTime;
    // The rule sets come after the pass over the description, so their own SetDefaults has the
    // last word on what they hold.
    for (CANFDRuleSet* set : {&StartCond, &EndCond, &MsgTrg, &Flip}) set->SetDefaults();
}
