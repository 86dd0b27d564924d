// Page 18: register words and presets, the calculator, the low-power rules and
// ID dialog, the status-frame fields and what the page saves.
#include "app/shell/settings/GenGlobal.h"
#include "app/pages/PageDialogSlots.h"
#include "app/pages/channel/CanSettingsKB0.h"
#include "app/pages/channel/CanSettingsKB0Ids.h"
#include "app/pages/channel/DialogBitTimer.h"
#include "app/pages/channel/DialogBitTimerIds.h"
#include "app/pages/logic/BitTimingSearch.h"
#include "testkit/pages/PageHarness.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Model numbers: with 1 the page reports two channels to the ID dialog, with 5 it hides CAN1.
constexpr int kKb0TwoChannels = 1;
constexpr int kOneChannel = 5;

std::string Kb0Value(const std::string& doc, const std::string& key) {
    const auto flat = testkit::FlattenDocument(doc);
    const auto it = flat.find(key);
    return it == flat.end() ? std::string("<none>") : it->second;
}

// The ID dialog's slot for the life of a test.
struct IdDialog {
    // The slot keeps a pointer to this object, so the object must stay where it was made and
    // outlive each click that can open the dialog.
    IdDialog() {
        GetPageDialogs().triggerId = [this](QWidget*, TriggerIdRequest& r) {
            // The request is copied before the answer is filled in, so a test sees what the page
            // asked with, not what it got back.
            requests.push_back(r);
            // The answer is one extended ID in IdS with IdL at 0. The page has to take the ID from
            // IdS and not expect both ends to match.
            r.condition.IdS = 0x18FF00AA;
            r.condition.IdL = 0;
            r.condition.Ext = 1;
            return ok;
        };
    }
    // Empties the slot again, so later clicks and tests find no ID dialog.
    ~IdDialog() { GetPageDialogs().triggerId = nullptr; }
    std::vector<TriggerIdRequest> requests;
    // The slot's answer: true stands for OK, false for a cancelled dialog, even though the
    // condition has been filled in by then.
    bool ok = true;
};

TEST(CanSettingsKB0, PresetWordsAndCustomWords) {
    testkit::PageHarness h(kKb0TwoChannels);
    auto& page = h.OpenAs<CCanSettingsKB0>(IDD_CAN_KB0_PAGE);
    // In these words the low bits hold the prescaler less one: 5 means 6, and a bit of 16 quanta
    // takes 96 clocks, 500 kbit/s at 48 MHz. The two words differ only in bit 23, and that alone
    // makes the second one custom.
    h.Cfg().SetCanBaud(0, 0x3AC005);
    h.Cfg().SetCanBaud(1, 0xBAC005);  // the same timing with triple sampling
    h.Load();
    EXPECT_FALSE(h.Ctrl<QAbstractButton>(IDC_KB0_CUSTOM[0])->isChecked());
    EXPECT_EQ(h.Text(IDC_KB0_RATE[0]), "500K");
    EXPECT_EQ(h.Text(IDC_KB0_WORD[0]), "003AC005");
    // The word of a preset can be read but not typed over; only the custom box opens the edit.
    EXPECT_TRUE(h.Ctrl<QLineEdit>(IDC_KB0_WORD[0])->isReadOnly());
    EXPECT_TRUE(h.Ctrl<QAbstractButton>(IDC_KB0_CUSTOM[1])->isChecked());
    // The greyed list says a custom word runs, not the "1000K" it holds behind it.
    EXPECT_EQ(h.Text(IDC_KB0_RATE[1]).toStdWString(), LoadLangString(688));
    EXPECT_EQ(h.Text(IDC_KB0_WORD[1]), "00BAC005");
    EXPECT_FALSE(h.Ctrl<QLineEdit>(IDC_KB0_WORD[1])->isReadOnly());

    // A word typed into the edit counts once the edit is left; a text without a digit leaves it.
    h.Type(IDC_KB0_WORD[1], "3ac017");
    // The text is read as hex without regard to case or missing zeros. 0x17 means prescaler 24, so
    // 24 * 16 = 384 clocks a bit, 125 kbit/s at 48 MHz.
    EXPECT_EQ(page.CustomWord(1), 0x3AC017u);
    EXPECT_EQ(h.Text(IDC_KB0_RATE[1]), "125K");  // the word of a preset shows as it
    // The edit is left empty just before saving: the last good word must be saved, not 0.
    h.Ctrl<QLineEdit>(IDC_KB0_WORD[1])->setText("");
    std::string saved = h.SavedDocument();
    // The file holds the word in decimal: 0x3AC017 is saved as 3850263.
    EXPECT_EQ(Kb0Value(saved, "CAN1/Baud"), std::to_string(0x3AC017));
    EXPECT_EQ(Kb0Value(saved, "CAN0/Baud"), std::to_string(0x3AC005));
    EXPECT_EQ(Kb0Value(saved, "GEN/CanMer"), "1");

    // The list is chosen by its data, and that data is the register word itself, not a row number.
    h.Choose(IDC_KB0_RATE[0], 0x3AC00B);
    EXPECT_EQ(h.Text(IDC_KB0_WORD[0]), "003AC00B");
    EXPECT_EQ(Kb0Value(h.SavedDocument(), "CAN0/Baud"), std::to_string(0x3AC00B));
}

TEST(CanSettingsKB0, TheCalculatorTakesTheClickedRow) {
    testkit::PageHarness h(kKb0TwoChannels);
    auto& page = h.OpenAs<CCanSettingsKB0>(IDD_CAN_KB0_PAGE);
    h.Tick(IDC_KB0_CUSTOM[0], true);
    h.modal.hook = [](QDialog& d) {
        auto& dlg = dynamic_cast<CDialogBitTimerLpc&>(d);
        // The channel was on its 1000K preset when the custom box was ticked, so the calculator
        // starts from that rate.
        EXPECT_EQ(dlg.Ctrl<QSpinBox>(IDC_BT_DESIRED)->value(), 1000000);
        const auto& rows = dlg.Calc().Rows();
        // The row is found by its fields, so the order of the rows does not matter. Prescaler 4
        // and 1 + 7 + 4 quanta make 48 clocks, 1000 kbit/s at 48 MHz.
        const auto it = std::find(rows.begin(), rows.end(), BitTimingSetting{4, 7, 4, 4, false});
        EXPECT_NE(it, rows.end());
        auto* view = dlg.Ctrl<QTreeView>(IDC_BT_LIST);
        // The click has to be signalled: without a clicked row this calculator's OK hands back the
        // word it started with.
        emit view->clicked(view->model()->index(static_cast<int>(it - rows.begin()), 0));
        dlg.Ctrl<QPushButton>(IDC_BT_OK)->click();
        return dlg.result();
    };
    h.Click(IDC_KB0_CALC[0]);
    // SJW 4 comes from the 1000K word.
    EXPECT_EQ(page.CustomWord(0), 0x36C003u);
    // Each field is stored less one: prescaler 4 as the last 3, SJW 4 as the C, segments 7 and 4
    // as the 6 and the 3 in front.
    EXPECT_EQ(h.Text(IDC_KB0_WORD[0]), "0036C003");
}

TEST(CanSettingsKB0, LowPowerRulesAndTheIdDialog) {
    testkit::PageHarness h(kKb0TwoChannels);
    auto& page = h.OpenAs<CCanSettingsKB0>(IDD_CAN_KB0_PAGE);
    // In the mode, 2 stands for bus idle and 1 for waking by ID; 0x10 is there to see that unknown
    // bits survive. The time of 4000 is above the page's limit on purpose.
    LowPowerCfg lp{1, 0x10 | 2, 4000, 0, 0x123};  // a bit the page does not know, bus idle only
    h.Cfg().SetLpw(&lp);
    h.Load();
    // A stored time above the limit is cut to 3600 on loading, as a typed one is. Together with
    // the 3 that becomes 5 below, the range is 5 to 3600.
    EXPECT_EQ(h.Text(IDC_KB0_LP_TIME), "3600");
    EXPECT_EQ(h.Text(IDC_KB0_LP_ID_TEXT), "Std,ID 291(0x123)");
    EXPECT_TRUE(h.Ctrl<QWidget>(IDC_KB0_LP_TIME)->isEnabled());
    // Low power is on, so the time can be edited, but the ID button also needs the by-ID box.
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_KB0_LP_EDIT_ID)->isEnabled());
    h.Type(IDC_KB0_LP_TIME, "4000");
    EXPECT_EQ(h.Text(IDC_KB0_LP_TIME), "3600");
    h.Type(IDC_KB0_LP_TIME, "3");
    EXPECT_EQ(h.Text(IDC_KB0_LP_TIME), "5");

    // Without the ID dialog the button does nothing.
    h.Tick(IDC_KB0_LP_BY_ID, true);
    // The by-ID box is ticked by now, so the button is enabled and the click does reach the page,
    // which finds the slot empty.
    h.Click(IDC_KB0_LP_EDIT_ID);
    EXPECT_EQ(page.LowPower().LPWID, 0x123);
    {
        IdDialog dialog;
        h.Click(IDC_KB0_LP_EDIT_ID);
        // ASSERT, not EXPECT, because the next line reads the first request and there may be none.
        ASSERT_EQ(dialog.requests.size(), 1u);
        // Refers into the vector of requests, so it must not be used after the second click, which
        // adds another one.
        const TriggerIdRequest& r = dialog.requests[0];
        EXPECT_EQ(r.title, LoadLangString(IDS_KB0_LP_ID_TITLE));
        EXPECT_EQ(r.channelCount, 2);
        EXPECT_FALSE(r.channelChoice);
        // Exactly one of the offers is set, and the next line shows it is the first.
        EXPECT_EQ(std::count(r.offers.begin(), r.offers.end(), true), 1);
        EXPECT_TRUE(r.offers[0]);
        // The page asks with its single ID as both ends of the range.
        EXPECT_EQ(r.condition.IdS, 0x123);
        EXPECT_EQ(r.condition.IdL, 0x123);
        EXPECT_EQ(h.Text(IDC_KB0_LP_ID_TEXT), "Ext,ID 419365034(0x18FF00AA)");
        dialog.ok = false;
        h.Click(IDC_KB0_LP_EDIT_ID);
        EXPECT_EQ(page.LowPower().LPWID, 0x18FF00AA);
    }
    const std::string saved = h.SavedDocument();
    EXPECT_EQ(Kb0Value(saved, "GEN/LPWID"), std::to_string(0x18FF00AA));
    EXPECT_EQ(Kb0Value(saved, "GEN/LPWExt"), "1");
    // The mode ends as 0x13: the by-ID bit joins bus idle, and the unknown bit 0x10 is kept.
    EXPECT_EQ(Kb0Value(saved, "GEN/LPWMode"), std::to_string(0x10 | 3));
    EXPECT_EQ(Kb0Value(saved, "GEN/LPWTime"), "5");

    // The main switch overrides the rest: the ID button goes grey though the by-ID box is still
    // ticked.
    h.Tick(IDC_KB0_LP_ENABLE, false);
    for (int id : {IDC_KB0_LP_IDLE, IDC_KB0_LP_BY_ID, IDC_KB0_LP_TIME, IDC_KB0_LP_EDIT_ID})
        EXPECT_FALSE(h.Ctrl<QWidget>(id)->isEnabled()) << id;
}

TEST(CanSettingsKB0, StatusFrameFields) {
    testkit::PageHarness h(kKb0TwoChannels);
    h.Open(IDD_CAN_KB0_PAGE);
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_KB0_STAT_ID)->isEnabled());
    h.Tick(IDC_KB0_STAT_ENABLE, true);
    for (int id : {IDC_KB0_STAT_ID, IDC_KB0_STAT_PERIOD, IDC_KB0_STAT_CHN, IDC_KB0_STAT_EXT})
        EXPECT_TRUE(h.Ctrl<QWidget>(id)->isEnabled()) << id;
    // Typed as hex, 0x800 is one above the largest 11-bit ID, so it is cut to 7FF. With extended
    // IDs the same rule cuts at 29 bits, 1FFFFFFF.
    h.Type(IDC_KB0_STAT_ID, "800");
    EXPECT_EQ(h.Text(IDC_KB0_STAT_ID), "7FF");
    h.Choose(IDC_KB0_STAT_EXT, 1);
    h.Type(IDC_KB0_STAT_ID, "20000000");
    EXPECT_EQ(h.Text(IDC_KB0_STAT_ID), "1FFFFFFF");
    // 0x1A2 fits into 11 bits, so it survives the change back to standard IDs. 0x1234, typed
    // further down, does not and becomes 7FF.
    h.Type(IDC_KB0_STAT_ID, "1a2");
    h.Choose(IDC_KB0_STAT_EXT, 0);
    EXPECT_EQ(h.Text(IDC_KB0_STAT_ID), "1A2");
    h.Choose(IDC_KB0_STAT_EXT, 1);
    h.Type(IDC_KB0_STAT_ID, "1234");
    h.Choose(IDC_KB0_STAT_EXT, 0);
    EXPECT_EQ(h.Text(IDC_KB0_STAT_ID), "7FF");

    // The period keeps to 1 to 65535; an empty field counts as the lowest value, not as 0.
    h.Type(IDC_KB0_STAT_PERIOD, "70000");
    EXPECT_EQ(h.Text(IDC_KB0_STAT_PERIOD), "65535");
    h.Type(IDC_KB0_STAT_PERIOD, "");
    EXPECT_EQ(h.Text(IDC_KB0_STAT_PERIOD), "1");
    h.Type(IDC_KB0_STAT_PERIOD, "250");
    h.Choose(IDC_KB0_STAT_CHN, 1);
    const std::string saved = h.SavedDocument();
    EXPECT_EQ(Kb0Value(saved, "GEN/StatRepEn"), "1");
    EXPECT_EQ(Kb0Value(saved, "GEN/StatRepChn"), "1");
    EXPECT_EQ(Kb0Value(saved, "GEN/StatRepCanExt"), "0");
    // The ID is shown in hex but saved in decimal, here 2047.
    EXPECT_EQ(Kb0Value(saved, "GEN/StatRepCanID"), std::to_string(0x7FF));
    EXPECT_EQ(Kb0Value(saved, "GEN/StatRepPeriod"), "250");
}

TEST(CanSettingsKB0, OneChannelModelHidesCan1) {
    testkit::PageHarness h(kOneChannel);
    h.Open(IDD_CAN_KB0_PAGE);
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_KB0_GROUP[1])->isVisible());
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_KB0_MERGE)->isVisible());
    // A widget only counts as visible while its parents are shown, so this also proves that the
    // two hidden ones above are hidden for themselves.
    EXPECT_TRUE(h.Ctrl<QWidget>(IDC_KB0_STAT_GROUP)->isVisible());
    // Switching a channel off leaves the calculator and the word edit as they were.
    h.Tick(IDC_KB0_CUSTOM[0], true);
    h.Tick(IDC_KB0_ENABLE[0], false);
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_KB0_CUSTOM[0])->isEnabled());
    // This differs from page 10, where the calculator is grey while its channel is off.
    EXPECT_TRUE(h.Ctrl<QWidget>(IDC_KB0_CALC[0])->isEnabled());
}

}  // namespace
