// Page 52: the pre-trigger basis per model, the edits' clamps, what saving
// writes whatever the dialogs returned, and how each rule-set dialog is set up.
#include "app/config/CANFDCfg.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/pages/filter/DialogCANFDTiggerRule.h"
#include "app/pages/record/CANFDRecordMode.h"
#include "app/pages/record/CANFDRecordModeIds.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Reads from the configuration and not from the controls, so after a save the tests compare what
// was really stored.
CANFDRecordModeCfg Stored(testkit::PageHarness& h) {
    CANFDRecordModeCfg rm;
    h.Cfg().GetRecordMode(&rm);
    return rm;
}

// The record has to be in the configuration before the page opens, because the page takes its
// values from there.
CCANFDRecordMode& OpenWith(testkit::PageHarness& h, const CANFDRecordModeCfg& rm) {
    h.Cfg().SetRecordMode(&rm);
    return h.OpenAs<CCANFDRecordMode>(IDD_CANFD_RECORD_MODE_PAGE);
}

bool Enabled(testkit::PageHarness& h, int id) { return h.Ctrl<QWidget>(id)->isEnabled(); }

// Types 15 and 21 work by time, 22 and 24 by frames. The basis that does not apply must be both
// unchecked and disabled.
TEST(CANFDRecordMode, PreTriggerBasisFollowsTheModel) {
    struct Case {
        int type;
        bool byTime;
    };
    for (const Case c : {Case{15, true}, Case{21, true}, Case{22, false}, Case{24, false}}) {
        SCOPED_TRACE(c.type);
        testkit::PageHarness h(c.type);
        CANFDRecordModeCfg rm = Stored(h);
        rm.Mode = 3;
        rm.PreTrgTime = 5;
        OpenWith(h, rm);
        EXPECT_EQ(h.Ctrl<QRadioButton>(IDC_RM_BY_TIME)->isChecked(), c.byTime);
        EXPECT_EQ(h.Ctrl<QRadioButton>(IDC_RM_BY_FRAMES)->isChecked(), !c.byTime);
        EXPECT_EQ(Enabled(h, IDC_RM_BY_TIME), c.byTime);
        EXPECT_EQ(Enabled(h, IDC_RM_TIME), c.byTime);
        EXPECT_EQ(Enabled(h, IDC_RM_FRAMES), !c.byTime);
        h.Save();
        // All four cases start with a stored 5. By frames the time has no use, and saving must
        // write 0 instead of carrying the old value along.
        EXPECT_EQ(Stored(h).PreTrgTime, c.byTime ? 5 : 0);
    }
}

// Walks one open page through modes 1, 2, 4, 3 and back to 1, so controls enabled by one mode must
// be disabled again by the next.
TEST(CANFDRecordMode, ModesEnableTheirControls) {
    testkit::PageHarness h(15);
    CANFDRecordModeCfg rm = Stored(h);
    rm.Mode = 1;
    rm.PreTrgTime = 7;
    OpenWith(h, rm);
    EXPECT_FALSE(Enabled(h, IDC_RM_START));
    EXPECT_FALSE(Enabled(h, IDC_RM_BY_FRAMES));
    h.Choose(IDC_RM_MODE, 2);
    EXPECT_TRUE(Enabled(h, IDC_RM_START));
    EXPECT_FALSE(Enabled(h, IDC_RM_FLIP));
    h.Choose(IDC_RM_MODE, 4);
    EXPECT_TRUE(Enabled(h, IDC_RM_FLIP));
    EXPECT_FALSE(Enabled(h, IDC_RM_MSG));
    h.Choose(IDC_RM_MODE, 3);
    EXPECT_TRUE(Enabled(h, IDC_RM_MSG));
    EXPECT_TRUE(Enabled(h, IDC_RM_TIME));
    // In mode 3 type 15 lets the user change the basis, and the two edits swap their enabled
    // state.
    h.Click(IDC_RM_BY_FRAMES);
    EXPECT_FALSE(Enabled(h, IDC_RM_TIME));
    EXPECT_TRUE(Enabled(h, IDC_RM_FRAMES));
    h.Choose(IDC_RM_MODE, 1);
    h.Save();
    EXPECT_EQ(Stored(h).Mode, 1);
    EXPECT_EQ(Stored(h).PreTrgTime, 0) << "only mode 3 by time keeps it";
}

// Stored values below the minimum are raised when shown: 0 frames becomes 1 and a trigger time of
// 0 becomes 10.
TEST(CANFDRecordMode, EditsClampAsTheyChange) {
    testkit::PageHarness h(15);
    CANFDRecordModeCfg rm = Stored(h);
    rm.Mode = 3;
    rm.PreTrgNum = 0;
    rm.TrgTime = 0;
    rm.StartupDlyTrg = 0;
    OpenWith(h, rm);
    EXPECT_EQ(h.Text(IDC_RM_FRAMES), "1");
    EXPECT_EQ(h.Text(IDC_RM_AFTER), "10");
    // The start delay is not offered; a stored 0 (no delay) shows and stays 0.
    EXPECT_EQ(h.Text(IDC_RM_DELAY), "0");

    // Typed over the selected text: the minimum holds once the edit is left.
    auto* after = h.Ctrl<QLineEdit>(IDC_RM_AFTER);
    // A 5 is below the minimum of 10 but has to stand while typing, or 50 could not be entered. An
    // upper limit needs no such patience: 20000 turns into 10000 at once.
    after->setFocus();
    after->selectAll();
    QTest::keyClick(after, '5');
    EXPECT_EQ(after->text(), "5");
    testkit::LeaveEdit(after);
    EXPECT_EQ(after->text(), "10");
    h.Ctrl<QLineEdit>(IDC_RM_FRAMES)->setText("20000");
    EXPECT_EQ(h.Text(IDC_RM_FRAMES), "10000");
    h.Click(IDC_RM_BY_TIME);
    h.Type(IDC_RM_TIME, "900");
    EXPECT_EQ(h.Text(IDC_RM_TIME), "300");
    h.Save();
    const CANFDRecordModeCfg saved = Stored(h);
    EXPECT_EQ(saved.PreTrgNum, 10000);
    EXPECT_EQ(saved.StartupDlyTrg, 0u);
    EXPECT_EQ(saved.TrgTime, 10u);
    EXPECT_EQ(saved.StartupDlyTrg, 0u);
    EXPECT_EQ(saved.PreTrgTime, 300);
}

TEST(CANFDRecordMode, RuleDialogsAndTheFixedListModes) {
    for (int type : {15, 22}) {
        SCOPED_TRACE(type);
        testkit::PageHarness h(type);
        CANFDRecordModeCfg rm = Stored(h);
        rm.Mode = 2;
        // Stored the opposite way to what is expected after saving, so the checks at the end prove
        // that the page sets these values itself.
        rm.StartCond.Whitelist = 0;
        rm.StartCond.IsAnd = 1;
        rm.Flip.Whitelist = 0;
        rm.Flip.IsAnd = 1;
        OpenWith(h, rm);
        struct Seen {
            int listMode, logic, restricted;
            std::wstring title;
        };
        std::vector<Seen> seen;
        // Answers in place of the user, 1 for OK, and notes how the page set up the dialog. The
        // entries follow the clicks below: start condition, message trigger, flip.
        h.modal.hook = [&](QDialog& d) {
            auto* dlg = dynamic_cast<CDialogCANFDTiggerRule*>(&d);
            EXPECT_NE(dlg, nullptr);
            if (!dlg) return 2;
            seen.push_back({dlg->ListModeEditable, dlg->LogicEditable, dlg->Restricted, dlg->Title});
            return 1;
        };
        h.Click(IDC_RM_START);
        h.Choose(IDC_RM_MODE, 3);
        h.Click(IDC_RM_MSG);
        h.Choose(IDC_RM_MODE, 4);
        h.Click(IDC_RM_FLIP);
        // Stops the test here if a dialog did not open, since the lines below index all three
        // entries.
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0].listMode, 0);
        EXPECT_EQ(seen[0].logic, 0);
        EXPECT_EQ(seen[0].title, L"开始条件");
        EXPECT_EQ(seen[1].logic, type == 15 ? 1 : 0) << "AND/OR for the message trigger on 15..21";
        EXPECT_EQ(seen[2].restricted, 1);
        EXPECT_EQ(seen[2].logic, 0);

        h.Save();
        const CANFDRecordModeCfg saved = Stored(h);
        EXPECT_EQ(saved.StartCond.Whitelist, 1);
        EXPECT_EQ(saved.StartCond.IsAnd, 0);
        EXPECT_EQ(saved.EndCond.Whitelist, 1);
        EXPECT_EQ(saved.MsgTrg.Whitelist, 1);
        EXPECT_EQ(saved.Flip.Whitelist, 1);
        EXPECT_EQ(saved.Flip.IsAnd, 0);
    }
}

// The page is opened for type 22 and then loaded again with type 23 current, so the same page
// object must notice the change.
TEST(CANFDRecordMode, Type23IsLeftAlone) {
    testkit::PageHarness h(22);
    OpenWith(h, Stored(h));
    CDeviceCfgMgr::GetInstance()->SetCurrent(23);
    IDeviceCfg* cfg23 = CDeviceCfgMgr::GetInstance()->GetCurCfg();
    CANFDRecordModeCfg before;
    cfg23->GetRecordMode(&before);
    h.Load();
    // Picks a mode different from the stored one; with the same mode an unwanted write could go
    // unnoticed.
    h.Choose(IDC_RM_MODE, before.Mode == 4 ? 0 : 4);
    h.Save();
    CANFDRecordModeCfg after;
    cfg23->GetRecordMode(&after);
    EXPECT_EQ(after, before);
}

}  // namespace
