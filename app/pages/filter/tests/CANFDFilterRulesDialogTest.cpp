// The CAN FD rule dialog and rule-set dialog: what a confirmed rule holds, the
// checks at OK, the protocol's effect on frame type and lengths, the
// restricted (flip-over) mode, and the rule list with its limit and moves.
#include "app/shell/settings/GenGlobal.h"
#include "app/kit/CtrlTexts.h"
#include "app/kit/ReportList.h"
#include "app/pages/filter/DialogCANFDFilterItem.h"
#include "app/pages/filter/DialogCANFDFilterItemIds.h"
#include "app/pages/filter/DialogCANFDTiggerRule.h"
#include "app/pages/filter/DialogCANFDTiggerRuleIds.h"
#include "app/pages/logic/CANFDFilterRules.h"
#include "app/pages/filter/tests/FilterTestUtil.h"
#include "testkit/QtTestApp.h"
#include "testkit/pages/SeamFakes.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Collects the item data in list order, so back() is the last entry offered.
std::vector<int> Values(QComboBox* combo) {
    std::vector<int> v;
    for (int i = 0; i < combo->count(); ++i) v.push_back(combo->itemData(i).toInt());
    return v;
}

// Message boxes end up in boxes.shown, and modal.hook plays the user for each dialog run. One hook
// stays in force until the next is assigned.
struct RuleSeams {
    RuleSeams() { testkit::EnsureQtApp(); }
    testkit::ScriptedMessages boxes;
    testkit::ScriptedModalRuns modal;
};

// Runs the rule dialog: steps act on it, then OK is pressed (once or, when a check
// fails, until okPresses run out); returns DoModal's result.
int RunRuleDialog(CDialogCANFDFilterItem& dlg, RuleSeams& s, std::function<void(QDialog&)> steps) {
    // The hook outlives this call inside s, so it keeps its own copy of steps. A refused OK leaves
    // the dialog's result short of Accepted, which is reported as IDCANCEL.
    s.modal.hook = [steps](QDialog& d) {
        if (steps) steps(d);
        In<QAbstractButton>(d, IDC_RULE_OK)->click();
        return d.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    return dlg.DoModal();
}

TEST(CANFDFilterRules, NewRuleAndBothKinds) {
    RuleSeams s;
    CDialogCANFDFilterItem fresh(4);
    ASSERT_EQ(RunRuleDialog(fresh, s, {}), IDOK);
    // Confirming an untouched dialog has to reproduce the default rule exactly, so no field may
    // change on its way through the controls.
    EXPECT_EQ(fresh.Rule(), NewFilterRule());
    EXPECT_EQ(fresh.windowTitle(), QString::fromWCharArray(L"过滤规则"));

    CDialogCANFDFilterItem both(4);
    ASSERT_EQ(RunRuleDialog(both, s,
                            [](QDialog& d) {
                                In<QAbstractButton>(d, IDC_RULE_KIND_BOTH)->click();
                                // Each kind has its own channel list. Choosing the combined kind
                                // enables its list and switches off the channel control of the
                                // other kind.
                                EXPECT_TRUE(In<QWidget>(d, IDC_RULE_BOTH_CHN_LIST)->isEnabled());
                                EXPECT_FALSE(In<QWidget>(d, IDC_RULE_CHN)->isEnabled());
                                ChooseIn(d, IDC_RULE_BOTH_CHN_LIST, 3);
                            }),
              IDOK);
    const CANFDFilterRule& r = both.Rule();
    // A new rule carries RuleErr; here that criterion is gone and Err is -1, since a rule for both
    // kinds must not compare the kind. Only the channel is left.
    EXPECT_EQ(r.Criteria, static_cast<std::uint32_t>(RuleChn));
    EXPECT_EQ(r.Err, -1);
    EXPECT_EQ(r.Chn, 3);
    EXPECT_EQ(DescribeRuleKind(r), L"CAN(FD)帧/错误帧");
    EXPECT_EQ(DescribeRuleChannel(r), L"通道:3");
    // The channel has a text of its own, so with no other criterion the condition text is empty.
    EXPECT_EQ(DescribeRuleCondition(r), L"");
    EXPECT_TRUE(s.boxes.shown.empty());
}

TEST(CANFDFilterRules, IdLimitFollowsTheFormatCriterion) {
    RuleSeams s;
    CDialogCANFDFilterItem dlg(2);
    int presses = 0;
    s.modal.hook = [&](QDialog& d) {
        TickIn(d, IDC_RULE_ID, true);
        TickIn(d, IDC_RULE_EXT, true);
        // Format 0 limits the id to 0x7ff while the format criterion is ticked. The end id 0x800
        // entered next is one too high, and the first OK is refused.
        ChooseIn(d, IDC_RULE_EXT_LIST, 0);
        In<QLineEdit>(d, IDC_RULE_END_ID)->setText("800");
        In<QAbstractButton>(d, IDC_RULE_OK)->click();
        ++presses;
        EXPECT_NE(d.result(), QDialog::Accepted);  // stays open
        // Without the format criterion the 0x7ff limit no longer applies, so the same 0x800 passes
        // at the second OK.
        TickIn(d, IDC_RULE_EXT, false);
        In<QAbstractButton>(d, IDC_RULE_OK)->click();
        ++presses;
        return d.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(presses, 2);
    ASSERT_EQ(s.boxes.shown.size(), 1u);
    EXPECT_EQ(s.boxes.shown[0].text, L"帧ID超出范围，正常范围[0x0-0x7ff]");
    EXPECT_EQ(s.boxes.shown[0].caption, L"提示");
    EXPECT_EQ(dlg.Rule().EndID, 0x800);
    EXPECT_EQ(dlg.Rule().Criteria, static_cast<std::uint32_t>(RuleErr | RuleIdRange));
    EXPECT_EQ(dlg.Rule().Ext, 0);  // read although its box is off

    // Start after end, and end time before start time, are refused in that order.
    CANFDFilterRule bad = NewFilterRule();
    // The rule has two faults, 5 > 4 in the ids and 10 > 9 in the times, to show which one is
    // reported first.
    bad.Criteria |= RuleIdRange | RuleTimeRange;
    bad.BeginID = 5;
    bad.EndID = 4;
    bad.BeginTime = 10;
    bad.EndTime = 9;
    CDialogCANFDFilterItem again(2, bad);
    s.modal.hook = [](QDialog& d) {
        In<QAbstractButton>(d, IDC_RULE_OK)->click();
        // Equal start and end ids are allowed, so this clears the id fault and the second OK gets
        // as far as the time check.
        In<QLineEdit>(d, IDC_RULE_END_ID)->setText("5");
        In<QAbstractButton>(d, IDC_RULE_OK)->click();
        return IDCANCEL;
    };
    EXPECT_EQ(again.DoModal(), IDCANCEL);
    // The first text comes from the dialog run before, because both runs share the same list; each
    // later OK added one message.
    EXPECT_EQ(s.boxes.Texts(), (std::vector<std::wstring>{L"帧ID超出范围，正常范围[0x0-0x7ff]", L"起始ID不能大于结束ID!",
                                                           L"起始时间不能大于结束时间!"}));
    EXPECT_EQ(again.Rule(), bad);  // nothing taken without OK
}

TEST(CANFDFilterRules, ProtocolDecidesFrameTypeAndLengths) {
    RuleSeams s;
    CANFDFilterRule start = NewFilterRule();
    // The rule starts with the remote-frame and length criteria on, the two that a protocol choice
    // acts upon below.
    start.Criteria |= RuleRtr | RuleLen;
    start.Len = 8;
    start.Rtr = 1;
    CDialogCANFDFilterItem dlg(2, start);
    ASSERT_EQ(RunRuleDialog(dlg, s,
                            [](QDialog& d) {
                                auto* len = In<QComboBox>(d, IDC_RULE_LEN_LIST);
                                // The 16 lengths are those of CAN FD: 0 to 8, then 12, 16, 20, 24,
                                // 32, 48 and 64.
                                EXPECT_EQ(len->count(), 16);  // protocol not compared
                                TickIn(d, IDC_RULE_FD, true);
                                ChooseIn(d, IDC_RULE_FD_LIST, 1);
                                // CAN FD has no remote frames, so choosing it both unticks the
                                // criterion and disables it.
                                EXPECT_FALSE(In<QAbstractButton>(d, IDC_RULE_RTR)->isChecked());
                                EXPECT_FALSE(In<QWidget>(d, IDC_RULE_RTR)->isEnabled());
                                EXPECT_EQ(Values(len).back(), 64);
                                ChooseIn(d, IDC_RULE_FD_LIST, 0);
                                // Going back to classic CAN enables the box again but does not
                                // restore the tick, which is why RuleRtr is absent from the final
                                // criteria.
                                EXPECT_TRUE(In<QWidget>(d, IDC_RULE_RTR)->isEnabled());
                                // Classic CAN leaves the nine lengths 0 to 8. The chosen 8 is in
                                // both lists and survives the change.
                                EXPECT_EQ(len->count(), 9);
                                EXPECT_EQ(len->currentData().toInt(), 8);
                                ChooseIn(d, IDC_RULE_FD_LIST, 1);
                                ChooseIn(d, IDC_RULE_LEN_LIST, 12);
                                ChooseIn(d, IDC_RULE_FD_LIST, 0);
                                // The length picked under CAN FD has no entry in the shorter list,
                                // so the box falls back to 0, and OK stores that value.
                                EXPECT_EQ(len->currentData().toInt(), 0);
                            }),
              IDOK);
    EXPECT_EQ(dlg.Rule().Criteria, static_cast<std::uint32_t>(RuleErr | RuleFd | RuleLen));
    EXPECT_EQ(dlg.Rule().Fd, 0);
    EXPECT_EQ(dlg.Rule().Len, 0);
}

TEST(CANFDFilterRules, RestrictedModeLeavesChannelProtocolFormatAndIds) {
    RuleSeams s;
    CANFDFilterRule errors = NewFilterRule();
    // An error-frame rule with data and length criteria is the opposite of what the restricted
    // mode allows, so everything it holds has to be overruled.
    errors.Err = 1;
    errors.Criteria |= RuleData | RuleLen;
    CDialogCANFDFilterItem dlg(4, errors);
    // Restricted and Title are plain members and are set before DoModal, so the dialog opens with
    // them in effect.
    dlg.Restricted = 1;
    dlg.Title = L"翻转记录配置";
    ASSERT_EQ(RunRuleDialog(dlg, s,
                            [](QDialog& d) {
                                EXPECT_EQ(d.windowTitle(), QString::fromWCharArray(L"翻转记录配置"));
                                EXPECT_TRUE(In<QAbstractButton>(d, IDC_RULE_KIND_CAN)->isChecked());
                                for (int id : {IDC_RULE_KIND_CAN, IDC_RULE_KIND_ERR, IDC_RULE_KIND_BOTH})
                                    EXPECT_FALSE(In<QWidget>(d, id)->isEnabled()) << id;
                                // These four criteria are forced on and locked, while their value
                                // fields stay usable; the four in the next loop are forced off and
                                // locked.
                                for (int id : {IDC_RULE_CHN, IDC_RULE_FD, IDC_RULE_EXT, IDC_RULE_ID}) {
                                    EXPECT_TRUE(In<QAbstractButton>(d, id)->isChecked()) << id;
                                    EXPECT_FALSE(In<QWidget>(d, id)->isEnabled()) << id;
                                }
                                for (int id : {IDC_RULE_RTR, IDC_RULE_LEN, IDC_RULE_TIME, IDC_RULE_DATA}) {
                                    EXPECT_FALSE(In<QAbstractButton>(d, id)->isChecked()) << id;
                                    EXPECT_FALSE(In<QWidget>(d, id)->isEnabled()) << id;
                                }
                                for (int id : {IDC_RULE_CHN_LIST, IDC_RULE_FD_LIST, IDC_RULE_EXT_LIST, IDC_RULE_END_ID})
                                    EXPECT_TRUE(In<QWidget>(d, id)->isEnabled()) << id;
                                // In the unrestricted dialog, choosing classic CAN enables the
                                // remote-frame box. The lock has to win over that.
                                ChooseIn(d, IDC_RULE_FD_LIST, 0);  // a protocol change keeps the mode
                                EXPECT_FALSE(In<QWidget>(d, IDC_RULE_FD)->isEnabled());
                                EXPECT_FALSE(In<QWidget>(d, IDC_RULE_RTR)->isEnabled());
                                ChooseIn(d, IDC_RULE_CHN_LIST, 2);
                            }),
              IDOK);
    // RuleErr with Err 0 marks the CAN kind. The data and length bits of the rule passed in are
    // gone.
    EXPECT_EQ(dlg.Rule().Criteria, static_cast<std::uint32_t>(RuleChn | RuleFd | RuleExt | RuleIdRange | RuleErr));
    EXPECT_EQ(dlg.Rule().Err, 0);
    EXPECT_EQ(dlg.Rule().Chn, 2);
}

TEST(CANFDFilterRules, RuleSetDialogEditsItsOwnCopy) {
    RuleSeams s;
    CANFDRuleSet set;
    set.Whitelist = 0;
    set.IsAnd = 1;
    // With 31 rules one more fits under the limit of 32. The channel number serves as a label, so
    // each rule can be recognised after moves and deletions.
    for (int i = 0; i < 31; ++i) {
        set.Rules.push_back(NewFilterRule());
        set.Rules.back().Chn = i;
    }
    CDialogCANFDTiggerRule dlg(4, set);
    // Only the list mode is locked explicitly. The logic box is disabled too, because
    // LogicEditable keeps its default.
    dlg.ListModeEditable = 0;
    dlg.Restricted = 1;
    dlg.Title = L"开始条件";
    int ruleDialogs = 0;
    s.modal.hook = [&](QDialog& d) {
        // Add opens the rule dialog from inside the running set dialog, so this same hook is
        // entered a second time; the cast tells the two apart. The inner dialog must have
        // inherited the mode, the title and the channel count.
        if (auto* item = dynamic_cast<CDialogCANFDFilterItem*>(&d)) {
            ++ruleDialogs;
            EXPECT_EQ(item->Restricted, 1);
            EXPECT_EQ(item->Title, L"开始条件");
            EXPECT_EQ(item->ChannelCount(), 4);
            In<QAbstractButton>(d, IDC_RULE_OK)->click();
            return IDOK;
        }
        EXPECT_EQ(d.windowTitle(), QString::fromWCharArray(L"开始条件"));
        EXPECT_FALSE(In<QWidget>(d, IDC_RULESET_LISTMODE)->isEnabled());
        EXPECT_FALSE(In<QWidget>(d, IDC_RULESET_LISTMODE_LABEL)->isEnabled());
        EXPECT_FALSE(In<QWidget>(d, IDC_RULESET_LOGIC)->isEnabled());
        EXPECT_EQ(In<QComboBox>(d, IDC_RULESET_LISTMODE)->currentData().toInt(), 0);
        auto* list = In<CReportList>(d, IDC_RULESET_LIST);
        EXPECT_EQ(list->RowCount(), 31);
        In<QAbstractButton>(d, IDC_LIST_ADD)->click();  // the 32nd
        // At 32 rules the limit message appears and no rule dialog opens, which is why ruleDialogs
        // ends at 1.
        In<QAbstractButton>(d, IDC_LIST_ADD)->click();  // refused
        EXPECT_EQ(list->RowCount(), 32);
        // Column 0 counts from 1, so row index 31 shows "32".
        EXPECT_EQ(list->Text(31, 0), "32");
        EXPECT_EQ(list->Text(31, 3), "[CAN],[标准帧],[ID:0x0-0x0]");
        list->SelectRow(0);
        // Moving the first row up, or the last one down, changes nothing and keeps the selection.
        In<QAbstractButton>(d, IDC_LIST_UP)->click();
        EXPECT_EQ(list->SelectedRow(), 0);
        list->SelectRow(31);
        In<QAbstractButton>(d, IDC_LIST_DOWN)->click();
        // Swaps the first two rules, giving channels 1, 0, 2, 3 and so on; the selection follows
        // the moved rule to row 0.
        list->SelectRow(1);
        In<QAbstractButton>(d, IDC_LIST_UP)->click();
        EXPECT_EQ(list->SelectedRow(), 0);
        // Row 5 still holds channel 5 at this point, so after the deletion channel 6 takes its
        // place.
        list->SelectRow(5);
        In<QAbstractButton>(d, IDC_LIST_DELETE)->click();
        In<QAbstractButton>(d, IDC_RULESET_OK)->click();
        return d.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(ruleDialogs, 1);
    ASSERT_EQ(s.boxes.shown.size(), 1u);
    EXPECT_EQ(s.boxes.shown[0].text, LoadLangString(769));
    EXPECT_EQ(s.boxes.shown[0].caption, L"提示");
    EXPECT_EQ(dlg.Whitelist(), 0);
    EXPECT_EQ(dlg.IsAnd(), 1);
    // 31 rules plus one added and minus one deleted. The added rule was last at index 31 and has
    // moved to index 30, where its criteria are those the restricted mode forces.
    ASSERT_EQ(dlg.Rules().size(), 31u);
    EXPECT_EQ(dlg.Rules()[0].Chn, 1);  // moved up
    EXPECT_EQ(dlg.Rules()[1].Chn, 0);
    EXPECT_EQ(dlg.Rules()[5].Chn, 6);  // row 5 deleted
    EXPECT_EQ(dlg.Rules()[30].Criteria, static_cast<std::uint32_t>(RuleChn | RuleFd | RuleExt | RuleIdRange | RuleErr));
    EXPECT_EQ(set.Rules.size(), 31u);  // the caller's set is its own

    // A new set: white list, any rule; the logic follows the box at once; Cancel ends without OK.
    CDialogCANFDTiggerRule fresh(2);
    // The box is disabled by default, as in the dialog above, so a caller who wants the logic to
    // be changeable sets this before DoModal.
    fresh.LogicEditable = 1;
    s.modal.hook = [](QDialog& d) {
        // Both boxes are moved away from their defaults, so the values after Cancel show which one
        // was written immediately.
        ChooseIn(d, IDC_RULESET_LOGIC, 1);
        ChooseIn(d, IDC_RULESET_LISTMODE, 0);
        In<QAbstractButton>(d, IDC_RULESET_CANCEL)->click();
        return IDCANCEL;
    };
    EXPECT_EQ(fresh.DoModal(), IDCANCEL);
    EXPECT_EQ(fresh.IsAnd(), 1);
    EXPECT_EQ(fresh.Whitelist(), 1);  // taken at OK only
}

}  // namespace
