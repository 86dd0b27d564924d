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
    const char* name;
    std::uint32_t bit;
    std::int32_t CANFDFilterRule::*field;
};
constexpr SingleCriterion kSingles[] = {
    {"Err", RuleErr, &CANFDFilterRule::Err}, {"Chn", RuleChn, &CANFDFilterRule::Chn},
    {"Fd", RuleFd, &CANFDFilterRule::Fd},    {"Ext", RuleExt, &CANFDFilterRule::Ext},
    {"Rtr", RuleRtr, &CANFDFilterRule::Rtr}, {"Len", RuleLen, &CANFDFilterRule::Len},
};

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
    if (rule.Criteria & RuleData) {
        JsonAddChild(obj, "FilterData", JsonMakeByteArray(rule.FilterData, rule.FilterDataCount, kCanFdMaxData));
        JsonAddChild(obj, "MaskData", JsonMakeByteArray(rule.MaskData, rule.MaskDataCount, kCanFdMaxData));
    }
    return obj;
}

void JsonReadFilterRule(const cJSON* obj, CANFDFilterRule& rule) {
    if (!obj) return;
    rule.Criteria = 0;
    for (const SingleCriterion& c : kSingles) {
        const cJSON* item = JsonMember(obj, c.name);
        if (!item) continue;
        rule.*c.field = JsonItemI32(item);
        if (rule.*c.field != kUnusedCriterion) rule.Criteria |= c.bit;
    }
    for (const RangeCriterion& r : kRanges) {
        const cJSON* first = JsonMember(obj, r.begin);
        const cJSON* last = JsonMember(obj, r.end);
        if (first) rule.*r.first = JsonItemI32(first);
        if (last) rule.*r.last = JsonItemI32(last);
        if (first && last && rule.*r.first != kUnusedCriterion && rule.*r.last != kUnusedCriterion)
            rule.Criteria |= r.bit;
    }
    const cJSON* filter = JsonArrayMember(obj, "FilterData");
    const cJSON* mask = JsonArrayMember(obj, "MaskData");
    if (filter && mask && cJSON_GetArraySize(filter) > 0 && cJSON_GetArraySize(mask) > 0) {
        rule.Criteria |= RuleData;
        rule.FilterDataCount = JsonReadIntArray(filter, rule.FilterData, kCanFdMaxData);
        rule.MaskDataCount = JsonReadIntArray(mask, rule.MaskData, kCanFdMaxData);
    }
}

// Rule lists and rule sets -----------------------------------------------------------------------

cJSON* JsonWriteRuleList(const std::vector<CANFDFilterRule>& rules) {
    return JsonWriteNumbered(rules, "Rule", kCanFdMaxRules, JsonWriteFilterRule);
}

void JsonReadRuleList(const cJSON* obj, std::vector<CANFDFilterRule>& rules) {
    rules.clear();
    if (!obj) return;
    // One working rule for the whole list: a criterion that a rule lacks keeps
    // the value of the rule before it, with its bit clear.
    CANFDFilterRule work;
    work.Len = 8;
    work.FilterDataCount = 8;
    work.MaskDataCount = 8;
    std::memset(work.MaskData, 0xFF, sizeof(work.MaskData));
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
    JsonAddRuleSetMembers(obj, set, withWhitelist);
    return obj;
}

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

const RecordDesc<CANFDFilterCfg>& FilterDesc() {
    using R = CANFDFilterCfg;
    static const auto d = RecordDesc<R>("Filter")
                              .Member("Enable", &R::Enable)
                              .Member("Whitelist", &R::Whitelist).Factory(1)
                              .JsonRule("Rules", &R::Rules, WriteRules<R>, ReadRules<R>);
    return d;
}

// "RecordMode" --------------------------------------------------------------------------------------

cJSON* JsonWriteCondTrg(const CANFDRecordModeCfg& rm) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    JsonAddChild(obj, "StartCond", JsonWriteRuleSet(rm.StartCond, true));
    JsonAddChild(obj, "EndCond", JsonWriteRuleSet(rm.EndCond, true));
    return obj;
}

cJSON* JsonWritePreTrg(const CANFDRecordModeCfg& rm) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    JsonAddI32(obj, "PreTrgNum", rm.PreTrgNum);
    JsonAddI32(obj, "PreTrgTime", rm.PreTrgTime);
    JsonAddU32(obj, "TrgTime", rm.TrgTime);
    JsonAddI32(obj, "KeyTrg", rm.KeyTrg);
    JsonAddU32(obj, "StartupDlyTrg", rm.StartupDlyTrg);
    JsonAddChild(obj, "MsgTrg", JsonWriteRuleSet(rm.MsgTrg, true));
    return obj;
}

void JsonReadPreTrg(const cJSON* obj, CANFDRecordModeCfg& rm) {
    if (!obj) return;
    rm.PreTrgNum = JsonReadI32(obj, "PreTrgNum");
    rm.PreTrgTime = JsonReadI32(obj, "PreTrgTime");
    rm.TrgTime = JsonReadU32(obj, "TrgTime");
    rm.KeyTrg = JsonReadI32(obj, "KeyTrg");
    rm.StartupDlyTrg = JsonReadU32(obj, "StartupDlyTrg");
    JsonReadRuleSet(JsonSection(obj, "MsgTrg"), rm.MsgTrg, true);
}

cJSON* JsonWriteRecordMode(const CANFDRecordModeCfg& rm) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    JsonAddI32(obj, "Mode", rm.Mode);
    JsonAddChild(obj, "CondTrg", JsonWriteCondTrg(rm));
    JsonAddChild(obj, "PreTrg", JsonWritePreTrg(rm));
    JsonAddChild(obj, "Flip", JsonWriteRuleSet(rm.Flip, false));
    return obj;
}

void JsonReadRecordMode(const cJSON* obj, CANFDRecordModeCfg& rm) {
    if (!obj) return;
    rm.Mode = JsonReadI32(obj, "Mode");
    if (const cJSON* cond = JsonSection(obj, "CondTrg")) {
        JsonReadRuleSet(JsonSection(cond, "StartCond"), rm.StartCond, true);
        JsonReadRuleSet(JsonSection(cond, "EndCond"), rm.EndCond, true);
    }
    JsonReadPreTrg(JsonSection(obj, "PreTrg"), rm);
    if (const cJSON* flip = JsonSection(obj, "Flip")) {
        rm.Flip.IsAnd = JsonReadI32(flip, "IsAnd");
        JsonReadRuleList(JsonSection(flip, "Rules"), rm.Flip.Rules);
    }
}
