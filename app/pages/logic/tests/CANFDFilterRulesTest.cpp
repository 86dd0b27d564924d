/*
 * Checks the CAN FD filter rules: their texts in the list, the checks made on OK, edits of the
 * rule list, and which dialog controls are usable. Criteria is a set of flags, and a field such as
 * Len or BeginID counts only while its flag is set, so many cases hold values that must be
 * ignored. The dialog rule both corrects the view passed to it and returns the enable states, so
 * it has to run again after each change of the view.
 */
#include "app/pages/logic/CANFDFilterRules.h"

#include "app/pages/logic/tests/LogicTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Err picks the kind of frame: 0 for CAN(FD) frames, 1 for error frames, -1 for both.
CANFDFilterRule Rule(std::uint32_t criteria, int err = 0) {
    CANFDFilterRule r;
    r.Criteria = criteria;
    r.Err = err;
    return r;
}

TEST(CANFDFilterRulesTest, RuleTexts) {
    const CANFDFilterRule fresh = NewFilterRule();
    EXPECT_EQ(fresh.Criteria, static_cast<std::uint32_t>(RuleErr));
    EXPECT_EQ(DescribeRuleKind(fresh), L"CAN(FD)帧");
    EXPECT_EQ(DescribeRuleChannel(fresh), L"任意通道");
    EXPECT_EQ(DescribeRuleCondition(fresh), L"");

    CANFDFilterRule both = Rule(RuleChn | RuleFd, -1);
    both.Chn = 3;
    EXPECT_EQ(DescribeRuleKind(both), L"CAN(FD)帧/错误帧");
    EXPECT_EQ(DescribeRuleChannel(both), L"通道:3");
    // RuleFd is set, but a rule that also covers error frames shows no frame conditions.
    EXPECT_EQ(DescribeRuleCondition(both), L"");
    EXPECT_EQ(DescribeRuleKind(Rule(RuleErr, 1)), L"错误帧");

    CANFDFilterRule r = Rule(RuleErr | RuleFd | RuleExt | RuleIdRange);
    r.Fd = 1;
    r.BeginID = 0x100;
    r.EndID = 0x1FF;
    EXPECT_EQ(DescribeRuleCondition(r), L"[CANFD],[标准帧],[ID:0x100-0x1ff]");
    // The same object is reused: Fd and the ID range keep their values but vanish from the text,
    // because their flags are now off.
    r.Criteria = RuleErr | RuleRtr | RuleLen | RuleTimeRange | RuleData;
    r.Rtr = 1;
    r.Len = 64;
    // Times are seconds of the day: 3661 is 01:01:01 and 86399 is 23:59:59, the last second.
    r.BeginTime = 3661;
    r.EndTime = 86399;
    EXPECT_EQ(DescribeRuleCondition(r), L"[远程帧],[长度:64],[时间:01:01:01-23:59:59],[数据过滤]");
    EnglishScope english;
    EXPECT_EQ(DescribeRuleKind(both), L"CAN(FD) frame/Error frame");
    EXPECT_EQ(DescribeRuleChannel(fresh), L"Any channel");
}

TEST(CANFDFilterRulesTest, OkChecks) {
    struct Case {
        std::uint32_t criteria;
        int ext, begin, end, t0, t1;
        UINT error;
        const wchar_t* message;
    };
    // The 11-bit limit holds only when RuleExt is set and Ext is 0; otherwise IDs may reach
    // 0x1FFFFFFF. 1040 reports an ID out of range, 1041 a first ID above the last, 1042 a start
    // time after the end. Equal ends pass.
    const Case cases[] = {
        {RuleIdRange | RuleExt, 0, 0, 0x800, 0, 0, 1040, L"帧ID超出范围，正常范围[0x0-0x7ff]"},
        {RuleIdRange | RuleExt, 0, 0, 0x7FF, 0, 0, 0, nullptr},
        {RuleIdRange, 0, 0, 0x800, 0, 0, 0, nullptr},  // format off: 29 bits
        {RuleIdRange, 0, 0, 0x20000000, 0, 0, 1040, L"帧ID超出范围，正常范围[0x0-0x1fffffff]"},
        {RuleIdRange | RuleExt, 1, -1, 5, 0, 0, 1040, nullptr},
        {RuleIdRange, 0, 6, 5, 0, 0, 1041, nullptr},
        {RuleIdRange, 0, 5, 5, 9, 8, 0, nullptr},  // time criterion off
        {RuleIdRange | RuleTimeRange, 0, 5, 5, 9, 8, 1042, nullptr},
        {RuleTimeRange, 0, 9, 1, 7, 7, 0, nullptr},  // ID criterion off; equal times
    };
    for (const Case& c : cases) {
        CANFDFilterRule r = Rule(c.criteria | RuleErr);
        r.Ext = c.ext;
        r.BeginID = c.begin;
        r.EndID = c.end;
        r.BeginTime = c.t0;
        r.EndTime = c.t1;
        EXPECT_EQ(CheckFilterRule(r), c.error);
        if (c.message) {
            EXPECT_EQ(FilterRuleMessage(c.error, r), c.message);
        }
    }
}

TEST(CANFDFilterRulesTest, ListEdits) {
    EXPECT_EQ(CheckRuleAdd(31), 0u);
    // A list that already holds 32 rules takes no more.
    EXPECT_EQ(CheckRuleAdd(32), 769u);
    std::vector<CANFDFilterRule> rules(3);
    for (int i = 0; i < 3; ++i) rules[static_cast<size_t>(i)].Chn = i;
    EXPECT_EQ(MoveRule(rules, 0, -1), -1);
    EXPECT_EQ(MoveRule(rules, 2, +1), -1);
    // A move returns the rule's new index, or -1 when it would leave the list, and then nothing
    // changes.
    EXPECT_EQ(MoveRule(rules, 2, -1), 1);
    EXPECT_EQ(rules[1].Chn, 2);
    EXPECT_EQ(rules[2].Chn, 1);
    // Removal returns an index that is still valid: the last rule when the end was removed, the
    // same place otherwise, and -1 once the list is empty.
    EXPECT_EQ(RemoveRuleAt(rules, 2), 1);
    EXPECT_EQ(RemoveRuleAt(rules, 0), 0);
    EXPECT_EQ(RemoveRuleAt(rules, 0), -1);
    EXPECT_TRUE(rules.empty());
}

TEST(CANFDFilterRulesTest, RuleDialogEnableRule) {
    RuleItemView v;
    v.fd = true;
    v.fdValue = 1;
    v.rtr = true;
    RuleItemEnables e = ApplyRuleItemRule(v);
    EXPECT_FALSE(v.rtr);  // CAN FD frames have no remote frames
    EXPECT_FALSE(e.rtrBox);
    EXPECT_TRUE(e.fdLengths);
    v.fdValue = 0;
    e = ApplyRuleItemRule(v);
    EXPECT_TRUE(e.rtrBox);
    EXPECT_FALSE(e.fdLengths);
    EXPECT_EQ(ReselectRuleLength(false, 8), 8);
    // 12 bytes exist only in CAN FD frames, so going back to classic frames resets the length to
    // 0.
    EXPECT_EQ(ReselectRuleLength(false, 12), 0);
    EXPECT_EQ(ReselectRuleLength(true, 64), 64);
    EXPECT_EQ(RuleLengths(true).size(), 16u);

    v = RuleItemView{};
    // Group 1 has its own channel box. Its list stays disabled because that box is not ticked; the
    // tick in chn belongs to the other group.
    v.group = 1;
    v.chn = true;
    e = ApplyRuleItemRule(v);
    EXPECT_FALSE(e.chnBox);
    EXPECT_FALSE(e.chnList);
    EXPECT_TRUE(e.errChnBox);
    EXPECT_FALSE(e.errChnList);
    EXPECT_FALSE(e.bothChnList);

    v = RuleItemView{};
    v.restricted = true;
    v.group = 2;
    v.len = v.data = true;
    // Restricted mode forces group 0 and ticks channel, FD, format and ID. Their boxes are locked
    // so they cannot be unticked, while their values stay editable; the remaining criteria are
    // cleared.
    e = ApplyRuleItemRule(v);
    EXPECT_EQ(v.group, 0);
    EXPECT_TRUE(v.chn && v.fd && v.ext && v.id);
    EXPECT_FALSE(v.len || v.data || v.time || v.rtr);
    EXPECT_FALSE(e.radios || e.chnBox || e.fdBox || e.rtrBox || e.idBox);
    EXPECT_TRUE(e.chnList && e.fdList && e.extList && e.idEdits);
    EXPECT_FALSE(e.lenList || e.dataEdits);

    CANFDFilterRule r = Rule(RuleData, 1);
    RestrictFilterRule(r);
    // On a stored rule the restriction only adds the required flags, so RuleData survives here.
    EXPECT_EQ(r.Criteria, static_cast<std::uint32_t>(RuleChn | RuleFd | RuleExt | RuleIdRange | RuleErr | RuleData));
    EXPECT_EQ(r.Err, 0);
}

}  // namespace
