// Pages 13 and 20: what each model offers, the groups of each mode, the
// trigger and timer lists with their checks in order, and the edits' rules.
#include "app/shell/settings/GenGlobal.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceCfgFamilies.h"
#include "app/kit/MaskEdit.h"
#include "app/kit/ReportList.h"
#include "app/pages/logic/ConditionRules.h"
#include "app/pages/record/CanTrigger.h"
#include "app/pages/record/CanTriggerIds.h"
#include "app/pages/record/DialogTriggerIDIds.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The meaning of the arguments depends on the type. For an error frame op holds the channel, and
// for a digital input the input number: Cond(CondDigitalInput, 1, 0) is listed as "DI1". A length
// of 8 is what a new condition from the ID dialog also carries.
CanIdCondition Cond(int type, int op = 0, int ids = 0, int idl = 0, int chnl = 0, int ext = 0) {
    CanIdCondition c;
    c.Type = type;
    c.Op = op;
    c.IdS = ids;
    c.IdL = idl;
    c.Chnl = chnl;
    c.Ext = ext;
    c.DataLen = 8;
    return c;
}
// A single ID leaves IdL at 0; only the range form below gives it a value.
CanIdCondition Id(int ids, int chnl = 0, int ext = 0) { return Cond(CondFrameId, CmpEqual, ids, 0, chnl, ext); }
CanIdCondition Range(int ids, int idl, int chnl = 0, int ext = 0) { return Cond(CondFrameId, CmpInRange, ids, idl, chnl, ext); }

// Loads the page with a mode and lists set in the model.
CCanTrigger& OpenWith(testkit::PageHarness& h, int page, int mode, const std::vector<CanIdCondition>& trg = {},
                      const std::vector<CanIdCondition>& timer = {}) {
    // The mode and both lists go into the configuration before the page opens, because opening
    // reads them. Lists left out are stored empty, so nothing is left from the model's defaults.
    h.Cfg().SetTrgMode(mode);
    h.Cfg().SetTrgList(trg);
    h.Cfg().SetTimerTrgList(timer);
    return h.OpenAs<CCanTrigger>(page);
}

// The ID dialog confirmed with the condition typed in.
void ConfirmId(testkit::PageHarness& h, const CanIdCondition& c, int* runs = nullptr) {
    // The hook runs at a later click, after this function has returned, so the condition is
    // captured by value; the counter behind runs must outlive the hook. The comparison is chosen
    // before the end ID is typed, since the end edit serves ranges only. IDs are typed in
    // hexadecimal.
    h.modal.hook = [c, runs](QDialog& d) {
        if (runs) ++*runs;
        testkit::ChooseIn(&d, IDC_TID_CHANNEL, static_cast<DWORD>(c.Chnl));
        testkit::ChooseIn(&d, IDC_TID_FORMAT, static_cast<DWORD>(c.Ext));
        testkit::ChooseIn(&d, IDC_TID_COMPARE, static_cast<DWORD>(c.Op));
        testkit::TypeInto(&d, IDC_TID_START, QString::number(c.IdS, 16));
        testkit::TypeInto(&d, IDC_TID_END, QString::number(c.IdL, 16));
        testkit::ClickIn(&d, IDOK);
        return d.result();
    };
}

// Collects the item values and not the captions, so the comparison does not depend on the
// language.
QStringList KindTexts(testkit::PageHarness& h) {
    QStringList out;
    auto* kinds = h.Ctrl<QComboBox>(IDC_TRG_KIND);
    for (int i = 0; i < kinds->count(); ++i) out << QString::number(kinds->itemData(i).toUInt());
    return out;
}

// isVisibleTo asks whether the control would show if the page did, so the answer holds even when
// the page itself is not on the screen.
bool Shown(testkit::PageHarness& h, int id) { return h.Ctrl<QWidget>(id)->isVisibleTo(&h.Page()); }

// Each row gives a device type, the trigger kinds its combo lists, and whether file size and file
// duration can be edited. The label and unit of the duration must follow its edit.
TEST(CanTrigger, ModelsOfferTheirKindsAndEdits) {
    struct Case {
        int type;
        const char* kinds;
        bool fsize, duration;
    };
    const Case cases[] = {
        {0, "0,1,2,3", true, false}, {2, "0,1,2", true, false}, {4, "0,1,2,3", false, false},
        {6, "0,1", true, false},     {7, "0,1", true, false},   {8, "0,1,2", true, true},
        {10, "0,1,2", true, false},  {12, "0,1,2,3", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        testkit::PageHarness h(c.type);
        OpenWith(h, IDD_CAN_TRIGGER_PAGE, TrgModeTriggerList);
        EXPECT_EQ(KindTexts(h).join(','), c.kinds);
        EXPECT_EQ(h.Ctrl<QWidget>(IDC_TRG_FSIZE)->isEnabled(), c.fsize);
        for (int id : {IDC_TRG_FDURATION, IDC_TRG_FDURATION_LABEL, IDC_TRG_FDURATION_UNIT})
            EXPECT_EQ(h.Ctrl<QWidget>(id)->isEnabled(), c.duration);
    }
}

// The file duration is a keyed row only where a form carries it (the network
// loggers); the USB loggers hold it in memory, and their documents have no such key.
TEST(CanTrigger, FileDurationIsARowOnlyWhereTheDocumentKeepsIt) {
    // Type 10 keeps the key although its duration edit is disabled, so whether a row exists must
    // not be derived from the enabled state.
    for (const auto& [type, kept] : {std::pair{0, false}, {4, false}, {9, false}, {8, true}, {10, true}, {12, true}}) {
        SCOPED_TRACE(type);
        testkit::PageHarness h(type);
        // Set on every model, also those whose document lacks the key: 1234 must survive the save
        // in memory even where it is not written out.
        h.Cfg().SetFDuration(1234);
        auto& page = OpenWith(h, IDD_CAN_TRIGGER_PAGE, TrgModeContinuous);
        std::vector<std::string> keys;
        for (const FieldInfo& f : page.BoundFields())
            if (f.ctrlId == IDC_TRG_FDURATION) keys.push_back(f.key);
        EXPECT_EQ(keys, kept ? std::vector<std::string>{"GEN/FDuration"} : std::vector<std::string>{});
        const auto saved = testkit::FlattenDocument(h.SavedDocument());
        EXPECT_EQ(saved.count("GEN/FDuration") ? saved.at("GEN/FDuration") : "(none)", kept ? "1234" : "(none)");
        EXPECT_EQ(h.Cfg().GetFDuration(), 1234) << "the page gives back what it showed";
    }
}

// The minima are 10 for the file size and 50 for the period on type 8, but 1 and 10 on type 0.
TEST(CanTrigger, NetworkLoggerMinimaFollowTheType) {
    testkit::PageHarness h(8);
    OpenWith(h, IDD_CAN_TRIGGER_PAGE, TrgModeTimerList);
    h.Type(IDC_TRG_FSIZE, "0");
    EXPECT_EQ(h.Text(IDC_TRG_FSIZE), "10");
    h.Type(IDC_TRG_PERIOD, "5");
    EXPECT_EQ(h.Text(IDC_TRG_PERIOD), "50");

    // The same page object after type 0 became current.
    CDeviceCfgMgr::GetInstance()->SetCurrent(0);
    // Loading again has to replace the limits of type 8. Limits set once in the constructor would
    // still raise the 0 to 10 here.
    h.Load();
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_TRG_FDURATION)->isEnabled());
    h.Type(IDC_TRG_FSIZE, "0");
    EXPECT_EQ(h.Text(IDC_TRG_FSIZE), "1");
    h.Type(IDC_TRG_PERIOD, "5");
    EXPECT_EQ(h.Text(IDC_TRG_PERIOD), "10");
}

// The columns after the button tell which groups show: start and stop conditions, the list with
// its buttons, the kind combo, the pre-trigger edit and the timer period.
TEST(CanTrigger, ModesShowTheirGroups) {
    testkit::PageHarness h(0);
    OpenWith(h, IDD_CAN_TRIGGER_PAGE, TrgModeContinuous);
    struct Case {
        int button;
        bool startStop, list, kind, pre, timer;
    };
    const Case cases[] = {
        {IDC_TRG_MODE_LONG, false, false, false, false, false}, {IDC_TRG_MODE_COND, true, false, false, false, false},
        {IDC_TRG_MODE_PRE, false, true, true, true, false},     {IDC_TRG_MODE_TIMED, false, true, false, false, true},
        {IDC_TRG_MODE_NONE, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        h.Click(c.button);
        EXPECT_EQ(Shown(h, IDC_TRG_START_SET), c.startStop);
        EXPECT_EQ(Shown(h, IDC_TRG_LIST), c.list);
        EXPECT_EQ(Shown(h, IDC_TRG_ADD), c.list);
        EXPECT_EQ(Shown(h, IDC_TRG_KIND), c.kind);
        EXPECT_EQ(Shown(h, IDC_TRG_PRE), c.pre);
        EXPECT_EQ(Shown(h, IDC_TRG_PERIOD), c.timer);
    }
    h.Click(IDC_TRG_MODE_PRE);
    EXPECT_FALSE(Shown(h, IDC_TRG_CHANNEL));
    // The page's own channel combo shows for error frames, as these are added without the ID
    // dialog. A key trigger has no channel and hides it again.
    h.Choose(IDC_TRG_KIND, CondErrorFrame);
    EXPECT_TRUE(Shown(h, IDC_TRG_CHANNEL));
    h.Choose(IDC_TRG_KIND, CondKey);
    EXPECT_FALSE(Shown(h, IDC_TRG_CHANNEL));

    h.Click(IDC_TRG_MODE_TIMED);
    // The custom data edit appears only while its radio button is chosen; choosing the last data
    // hides it and is stored as 1.
    h.Click(IDC_TRG_NODATA_CUSTOM);
    EXPECT_TRUE(Shown(h, IDC_TRG_CUSTOM));
    h.Click(IDC_TRG_NODATA_LAST);
    EXPECT_FALSE(Shown(h, IDC_TRG_CUSTOM));
    EXPECT_TRUE(h.Text(IDC_TRG_PROMPT).contains("256"));
    h.Save();
    EXPECT_EQ(h.Cfg().GetTrgMode(), TrgModeTimerList);
    EXPECT_EQ(h.Cfg().GetTmNDA(), 1);
}

TEST(CanTrigger, UnknownModeChecksNothingAndSavesBack) {
    testkit::PageHarness h(0);
    auto& page = OpenWith(h, IDD_CAN_TRIGGER_PAGE, TrgModeTriggerList);
    EXPECT_TRUE(Shown(h, IDC_TRG_LIST));
    // Changes the mode behind the open page and loads again, so the groups of the earlier mode are
    // there to be kept.
    h.Cfg().SetTrgMode(9);
    h.Load();
    for (int id : {IDC_TRG_MODE_LONG, IDC_TRG_MODE_COND, IDC_TRG_MODE_PRE, IDC_TRG_MODE_TIMED, IDC_TRG_MODE_NONE})
        EXPECT_FALSE(h.Ctrl<QRadioButton>(id)->isChecked()) << id;
    EXPECT_EQ(h.Text(IDC_TRG_PROMPT), "");
    EXPECT_TRUE(Shown(h, IDC_TRG_LIST)) << "the groups stay as they were";
    EXPECT_EQ(page.Mode(), 9);
    // The unknown 9 must come back unchanged: with no button checked, saving may not fall back to
    // one of the known modes.
    h.Save();
    EXPECT_EQ(h.Cfg().GetTrgMode(), 9);
}

TEST(CanTrigger, TriggerListChecksCountAfterTheDialogThenDuplicates) {
    testkit::PageHarness h(0);
    std::vector<CanIdCondition> trg;
    // 127 entries, one short of the limit of 128, so the first add fits and the second does not.
    // The IDs 0 to 126 cannot collide with 0x700 or 0x701.
    for (int i = 0; i < 127; ++i) trg.push_back(Id(i));
    auto& page = OpenWith(h, IDD_CAN_TRIGGER_PAGE, TrgModeTriggerList, trg);
    h.Choose(IDC_TRG_KIND, CondFrameId);
    int runs = 0;
    ConfirmId(h, Id(0x700), &runs);
    h.Click(IDC_TRG_ADD);
    ASSERT_EQ(page.TriggerList().size(), 128u);
    // The new row is selected; rows count from 0 and the first column from 1, so row 127 reads
    // "128".
    EXPECT_EQ(h.Ctrl<CReportList>(IDC_TRG_LIST)->SelectedRow(), 127);
    EXPECT_EQ(h.Ctrl<CReportList>(IDC_TRG_LIST)->Text(127, 0), "128");
    // This ID is not in the list yet, so the refusal can only come from the count.
    ConfirmId(h, Id(0x701), &runs);
    h.Click(IDC_TRG_ADD);
    EXPECT_EQ(runs, 2) << "the dialog runs first";
    EXPECT_EQ(page.TriggerList().size(), 128u);
    ASSERT_EQ(h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(351)});
    EXPECT_EQ(h.boxes.shown[0].caption, LoadLangString(301));
}

// One stored condition of each kind is offered again: key, error frame on channel 0, digital input
// 1. Each attempt must give the duplicate message and leave the list at three rows.
TEST(CanTrigger, TriggerListRefusesTheSameCondition) {
    testkit::PageHarness h(0);
    const std::vector<CanIdCondition> trg = {Cond(CondKey), Cond(CondErrorFrame, 0), Cond(CondDigitalInput, 1, 0)};
    auto& page = OpenWith(h, IDD_CAN_TRIGGER_PAGE, TrgModeTriggerList, trg);
    h.Choose(IDC_TRG_KIND, CondKey);
    h.Click(IDC_TRG_ADD);
    h.Choose(IDC_TRG_KIND, CondErrorFrame);
    h.Choose(IDC_TRG_CHANNEL, 0);
    h.Click(IDC_TRG_ADD);
    h.Choose(IDC_TRG_KIND, CondDigitalInput);
    // Only the input is chosen; the edge stays at the rising default of a new condition, which
    // makes it equal to the stored one.
    h.modal.hook = [](QDialog& d) {
        testkit::ChooseIn(&d, IDC_TDI_CHANNEL, 1);
        testkit::ClickIn(&d, IDOK);
        return d.result();
    };
    h.Click(IDC_TRG_ADD);
    EXPECT_EQ(h.boxes.Texts(), std::vector<std::wstring>(3, LoadLangString(350)));
    EXPECT_EQ(page.TriggerList().size(), 3u);

    h.Choose(IDC_TRG_KIND, CondErrorFrame);
    // The same kind on another channel is a different condition and is accepted. Its channel is
    // found in Op.
    h.Choose(IDC_TRG_CHANNEL, 1);
    h.Click(IDC_TRG_ADD);
    ASSERT_EQ(page.TriggerList().size(), 4u);
    EXPECT_EQ(page.TriggerList()[3].Op, 1);
    auto* list = h.Ctrl<CReportList>(IDC_TRG_LIST);
    EXPECT_EQ(list->Text(3, 1), "CAN1");
    EXPECT_EQ(list->Text(2, 1), "DI1");
}

TEST(CanTrigger, ModifyOnlyOnIdRows) {
    testkit::PageHarness h(0);
    auto& page = OpenWith(h, IDD_CAN_TRIGGER_PAGE, TrgModeTriggerList, {Id(0x10), Cond(CondKey), Id(0x20)});
    auto* list = h.Ctrl<CReportList>(IDC_TRG_LIST);
    // The key row has nothing to edit in the ID dialog, so Modify is disabled there and enabled
    // again on an ID row.
    list->SelectRow(1);
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_TRG_MODIFY)->isEnabled());
    list->SelectRow(0);
    ASSERT_TRUE(h.Ctrl<QWidget>(IDC_TRG_MODIFY)->isEnabled());
    // 0x20 already stands in the third row, so the change is refused and the first row keeps 0x10.
    // The following 0x30 is free and replaces it in place.
    ConfirmId(h, Id(0x20));
    h.Click(IDC_TRG_MODIFY);
    EXPECT_EQ(h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(350)});
    EXPECT_EQ(page.TriggerList()[0].IdS, 0x10);
    ConfirmId(h, Id(0x30));
    h.Click(IDC_TRG_MODIFY);
    EXPECT_EQ(page.TriggerList()[0].IdS, 0x30);
    h.Save();
    std::vector<CanIdCondition> saved;
    h.Cfg().GetTrgList(saved);
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].IdS, 0x30);
}

// Message 352 stands for overlapping IDs, 353 for too many, and 0 for an accepted condition.
// Overlap counts only within the same channel and frame format, while the limit of 256 adds up
// both formats.
TEST(CanTrigger, TimerListOverlapAndCount) {
    struct Case {
        const char* name;
        std::vector<CanIdCondition> list;
        CanIdCondition added;
        UINT refused;
    };
    // 0 to 254 are 255 IDs, and the extended one makes 256. Adding 0x301 would be the 257th. The
    // case before it starts with the 255 alone and may still add one.
    std::vector<CanIdCondition> full = {Range(0, 254), Id(0x300, 0, 1)};
    const Case cases[] = {
        {"range over a single", {Id(0x150)}, Range(0x100, 0x1FF), 352},
        {"single in a range", {Range(0x100, 0x1FF)}, Id(0x150), 352},
        {"ranges sharing IDs", {Range(0x180, 0x200)}, Range(0x100, 0x300), 352},
        {"other channel", {Id(0x150)}, Id(0x150, 1), 0},
        {"other format", {Id(0x150)}, Id(0x150, 0, 1), 0},
        {"256th ID", {Range(0, 254)}, Id(0x300), 0},
        {"257th ID, both formats count", full, Id(0x301), 353},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case, so the list and the recorded message boxes start afresh.
        testkit::PageHarness h(0);
        auto& page = OpenWith(h, IDD_CAN_TRIGGER_PAGE, TrgModeTimerList, {}, c.list);
        ConfirmId(h, c.added);
        h.Click(IDC_TRG_ADD);
        if (c.refused) {
            EXPECT_EQ(h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(c.refused)});
            EXPECT_EQ(page.TimerList().size(), c.list.size());
        } else {
            EXPECT_TRUE(h.boxes.shown.empty());
            EXPECT_EQ(page.TimerList().size(), c.list.size() + 1);
        }
    }
}

TEST(CanTrigger, TimerModifySkipsItsOwnRow) {
    testkit::PageHarness h(0);
    auto& page = OpenWith(h, IDD_CAN_TRIGGER_PAGE, TrgModeTimerList, {}, {Range(0x100, 0x1FF), Id(0x300)});
    h.Ctrl<CReportList>(IDC_TRG_LIST)->SelectRow(0);
    // 0x100 to 0x180 lies inside the row's own old range of 0x100 to 0x1FF. Comparing the row with
    // itself would refuse every such narrowing.
    ConfirmId(h, Range(0x100, 0x180));
    h.Click(IDC_TRG_MODIFY);
    EXPECT_TRUE(h.boxes.shown.empty());
    EXPECT_EQ(page.TimerList()[0].IdL, 0x180);
    h.Ctrl<CReportList>(IDC_TRG_LIST)->SelectRow(0);
    // The upper end belongs to the range, so 0x100 to 0x300 meets the single 0x300 of the other
    // row in just that one ID.
    ConfirmId(h, Range(0x100, 0x300));
    h.Click(IDC_TRG_MODIFY);
    EXPECT_EQ(h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(352)});
}

TEST(CanTrigger, MiniDevicesHold64TimerIdsPerChannel) {
    for (int type : {1, 5}) {
        SCOPED_TRACE(type);
        testkit::PageHarness h(type);
        std::vector<CanIdCondition> timer;
        // Channel 0 is filled with the IDs 0 to 63, so 0x100 would be the 65th.
        for (int i = 0; i < 64; ++i) timer.push_back(Id(i));
        auto& page = OpenWith(h, IDD_CAN_TRIGGER_KB0_PAGE, TrgModeTimerList, {}, timer);
        EXPECT_TRUE(h.Text(IDC_TRG_PROMPT).contains("64"));
        ConfirmId(h, Id(0x100));
        h.Click(IDC_TRG_ADD);
        EXPECT_EQ(h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(353)});
        h.Click(IDC_TRG_CLEAR);
        // One row, but it counts as 64 IDs and fills the channel again. The next add brings the
        // second message, which shows that IDs are counted and not rows.
        ConfirmId(h, Range(0, 63));
        h.Click(IDC_TRG_ADD);
        EXPECT_EQ(page.TimerList().size(), 1u);
        ConfirmId(h, Id(0x100));
        h.Click(IDC_TRG_ADD);
        EXPECT_EQ(h.boxes.shown.size(), 2u);
    }
}

TEST(CanTrigger, EditsKeepTheirRanges) {
    testkit::PageHarness h(0);
    // The edit works in units of 10 ms: 1005 is shown as 100, and saving gives 100 * 10 = 1000, so
    // the last digit is lost.
    h.Cfg().SetPostVal(1005);
    h.Cfg().SetTmNDA(2);
    OpenWith(h, IDD_CAN_TRIGGER_PAGE, TrgModeTriggerList);
    EXPECT_EQ(h.Text(IDC_TRG_POST), "100");
    EXPECT_EQ(h.Text(IDC_TRG_POST_UNIT), "*10 = 1000 ms");

    // The upper limit holds while typing, 600 becoming 512 at once. The minimum is checked next,
    // with a 0 that turns into 1.
    testkit::TypeInto(&h.Page(), IDC_TRG_FSIZE, "600", false);
    EXPECT_EQ(h.Text(IDC_TRG_FSIZE), "512");
    h.Type(IDC_TRG_FSIZE, "0");
    EXPECT_EQ(h.Text(IDC_TRG_FSIZE), "1");
    h.Ctrl<QLineEdit>(IDC_TRG_PRE)->setText("5");  // saving clamps too

    auto* custom = h.Ctrl<CMaskEdit>(IDC_TRG_CUSTOM);
    custom->clear();
    custom->setFocus();
    // Only four digits are typed; the places left empty are saved as zeros, giving the full 14
    // digits.
    QTest::keyClicks(custom, "1122");
    h.Save();
    EXPECT_EQ(h.Cfg().GetPostVal(), 1000);
    EXPECT_EQ(h.Cfg().GetFSize(), 1);
    EXPECT_EQ(h.Cfg().GetPreVal(), 10);
    EXPECT_EQ(h.Cfg().GetTmNDAUD(), L"11220000000000");
}

TEST(CanTriggerKB0, DiffersWhereTheMiniDevicesDo) {
    testkit::PageHarness h(1);
    auto& page = OpenWith(h, IDD_CAN_TRIGGER_KB0_PAGE, TrgModeTriggerList);
    EXPECT_EQ(KindTexts(h).join(','), "0,1,3") << "no key trigger";
    EXPECT_EQ(page.GetDlgItem(IDC_TRG_FDURATION), nullptr);
    EXPECT_EQ(h.Ctrl<QComboBox>(IDC_TRG_CHANNEL)->currentIndex(), 0);

    // Letters are not taken at all, so the edit stays empty; leaving it empty then puts in the
    // minimum of 1.
    testkit::TypeInto(&h.Page(), IDC_TRG_FSIZE, "abc", false);
    EXPECT_EQ(h.Text(IDC_TRG_FSIZE), "") << "digits only";
    testkit::LeaveEdit(h.Ctrl<QLineEdit>(IDC_TRG_FSIZE));
    EXPECT_EQ(h.Text(IDC_TRG_FSIZE), "1");

    // ID conditions carry no data on the mini devices.
    h.Choose(IDC_TRG_KIND, CondFrameId);
    // Type and end ID are left alone, so the condition keeps the dialog's defaults. The checks
    // below need the length still at 8 and both data values at 0 although the length field is
    // disabled.
    h.modal.hook = [](QDialog& d) {
        EXPECT_FALSE(testkit::CtrlIn<QWidget>(&d, IDC_TID_LENGTH)->isEnabled());
        testkit::TypeInto(&d, IDC_TID_START, "123");
        testkit::ClickIn(&d, IDOK);
        return d.result();
    };
    h.Click(IDC_TRG_ADD);
    ASSERT_EQ(page.TriggerList().size(), 1u);
    EXPECT_EQ(page.TriggerList()[0].DataLen, 8);
    EXPECT_EQ(page.TriggerList()[0].DataFilter, 0u);
    EXPECT_EQ(page.TriggerList()[0].DataMask, 0u);
}

TEST(CanTrigger, ModesLookRightInBothLanguages) {
    testkit::PageHarness h(0);
    OpenWith(h, IDD_CAN_TRIGGER_PAGE, TrgModeTriggerList,
             {Id(0x123, 1, 1), Range(0x100, 0x1FF), Cond(CondErrorFrame, 1), Cond(CondKey), Cond(CondDigitalInput, 1, 1)},
             {Id(0x10), Range(0x20, 0x2F, 1)});
    // Error frames are the kind that shows the channel combo, so the layout checks of the
    // pre-trigger mode include it.
    h.Choose(IDC_TRG_KIND, CondErrorFrame);
    for (auto [lang, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
        h.SetLanguage(lang);
        // The order matters: the last pass leaves the page in English and in the pre-trigger mode,
        // and the check after the loops reads the trigger list in that state.
        for (auto [button, name] : {std::pair{IDC_TRG_MODE_COND, "page13_mode1_"}, std::pair{IDC_TRG_MODE_TIMED, "page13_mode3_"},
                                    std::pair{IDC_TRG_MODE_PRE, "page13_mode2_"}}) {
            h.Click(button);
            // Lets pending layout events run first, so the checks measure the final positions and
            // sizes.
            QCoreApplication::processEvents();
            EXPECT_EQ(testkit::ClippedTexts(&h.Page()), std::vector<std::string>{}) << name << tag;
            EXPECT_EQ(testkit::OverlappingControls(&h.Page()), std::vector<std::string>{}) << name << tag;
            testkit::ShotIfAsked(&h.Page(), std::string(name) + tag);
        }
    }
    EXPECT_EQ(h.Ctrl<CReportList>(IDC_TRG_LIST)->Text(3, 2), "Key trigger");
}

// Counts the duration setter; answers nothing else.
class DurationCounter : public IDeviceCfg {
public:
    int SetFDuration(WORD) override {
        ++calls;
        return 1;
    }
    // Static because the device manager creates the objects through the factory and the test holds
    // none of them. It has to be reset before each use.
    static inline int calls = 0;
};

TEST(CanTriggerKB0, NeverWritesTheFileDuration) {
    testkit::PageHarness h(1);
    // Replaces the factory for this device class; Init and SetCurrent follow so that the current
    // configuration is made by the new one.
    RegisterDeviceCfgFactory(DeviceCfgClass::DTUMini, [](int) -> std::unique_ptr<IDeviceCfg> { return std::make_unique<DurationCounter>(); });
    CDeviceCfgMgr::GetInstance()->Init();
    CDeviceCfgMgr::GetInstance()->SetCurrent(1);
    DurationCounter::calls = 0;
    h.Open(IDD_CAN_TRIGGER_KB0_PAGE);
    h.Save();
    EXPECT_EQ(DurationCounter::calls, 0);
    // The control for the result above: the classic page on the same device must reach the counter
    // once, otherwise a count of 0 would prove nothing.
    CCanTrigger classic(nullptr);
    classic.LoadConfig();
    classic.SaveConfig();
    EXPECT_EQ(DurationCounter::calls, 1) << "the classic page does write it";
    // Puts the real factories back and builds the configurations again, since the manager is
    // shared and later tests would otherwise get the counter class.
    RegisterDeviceCfgFamilies();
    CDeviceCfgMgr::GetInstance()->Init();
}

}  // namespace
