// The trigger editor of the CAN FD network loggers: list page, item dialog,
// event and action pages, signal condition dialog.
#include "app/shell/settings/GenGlobal.h"
#include "app/shell/frame/ShellDialogs.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/ReportList.h"
#include "app/kit/TabHost.h"
#include "app/kit/TypeHost.h"
#include "app/pages/trigger/DetectConfigIds.h"
#include "app/pages/trigger/DialogCANFDTimeoutDetectItem.h"
#include "app/pages/filter/DialogCANFDTiggerRuleIds.h"
#include "app/pages/logic/FdSendRules.h"
#include "app/pages/trigger/CANFDTrigger.h"
#include "app/pages/trigger/CANFDTriggerIds.h"
#include "app/pages/trigger/DialogCANFDTriggerEventDBCSignal.h"
#include "app/pages/trigger/DialogCANFDTriggerItem.h"
#include "app/pages/trigger/TriggerTypePages.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>

namespace {

// Tests that construct a dialog or the CAN message page directly pass 4 by hand, so that number
// has to stay in step with this model. ListLimitsAndOrder checks that the page reports the same 4.
constexpr int kModel = 15;  // four CAN channels

// The text is fetched on each call, so an expectation that depends on the language has to be
// evaluated after SetLanguage, as at the end of RowsAndEnableBox.
std::wstring S(UINT id) { return LoadLangString(id); }

CANFDTriggerActionCfg Action(int type) {
    CANFDTriggerActionCfg a;
    a.Type = type;
    return a;
}

// NewEditorTrigger brings no action of its own, so Actions[k] has the type actionTypes[k] and an
// empty list gives a trigger without actions. The event is the key (type 3); tests for another
// event overwrite Event.Type afterwards.
CANFDTriggerCfg KeyTrigger(std::vector<int> actionTypes) {
    CANFDTriggerCfg t = NewEditorTrigger();
    for (int type : actionTypes) t.Actions.push_back(Action(type));
    return t;
}

// Puts triggers into the configuration and loads the page again.
CCANFDTrigger& OpenWith(testkit::PageHarness& h, const std::vector<CANFDTriggerCfg>& triggers) {
    // The page takes its rows from the configuration when it opens, so the triggers have to be in
    // place first. Tests look the list control up after this call.
    h.Cfg().SetTrigger(triggers);
    auto& page = h.OpenAs<CCANFDTrigger>(kCanFdTriggerPageId);
    return page;
}

std::vector<CANFDTriggerCfg> SavedTriggers(testkit::PageHarness& h) {
    // Save moves the page's state into the configuration. Without it GetTrigger would return what
    // OpenWith put in, and an edit made on the page would go unnoticed.
    h.Save();
    std::vector<CANFDTriggerCfg> out;
    h.Cfg().GetTrigger(out);
    return out;
}

CReportList* PageList(testkit::PageHarness& h) { return h.Ctrl<CReportList>(IDC_FD_TRG_LIST); }

TEST(CANFDTriggerPage, OfferedOnTheNetworkLoggersOnly) {
    // The comparison is exact: 18 lies inside the span of ids but is not offered. kModel has to be
    // one of these ids, as the page tests open this page on it.
    EXPECT_EQ(testkit::ModelsOfPage(kCanFdTriggerPageId), (std::vector<int>{15, 16, 17, 19, 20, 21}));
}

TEST(CANFDTriggerPage, RowsAndEnableBox) {
    testkit::PageHarness h(kModel);
    CANFDTriggerCfg single = KeyTrigger({});
    // The second trigger covers two cases at once: Repeat 0 gives the single-shot text, and its
    // empty action list leaves just the prefix in the last column.
    single.Repeat = 0;
    OpenWith(h, {KeyTrigger({1, 3}), single});
    CReportList* list = PageList(h);
    ASSERT_EQ(list->RowCount(), 2);
    EXPECT_EQ(list->Text(0, 0), "1");
    EXPECT_EQ(list->Text(0, 1).toStdWString(), L"重复触发");
    EXPECT_EQ(list->Text(0, 2).toStdWString(), L"事件:按键触发");
    // Row numbers count from 1, but action numbers count from 0. Each action ends in "; ", the
    // last one too, so the trailing blank belongs to the expected text.
    EXPECT_EQ(list->Text(0, 3).toStdWString(), L"动作:[0] DO输出; [1] 蜂鸣器控制; ");
    EXPECT_EQ(list->Text(1, 1).toStdWString(), L"单次触发");
    EXPECT_EQ(list->Text(1, 3).toStdWString(), L"动作:");
    EXPECT_TRUE(list->IsChecked(0));

    // Unchecking a box stores Enable 0 without a dialog.
    list->SetChecked(0, false);
    EXPECT_TRUE(h.modal.runs.empty());
    const auto saved = SavedTriggers(h);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].Enable, 0);
    EXPECT_EQ(saved[1].Enable, 1);

    // Names follow the language.
    h.SetLanguage(testkit::UiLanguage::English);
    // The page is not opened again: the same list pointer is read after the switch, so the rows
    // have to be rewritten in place.
    EXPECT_EQ(list->Text(0, 3).toStdWString(), L"Action:[0] " + S(1114) + L"; [1] " + S(1118) + L"; ");
}

TEST(CANFDTriggerPage, ListLimitsAndOrder) {
    testkit::PageHarness h(kModel);
    std::vector<CANFDTriggerCfg> full(32, KeyTrigger({1}));
    OpenWith(h, full);
    // 32 triggers fill the list. A further add is answered by a message box before a dialog is
    // made, hence the check that no modal run took place.
    h.Click(IDC_LIST_ADD);
    EXPECT_TRUE(h.modal.runs.empty());
    ASSERT_EQ(h.boxes.shown.size(), 1u);
    EXPECT_EQ(h.boxes.shown[0].text, S(769));
    EXPECT_EQ(h.boxes.shown[0].caption, S(1285));

    // With 31 the dialog opens; its trigger is appended.
    full.pop_back();
    OpenWith(h, full);
    h.modal.hook = [&](QDialog& d) {
        // The reference form of dynamic_cast throws when some other dialog comes up, so a wrong
        // dialog fails the test instead of being edited.
        auto& item = dynamic_cast<CDialogCANFDTriggerItem&>(d);
        // A new trigger already has one action tab of type 1, so host 0 exists without pressing
        // the add button. Choosing 3 makes the appended trigger differ from the 31 of type 1.
        testkit::ChooseIn(item.ActionHost(0), IDC_ACT_TYPE, 3);
        testkit::ClickIn(&d, IDC_TRG_OK);
        // The click makes the dialog collect its trigger, and the returned code reports the
        // matching outcome. The cancel test pairs its click with IDCANCEL in the same way.
        return IDOK;
    };
    h.Click(IDC_LIST_ADD);
    ASSERT_EQ(h.modal.runs.size(), 1u);
    auto& page = dynamic_cast<CCANFDTrigger&>(h.Page());
    ASSERT_EQ(page.Triggers().size(), 32u);
    EXPECT_EQ(page.Triggers().back().Actions.at(0).Type, 3);
    EXPECT_EQ(page.ChannelCount(), 4);

    // Up on the first and down on the last change nothing; delete of the last selects the new last.
    std::vector<CANFDTriggerCfg> three = {KeyTrigger({1}), KeyTrigger({3}), KeyTrigger({4})};
    OpenWith(h, three);
    CReportList* list = PageList(h);
    list->SelectRow(0);
    h.Click(IDC_LIST_UP);
    list->SelectRow(2);
    h.Click(IDC_LIST_DOWN);
    // The three triggers differ in their action type; with equal ones a wrong swap would pass
    // unseen.
    EXPECT_EQ(dynamic_cast<CCANFDTrigger&>(h.Page()).Triggers(), three);
    // The move down that had no effect leaves row 2 selected, so this removes the third trigger.
    // Two rows remain and the selection goes to row 1.
    h.Click(IDC_LIST_DELETE);
    EXPECT_EQ(list->RowCount(), 2);
    EXPECT_EQ(list->SelectedRow(), 1);
}

TEST(CANFDTriggerPage, ColumnsRefuseNarrowing) {
    testkit::PageHarness h(kModel);
    OpenWith(h, {});
    QHeaderView* header = PageList(h)->header();
    const int floors[] = {36, 72, 135, 180};
    for (int c = 0; c < 4; ++c) {
        // A width of 10 is below all four floors, so the section springs back to its own, column 2
        // to 135 for example. 300 is above them all and is taken as asked, which shows that
        // widening stays free.
        header->resizeSection(c, 10);
        EXPECT_EQ(header->sectionSize(c), floors[c]) << c;
        header->resizeSection(c, 300);
        EXPECT_EQ(header->sectionSize(c), 300) << c;
    }
}

TEST(CANFDTriggerPage, CancelledDialogLeavesTheTrigger) {
    testkit::PageHarness h(kModel);
    const std::vector<CANFDTriggerCfg> one = {KeyTrigger({1})};
    OpenWith(h, one);
    h.modal.hook = [](QDialog& d) {
        // The box is unticked before the cancel on purpose: if the dialog wrote into the page's
        // trigger directly, the saved copy would have Enable 0 and differ from the input.
        testkit::TickIn(&d, IDC_TRG_ENABLE, false);
        testkit::ClickIn(&d, IDC_TRG_CANCEL);
        return IDCANCEL;
    };
    PageList(h)->SelectRow(0);
    h.Click(IDC_LIST_MODIFY);
    EXPECT_EQ(h.modal.runs.size(), 1u);
    EXPECT_EQ(SavedTriggers(h), one);
}

// Item dialog -----------------------------------------------------------------------------------

TEST(CANFDTriggerItem, NewTriggerStartsAtTheKey) {
    testkit::PageHarness h(kModel);
    CDialogCANFDTriggerItem dlg(4);
    // Outside a modal run the test has to build the dialog itself. Ctrl, EventHost and ActionHost
    // are used after this call, unlike the small type pages, whose controls are there after
    // construction.
    dlg.EnsureBuilt();
    EXPECT_TRUE(dlg.Ctrl<QCheckBox>(IDC_TRG_ENABLE)->isChecked());
    EXPECT_EQ(dlg.Ctrl<QComboBox>(IDC_TRG_REPEAT)->currentText().toStdWString(), L"重复触发");
    EXPECT_EQ(dlg.EventHost()->SelectedType(), 3);
    EXPECT_EQ(dlg.EventHost()->Types()->CurrentPage(), nullptr);  // no page for the key
    ASSERT_EQ(dlg.ActionTabCount(), 1);
    EXPECT_EQ(dlg.ActionHost(0)->SelectedType(), 1);
    // The tab control holds one tab more than there are actions: 1 + 1 = 2 here, and 8 + 1 = 9 in
    // EightActionsAreTheMost.
    EXPECT_EQ(dlg.Ctrl<CTabHost>(IDC_TRG_TABS)->count(), 2);

    // Unticked and OK: Enable 0; the untouched DO tab is one DO action.
    dlg.Ctrl<QCheckBox>(IDC_TRG_ENABLE)->click();
    testkit::ClickIn(&dlg, IDC_TRG_OK);
    EXPECT_EQ(dlg.Trigger().Enable, 0);
    EXPECT_EQ(dlg.Trigger().Event.Type, 3);
    ASSERT_EQ(dlg.Trigger().Actions.size(), 1u);
    EXPECT_EQ(dlg.Trigger().Actions[0].Type, 1);
}

TEST(CANFDTriggerItem, EightActionsAreTheMost) {
    testkit::PageHarness h(kModel);
    // Type 1 occurs twice, so a trigger may repeat an action type. Hosts are numbered from 0 in
    // action order, which puts type 7 at host 6.
    CDialogCANFDTriggerItem dlg(4, KeyTrigger({1, 2, 3, 4, 5, 6, 7, 1}));
    dlg.EnsureBuilt();
    EXPECT_EQ(dlg.Ctrl<CTabHost>(IDC_TRG_TABS)->count(), 9);
    EXPECT_EQ(dlg.ActionHost(6)->SelectedType(), 7);
    testkit::ClickIn(&dlg, IDC_TRG_ADD_ACTION);
    EXPECT_EQ(dlg.Ctrl<CTabHost>(IDC_TRG_TABS)->count(), 9);
    ASSERT_EQ(h.boxes.shown.size(), 1u);
    // The action limit has its own message, different from string 769, which the lists show when
    // they are full.
    EXPECT_EQ(h.boxes.shown[0].text, S(1095));
}

TEST(CANFDTriggerItem, EventPagesKeepTheirContentsAcrossTypeSwitches) {
    testkit::PageHarness h(kModel);
    CANFDTriggerCfg t = KeyTrigger({1});
    t.Event.Type = 9;
    // 5000 is chosen because a timer page that was never loaded shows 10000 (see SmallPages), so
    // the value proves that the record reached the page.
    t.Event.Timing = 5000;
    CDialogCANFDTriggerItem dlg(4, t);
    dlg.EnsureBuilt();
    CDialogCANFDTriggerEvent* host = dlg.EventHost();
    EXPECT_EQ(testkit::TextIn(host->FindPage(9), IDC_TIMER), "5000");
    // Other pages were not loaded: their first contents.
    testkit::ChooseIn(host, IDC_EVT_TYPE, 5);
    EXPECT_EQ(host->Types()->CurrentPage(), host->FindPage(5));
    EXPECT_EQ(testkit::TextIn(host->FindPage(5), IDC_SD_MODE).toStdWString(), S(1132));
    EXPECT_EQ(testkit::TextIn(host, IDC_EVT_DESC).toStdWString(), S(1107));
    testkit::ChooseIn(host, IDC_EVT_TYPE, 9);
    // The page was set aside during the switch and not made anew, as a new one would show 10000. A
    // user can therefore look at other event types without losing what was entered.
    EXPECT_EQ(testkit::TextIn(host->FindPage(9), IDC_TIMER), "5000");
}

TEST(CANFDTriggerItem, ActionTabsLoadEveryPageAndSaveTheSelectedType) {
    testkit::PageHarness h(kModel);
    CANFDTriggerCfg t = KeyTrigger({});
    CANFDTriggerActionCfg a = Action(3);
    // The record has separate members for each action type, so values for types 1, 3, 4 and 7 can
    // be set together. Unlike the event side, loading hands the record to the pages of types that
    // are not selected too.
    a.Mode = 1;
    a.Record = 1;
    a.VinGet = 1;
    a.DO = 1;
    a.Value = 1;
    t.Actions = {a};
    CDialogCANFDTriggerItem dlg(4, t);
    dlg.EnsureBuilt();
    CDialogCANFDTriggerAction* host = dlg.ActionHost(0);
    EXPECT_EQ(testkit::TextIn(host->FindPage(3), IDC_BUZZER_MODE).toStdWString(), S(1137));
    EXPECT_EQ(testkit::TextIn(host->FindPage(4), IDC_RECORD_MODE).toStdWString(), S(1139));
    EXPECT_EQ(testkit::TextIn(host->FindPage(7), IDC_VIN_MODE).toStdWString(), S(160));
    EXPECT_EQ(testkit::TextIn(host->FindPage(1), IDC_DO_CHANNEL), "1");
    // Type 5 has no page: only the type changes.
    testkit::ChooseIn(host, IDC_ACT_TYPE, 5);
    testkit::ClickIn(&dlg, IDC_TRG_OK);
    ASSERT_EQ(dlg.Trigger().Actions.size(), 1u);
    CANFDTriggerActionCfg expected = a;
    // The whole record is compared. Mode, Record, VinGet, DO and Value keep their 1 although the
    // chosen type has no page, so saving must change the loaded record and not start from an empty
    // one.
    expected.Type = 5;
    EXPECT_EQ(dlg.Trigger().Actions[0], expected);
}

TEST(CANFDTriggerItem, EveryEventAndActionThroughTheDocument) {
    testkit::PageHarness h(kModel);
    // One trigger per event type with a page, each with its fields set through the dialog's pages.
    CANFDTriggerCfg gps = KeyTrigger({1, 2, 3, 4, 5, 6, 7});
    gps.Event.Type = 4;
    // Coordinates are stored as millionths of a degree with the sign in the top bit: -12.5 becomes
    // 12500000 | 0x80000000. A negative latitude and a positive longitude cover both signs.
    gps.Event.Latitude = EncodeGpsDegrees(-12.5, kGpsLatitudeLimit);
    gps.Event.Longitude = EncodeGpsDegrees(120.123456, kGpsLongitudeLimit);
    gps.Event.Radius = 800;
    gps.Event.DwellTime = 30;
    gps.Event.IsIn = 1;
    // The actions were made with types 1 to 7 in order, so Actions[k] has type k + 1. Indexes 4
    // and 5 get no values because types 5 and 6 have no page.
    gps.Actions[0].DO = 1;
    gps.Actions[0].Value = 1;
    CANFDSendMsg m = NewSendMsg();
    m.Chn = 2;
    m.MsgID = 0x123;
    m.MsgFlag = kFdMsgFd | kFdMsgBrs | kFdMsgExt;
    m.DataLen = 12;
    // This is the last of the 12 bytes, so a message cut short in the dialog or in the document
    // would show up as a difference.
    m.Data[11] = 0xAB;
    gps.Actions[1].Msgs = {m};
    gps.Actions[2].Mode = 1;
    gps.Actions[3].Record = 1;
    gps.Actions[6].VinGet = 1;

    CANFDTriggerCfg di = KeyTrigger({3});
    di.Event.Type = 1;
    di.Event.DI = 1;
    di.Event.Mode = 2;
    CANFDTriggerCfg can = KeyTrigger({4});
    can.Event.Type = 2;
    // This has to be 1 for the unchanged comparison below, as the CAN message page saves 1
    // whatever was loaded.
    can.Event.Rules.Whitelist = 1;
    can.Event.Rules.IsAnd = 1;
    can.Event.Rules.Rules.resize(1);
    CANFDTriggerCfg sd = KeyTrigger({5});
    sd.Event.Type = 5;
    sd.Event.Insert = 1;
    CANFDTriggerCfg periodic = KeyTrigger({6});
    periodic.Event.Type = 7;
    // The order is channel, id, flags, period; PeriodMsgRowTexts shows the same fields in
    // ListRowsAndLimits.
    periodic.Event.Msgs = {{1, 0x123, kFdMsgFd | kFdMsgExt, 100}};
    CANFDTriggerCfg dbcTrigger = KeyTrigger({1});
    dbcTrigger.Event.Type = 8;
    CANFDSignalCondition cond;
    cond.Chn = 1;
    cond.MsgID = 0x200;
    cond.SignalName = "EngineSpeed";
    // Type 1 is a range, so MinValue and MaxValue count here. With type 0 the Value list would be
    // used instead.
    cond.Type = 1;
    cond.MinValue = 10;
    cond.MaxValue = 20;
    dbcTrigger.Event.Signals = {cond};
    CANFDTriggerCfg timer = KeyTrigger({2});
    timer.Event.Type = 9;
    timer.Event.Timing = 86400000;
    CANFDTriggerCfg vin = KeyTrigger({7});
    // Event types 10 and 6 have no type page, so the dialog has to carry them through by the type
    // alone.
    vin.Event.Type = 10;
    CANFDTriggerCfg full = KeyTrigger({6});
    full.Event.Type = 6;
    // The order matters: the checks below pick entries by position, 0 for GPS, 4 for the periodic
    // frames, 5 for the signals and 6 for the timer. A new trigger belongs at the end.
    const std::vector<CANFDTriggerCfg> all = {gps, di, can, sd, periodic, dbcTrigger, timer, vin, full};

    // Each goes through the dialog unchanged (OK without an edit).
    std::vector<CANFDTriggerCfg> edited;
    for (const CANFDTriggerCfg& t : all) {
        CDialogCANFDTriggerItem dlg(4, t);
        dlg.EnsureBuilt();
        testkit::ClickIn(&dlg, IDC_TRG_OK);
        edited.push_back(dlg.Trigger());
    }
    ASSERT_EQ(edited.size(), all.size());
    // This compares whole triggers, so it includes the dwell time of 30, which passes the dialog
    // and is dropped later by the document.
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(edited[i], all[i]) << i;

    // Through the page and the configuration file: the document keeps each type's
    // fields (read back and written again, it is the same), the dwell time is lost.
    OpenWith(h, edited);
    const std::string doc = h.SavedDocument();
    const std::string path = h.Folder() + "/round.json";
    // The stream is a temporary that is destroyed at the end of this statement. That closes and
    // flushes the file before LoadFromFile opens it; a named stream would have to be closed first.
    std::ofstream(path, std::ios::binary) << doc;
    // Each byte of the path becomes one wide character, which is a correct conversion for an ASCII
    // path.
    ASSERT_TRUE(h.Cfg().LoadFromFile(std::wstring(path.begin(), path.end())));
    EXPECT_EQ(h.WrittenDocument(), doc);
    std::vector<CANFDTriggerCfg> back;
    h.Cfg().GetTrigger(back);
    ASSERT_EQ(back.size(), all.size());
    // The expected event is the input with just the dwell time changed, so any other GPS field
    // lost on the way still fails the comparison.
    CANFDTriggerEventCfg gpsBack = all[0].Event;
    gpsBack.DwellTime = 0;
    EXPECT_EQ(back[0].Event, gpsBack);
    EXPECT_EQ(back[0].Actions[1].Msgs, all[0].Actions[1].Msgs);
    EXPECT_EQ(back[4].Event.Msgs, all[4].Event.Msgs);
    EXPECT_EQ(back[5].Event.Signals, all[5].Event.Signals);
    EXPECT_EQ(back[6].Event.Timing, 86400000u);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(back[i].Event.Type, all[i].Event.Type) << i;
        // The sizes are asserted before the inner loop, since a shorter action list would be
        // indexed past its end.
        ASSERT_EQ(back[i].Actions.size(), all[i].Actions.size()) << i;
        for (size_t k = 0; k < all[i].Actions.size(); ++k) EXPECT_EQ(back[i].Actions[k].Type, all[i].Actions[k].Type);
    }
}

// Event pages ------------------------------------------------------------------------------------

TEST(CANFDTriggerEvents, CanMessagePageStoresAWhiteList) {
    testkit::PageHarness h(kModel);
    CDialogCANFDTriggerEventCANMsg page(4, nullptr);
    EXPECT_FALSE(page.Ctrl<QComboBox>(IDC_RULESET_LISTMODE)->isEnabled());
    CANFDTriggerEventCfg in;
    in.Type = 2;
    // Loaded as 0 and expected back as 1, so the test tells a forced white list from one that was
    // merely copied.
    in.Rules.Whitelist = 0;
    in.Rules.IsAnd = 1;
    in.Rules.Rules.resize(2);
    page.LoadFromRecord(in);
    CANFDTriggerEventCfg out;
    page.SaveToRecord(out);
    EXPECT_EQ(out.Rules.Whitelist, 1);
    EXPECT_EQ(out.Rules.IsAnd, 1);
    EXPECT_EQ(out.Rules.Rules.size(), 2u);
}

// The page offers no logic choice: a loaded event keeps its own, one never
// loaded (a new trigger switched to the CAN message) has every rule to match.
TEST(CANFDTriggerItem, CanMessageEventNeverLoadedHasEveryRuleToMatch) {
    testkit::PageHarness h(kModel);
    // The first dialog gives the same result in both passes, 1 for an event never loaded. The
    // second reopens that trigger with IsAnd set to 0 or 1; the 0 pass shows that the default does
    // not replace a stored choice.
    for (int loaded : {0, 1}) {
        CDialogCANFDTriggerItem dlg(4);
        dlg.EnsureBuilt();
        testkit::ChooseIn(dlg.EventHost(), IDC_EVT_TYPE, 2);
        testkit::ClickIn(&dlg, IDC_TRG_OK);
        EXPECT_EQ(dlg.Trigger().Event.Type, 2);
        EXPECT_EQ(dlg.Trigger().Event.Rules.Whitelist, 1);
        EXPECT_EQ(dlg.Trigger().Event.Rules.IsAnd, 1);

        CANFDTriggerCfg stored = dlg.Trigger();
        stored.Event.Rules.IsAnd = loaded;
        CDialogCANFDTriggerItem again(4, stored);
        again.EnsureBuilt();
        testkit::ClickIn(&again, IDC_TRG_OK);
        EXPECT_EQ(again.Trigger().Event.Rules.IsAnd, loaded);
    }
}

TEST(CANFDTriggerEvents, ListRowsAndLimits) {
    testkit::PageHarness h(kModel);
    EXPECT_EQ(PeriodMsgRowTexts({1, 0x123, kFdMsgFd | kFdMsgExt, 100}),
              (QStringList{"1", QString::fromStdWString(L"CANFD 扩展帧 0x123"), "100 ms"}));
    CANFDSignalCondition range;
    range.Chn = 2;
    range.MsgID = 0x1A;
    range.SignalName = "Speed";
    range.Type = 1;
    range.MinValue = 1.5;
    range.MaxValue = 20;
    range.IsOut = 1;
    // The id is printed in hexadecimal without padding and the limits with three decimals. IsOut 1
    // turns the kind into the text for outside the range.
    EXPECT_EQ(SignalCondRowTexts(range), (QStringList{"2", QString::fromStdWString(L"标准帧 0x1A"), "Speed",
                                                      QString::fromStdWString(L"范围外"),
                                                      "1.500 <= Value <= 20.000"}));
    CANFDSignalCondition listed = range;
    // The copy still carries the limits and IsOut of the range. With type 0 the last column
    // ignores the limits and lists Value, each number followed by a blank.
    listed.Type = 0;
    listed.Value = {1, 3};
    EXPECT_EQ(SignalCondRowTexts(listed).at(4), "1.000 3.000 ");

    // The seventeenth entry is refused before any dialog.
    CDialogCANFDTriggerEventPeriodMsg page(nullptr);
    CANFDTriggerEventCfg ev;
    // 16 entries are the limit of this list, so the next add is turned down. The list of frames to
    // send has the same limit, checked in DoChannelAndMessageList.
    ev.Msgs.assign(16, CANFDMsgTimeoutCfg{0, 1, 0, 100});
    page.LoadFromRecord(ev);
    testkit::ClickIn(&page, IDC_LIST_ADD);
    EXPECT_TRUE(h.modal.runs.empty());
    ASSERT_EQ(h.boxes.shown.size(), 1u);
    EXPECT_EQ(h.boxes.shown[0].text, S(769));

    // Below the limit the time-out item dialog adds an entry, from {0, 0, 0, 1000}.
    ev.Msgs.resize(1);
    // Loading replaces the page's list and does not add to it: the 16 earlier entries give way to
    // this single one, so the new entry ends up at index 1.
    page.LoadFromRecord(ev);
    CANFDMsgTimeoutCfg offered{};
    h.modal.hook = [&](QDialog& d) {
        auto& item = dynamic_cast<CDialogCANFDTimeoutDetectItem&>(d);
        // The entry is read before anything is typed, so it holds what the page offered and not
        // the edited period.
        offered = item.Entry();
        testkit::TypeInto(&d, IDC_TOI_PERIOD, "250");
        testkit::ClickIn(&d, IDOK);
        return IDOK;
    };
    testkit::ClickIn(&page, IDC_LIST_ADD);
    EXPECT_EQ(offered, (CANFDMsgTimeoutCfg{0, 0, 0, 1000}));
    ASSERT_EQ(page.Record().Msgs.size(), 2u);
    EXPECT_EQ(page.Record().Msgs[1].Period, 250u);
}

TEST(CANFDTriggerEvents, GpsPage) {
    testkit::PageHarness h(kModel);
    CDialogCANFDTriggerEventGPS page(nullptr);
    // First contents: "外" checked, fields empty.
    EXPECT_TRUE(page.Ctrl<QRadioButton>(IDC_GPS_OUTSIDE)->isChecked());
    CANFDTriggerEventCfg in;
    // All three values are outside what the page accepts, to show what loading does with each of
    // them.
    in.Radius = 20000;
    in.DwellTime = 700;
    in.IsIn = 2;
    page.LoadFromRecord(in);
    // A loaded value out of range is replaced, not cut to the nearest limit: 20000 becomes 500,
    // although 800 is accepted elsewhere, and a dwell time of 700 becomes 0. Typing 700 below is
    // different and stops at the upper limit, 600.
    EXPECT_EQ(testkit::TextIn(&page, IDC_GPS_RADIUS), "500");
    EXPECT_EQ(testkit::TextIn(&page, IDC_GPS_DWELL), "0");
    EXPECT_FALSE(page.Ctrl<QRadioButton>(IDC_GPS_INSIDE)->isChecked());
    EXPECT_FALSE(page.Ctrl<QRadioButton>(IDC_GPS_OUTSIDE)->isChecked());

    // The latitude is past the pole on purpose. Saving limits it to 90 degrees, stored as 90 *
    // 1000000 = 90000000.
    page.Ctrl<QLineEdit>(IDC_GPS_LATITUDE)->setText("95");
    page.Ctrl<QLineEdit>(IDC_GPS_LONGITUDE)->setText("-45.5");
    testkit::TypeInto(&page, IDC_GPS_DWELL, "700", false);
    EXPECT_EQ(testkit::TextIn(&page, IDC_GPS_DWELL), "600");
    CANFDTriggerEventCfg out;
    page.SaveToRecord(out);
    EXPECT_EQ(out.Latitude, 90000000u);
    EXPECT_EQ(out.Longitude, 45500000u | 0x80000000u);
    EXPECT_EQ(out.DwellTime, 600u);
    EXPECT_EQ(out.Radius, 500u);
    // IsIn was loaded as 2, which checks neither button. Saving then writes 0, the value for
    // outside, and the 2 does not come back.
    EXPECT_EQ(out.IsIn, 0u);
}

// The GPS page's radius names its argument in the saved document; the dwell
// time has no key there and names none.
TEST(CANFDTriggerEvents, GpsRowsNameTheirArgument) {
    testkit::PageHarness h(kModel);
    // The field table is static, so its rows can be read without making a page.
    const auto rows = CDialogCANFDTriggerEventGPS::Fields().Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ctrlId, IDC_GPS_RADIUS);
    // The index counts from 0: 1 gives "Trigger1", the second trigger. That is why t is placed
    // second in the list below.
    const std::string key = recorddesc::IndexedKey(rows[0].key, 1);
    EXPECT_EQ(key, "Trigger/Trigger1/Event/Args/Radius");
    const auto dwell = CDialogCANFDTriggerEventGPS::DwellFields().Rows();
    ASSERT_EQ(dwell.size(), 1u);
    EXPECT_EQ(dwell[0].ctrlId, IDC_GPS_DWELL);
    EXPECT_EQ(dwell[0].key, "");

    CANFDTriggerCfg t = KeyTrigger({5});
    t.Event.Type = 4;
    t.Event.Radius = 800;
    t.Event.DwellTime = 30;
    h.Cfg().SetTrigger({KeyTrigger({5}), t});
    const auto saved = testkit::FlattenDocument(h.WrittenDocument());
    // A missing key gives "(none)" as the compared text, so the failure is readable where at()
    // would throw.
    EXPECT_EQ(saved.count(key) ? saved.at(key) : "(none)", "800");
    for (const auto& entry : saved) EXPECT_EQ(entry.first.find("Dwell"), std::string::npos) << entry.first;
}

TEST(CANFDTriggerEvents, SmallPages) {
    testkit::PageHarness h(kModel);
    CDialogCANFDTriggerEventPowerDelay timer(nullptr);
    EXPECT_EQ(testkit::TextIn(&timer, IDC_TIMER), "10000");
    // 0 is below the timer's range and is raised to its lower limit, 1.
    testkit::TypeInto(&timer, IDC_TIMER, "0");
    EXPECT_EQ(testkit::TextIn(&timer, IDC_TIMER), "1");

    CDialogCANFDTriggerEventDI di(nullptr);
    CANFDTriggerEventCfg ev;
    // Both types are wrong on purpose. Loading takes DI and Mode without regard to the type, and
    // saving stamps the page's own type: out goes from 4 to 1.
    ev.Type = 7;
    ev.DI = 1;
    ev.Mode = 2;
    di.LoadFromRecord(ev);
    CANFDTriggerEventCfg out;
    out.Type = 4;
    di.SaveToRecord(out);
    EXPECT_EQ(out.Type, 1);
    EXPECT_EQ(out.DI, 1);
    EXPECT_EQ(out.Mode, 2);
}

// Signal condition dialog ----------------------------------------------------------------------------

DbcSelectedSignal Selection(bool withDescriptions, int muxKind) {
    DbcSelectedSignal s;
    s.Channel = 2;
    // This id needs more than the 11 bits of a standard frame, so Extended has to be 1 to match
    // it.
    s.MessageId = 0x18FEF100;
    s.Extended = 1;
    s.Signal.startBit = 8;
    s.Signal.minimum = -40;
    s.Signal.maximum = 210;
    s.Signal.muxKind = static_cast<std::uint8_t>(muxKind);
    s.Signal.muxValue = 3;
    std::strcpy(s.Signal.name, "CoolantTemp");
    // The descriptions decide what the dialog offers: with them it starts at the list of values
    // and locks the limits, without them the range is the single choice.
    if (withDescriptions) {
        DbcValDescPair a{1, {}}, b{2, {}}, c{3, {}};
        std::strcpy(a.description, "Low");
        std::strcpy(b.description, "Mid");
        std::strcpy(c.description, "High");
        s.ValueDescs = {a, b, c};
    }
    return s;
}

TEST(CANFDTriggerSignalDialog, NewConditionAndMissingSignal) {
    testkit::PageHarness h(kModel);
    CDialogCANFDTriggerEventDBCSignal fresh;
    fresh.EnsureBuilt();
    EXPECT_EQ(fresh.Ctrl<QPlainTextEdit>(IDC_SIG_INFO)->toPlainText().toStdWString(), S(IDS_SIG_PICK_HINT));
    // The dialog is given no channel count; its four entries follow the harness's model. The combo
    // is disabled because the channel comes with the chosen signal.
    EXPECT_EQ(fresh.Ctrl<QComboBox>(IDC_SIG_CHANNEL)->count(), 4);
    EXPECT_FALSE(fresh.Ctrl<QComboBox>(IDC_SIG_CHANNEL)->isEnabled());

    CANFDSignalCondition missing;
    missing.SignalName = "NotThere";
    missing.Type = 1;
    CDialogCANFDTriggerEventDBCSignal dlg;
    // The condition is handed over before the dialog is built, so that the controls are filled
    // from it.
    dlg.SetCondition(missing);
    dlg.EnsureBuilt();
    EXPECT_EQ(dlg.Ctrl<QPlainTextEdit>(IDC_SIG_INFO)->toPlainText().toStdWString(), S(IDS_SIG_NOT_FOUND));
    EXPECT_EQ(testkit::TextIn(&dlg, IDC_SIG_NAME), "NotThere");
    testkit::ClickIn(&dlg, IDC_SIG_OK);
    // A signal that can't be found does not block OK, and its name stays in the condition, so
    // opening and confirming such an entry does not wipe it.
    EXPECT_EQ(dlg.Condition().SignalName, "NotThere");
}

TEST(CANFDTriggerSignalDialog, ChosenSignalFillsTheCondition) {
    testkit::PageHarness h(kModel);
    CDialogCANFDTriggerEventDBCSignal dlg;
    dlg.EnsureBuilt();
    GetShellDialogs().selectDbcSignal = [](QWidget*, DbcSelectedSignal& out) {
        out = Selection(true, 1);
        return true;
    };
    testkit::ClickIn(&dlg, IDC_SIG_SELECT);
    // The hook belongs to shared shell state and would otherwise stay for later tests. It is reset
    // right after the click, ahead of the ASSERT below that could leave the test early.
    GetShellDialogs().selectDbcSignal = nullptr;
    EXPECT_EQ(testkit::TextIn(&dlg, IDC_SIG_CHANNEL), "CAN2");
    EXPECT_EQ(testkit::TextIn(&dlg, IDC_SIG_FRAME).toStdWString(), S(450));
    EXPECT_EQ(testkit::TextIn(&dlg, IDC_SIG_MULTI).toStdWString(), S(1215));
    EXPECT_FALSE(dlg.Ctrl<QLineEdit>(IDC_SIG_MULTI_VALUE)->isHidden());
    EXPECT_EQ(testkit::TextIn(&dlg, IDC_SIG_MULTI_VALUE), "3");
    EXPECT_EQ(testkit::TextIn(&dlg, IDC_SIG_NAME), "CoolantTemp");
    EXPECT_EQ(testkit::TextIn(&dlg, IDC_SIG_ID), "18FEF100");
    EXPECT_EQ(testkit::TextIn(&dlg, IDC_SIG_MIN), "-40.000000");
    EXPECT_EQ(testkit::TextIn(&dlg, IDC_SIG_MAX), "210.000000");
    EXPECT_EQ(testkit::TextIn(&dlg, IDC_SIG_VALUE_TYPE).toStdWString(), S(1217));
    auto* tree = dlg.Ctrl<QTreeWidget>(IDC_SIG_VALUES);
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "1.000000 - Low");
    EXPECT_FALSE(dlg.Ctrl<QLineEdit>(IDC_SIG_MIN)->isEnabled());

    // OK collects the checked values in tree order.
    tree->topLevelItem(2)->setCheckState(0, Qt::Checked);
    // The third value was checked before the first, so a list kept in click order would be {3, 1}
    // and fail the comparison with {1, 3}.
    tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
    testkit::ClickIn(&dlg, IDC_SIG_OK);
    const CANFDSignalCondition& c = dlg.Condition();
    EXPECT_EQ(c.Chn, 2u);
    EXPECT_EQ(c.Ext, 1u);
    EXPECT_EQ(c.StartBit, 8u);
    EXPECT_EQ(c.MultiType, 1u);
    EXPECT_EQ(c.MultiValue, 3u);
    EXPECT_EQ(c.Type, 0);
    EXPECT_EQ(c.IsOut, 0);
    EXPECT_EQ(c.Value, (std::vector<double>{1, 3}));
}

TEST(CANFDTriggerSignalDialog, SignalWithoutDescriptionsOffersTheRangeOnly) {
    testkit::PageHarness h(kModel);
    CDialogCANFDTriggerEventDBCSignal dlg;
    dlg.EnsureBuilt();
    // This hands the selection straight to the dialog, without the select button or the shell
    // hook.
    dlg.ApplySelection(Selection(false, 0));
    auto* types = dlg.Ctrl<QComboBox>(IDC_SIG_VALUE_TYPE);
    ASSERT_EQ(types->count(), 1);
    EXPECT_EQ(types->currentText().toStdWString(), S(1218));
    EXPECT_TRUE(dlg.Ctrl<QLineEdit>(IDC_SIG_MIN)->isEnabled());
    EXPECT_TRUE(dlg.Ctrl<QLineEdit>(IDC_SIG_MULTI_VALUE)->isHidden());
    testkit::TypeInto(&dlg, IDC_SIG_MAX, "99.5");
    testkit::ClickIn(&dlg, IDC_SIG_OK);
    // The range is entry 0 of this shortened combo but is stored as type 1, so the stored type
    // can't simply be the combo's index.
    EXPECT_EQ(dlg.Condition().Type, 1);
    EXPECT_EQ(dlg.Condition().MinValue, -40);
    EXPECT_EQ(dlg.Condition().MaxValue, 99.5);
}

// Action pages ------------------------------------------------------------------------------------------

TEST(CANFDTriggerActions, DoChannelAndMessageList) {
    testkit::PageHarness h(kModel);
    CDialogCANFDTriggerActionDO page(nullptr);
    CANFDTriggerActionCfg a = Action(1);
    // 5 is not among the channels offered. The page falls back to channel 0, and saving writes
    // that 0 over the 5 in the record.
    a.DO = 5;
    page.LoadFromRecord(a);
    EXPECT_EQ(testkit::TextIn(&page, IDC_DO_CHANNEL), "0");
    page.SaveToRecord(a);
    EXPECT_EQ(a.DO, 0);

    // Without the FD flag the text starts with "CAN", and without the extended flag it names a
    // standard frame. Each part ends in a blank, the last one too.
    EXPECT_EQ(SendMsgFlagsText(kFdMsgRemote), L"CAN 远程帧 标准帧 ");
    EXPECT_EQ(SendMsgFlagsText(kFdMsgFd | kFdMsgBrs | kFdMsgExt), L"CANFD 加速 扩展帧 ");

    CDialogCANFDTriggerActionCANFDMsgs msgs(nullptr);
    CANFDTriggerActionCfg send = Action(2);
    send.Msgs.assign(16, NewSendMsg());
    msgs.LoadFromRecord(send);
    testkit::ClickIn(&msgs, IDC_LIST_ADD);
    EXPECT_TRUE(h.modal.runs.empty());
    ASSERT_EQ(h.boxes.shown.size(), 1u);
    EXPECT_EQ(h.boxes.shown[0].text, S(769));
}

// Each action page's combo names the argument it edits in the saved document:
// "Args" of the trigger's action holds DO and Value, Mode, Record or VinGet.
TEST(CANFDTriggerActions, CombosNameTheirArgumentInTheDocument) {
    testkit::PageHarness h(kModel);
    struct Case {
        int type;
        // A function and not a finished page, so that each page is made inside the loop, where the
        // harness already exists.
        std::function<std::unique_ptr<CTriggerActionComboPage>()> make;
        // The member ties the two halves together: it is set to 1 in the record, and that 1 must
        // then appear under the key the page names.
        std::int32_t CANFDTriggerActionCfg::*member;
        const char* key;
    } cases[] = {
        {1, [] { return std::make_unique<CDialogCANFDTriggerActionDO>(nullptr); }, &CANFDTriggerActionCfg::Value,
         "Trigger/Trigger1/Actions/2/Args/Value"},
        {3, [] { return std::make_unique<CDialogCANFDTriggerActionBuzzer>(nullptr); }, &CANFDTriggerActionCfg::Mode,
         "Trigger/Trigger1/Actions/2/Args/Mode"},
        {4, [] { return std::make_unique<CDialogCANFDTriggerActionCtrlRecord>(nullptr); },
         &CANFDTriggerActionCfg::Record, "Trigger/Trigger1/Actions/2/Args/Record"},
        {7, [] { return std::make_unique<CDialogCANFDTriggerActionVin>(nullptr); }, &CANFDTriggerActionCfg::VinGet,
         "Trigger/Trigger1/Actions/2/Args/VinGet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::unique_ptr<CTriggerActionComboPage> page = c.make();
        const auto rows = page->Fields().Rows();
        // The DO page has a channel combo as well, but its table still has one row, the one for
        // Value.
        ASSERT_EQ(rows.size(), 1u);
        const std::string pattern = rows[0].key;
        // The pattern's two numbers: the trigger's, then the action's place in its list.
        std::string key = pattern;
        for (const char* n : {"1", "2"}) {
            // Each pass replaces the leftmost "%d" still there, so the first takes the trigger's
            // number and the second the action's.
            const size_t at = key.find("%d");
            ASSERT_NE(at, std::string::npos) << pattern;
            key.replace(at, 2, n);
        }
        EXPECT_EQ(key, c.key);
        // The action under test is the third of the second trigger, at indexes 2 and 1 counted
        // from 0, to match the key. The actions before it have type 5, which has no page.
        CANFDTriggerCfg t = KeyTrigger({5, 5, c.type});
        t.Actions[2].*c.member = 1;
        h.Cfg().SetTrigger({KeyTrigger({5}), t});
        const auto saved = testkit::FlattenDocument(h.WrittenDocument());
        EXPECT_EQ(saved.count(key) ? saved.at(key) : "(none)", "1");
    }
}

}  // namespace

namespace {

// For people to look at (LS_SHOTS_DIR): the item dialog with a GPS event and two actions.
// Each language, each tab: texts fit, controls do not overlap, no bound text
// is empty, the English one holds no Chinese, and the dialog fits a laptop
// screen or scrolls (LS_SHOTS_DIR: pictures for a look).
TEST(CANFDTriggerItem, PicturesInBothLanguages) {
    testkit::PageHarness h(kModel);
    CANFDTriggerCfg t = KeyTrigger({1, 2});
    t.Event.Type = 4;
    t.Event.Latitude = EncodeGpsDegrees(31.230416, kGpsLatitudeLimit);
    t.Event.Longitude = EncodeGpsDegrees(121.473701, kGpsLongitudeLimit);
    t.Event.Radius = 500;
    t.Event.IsIn = 1;
    t.Actions[1].Msgs = {NewSendMsg()};
    // The lambda uses EXPECT and not ASSERT, so a problem on one tab is reported and the remaining
    // tabs and languages are still checked.
    const auto expectLooksRight = [](QWidget& dlg, const CCtrlHost& host, bool english, const std::string& what) {
        const auto problems = testkit::DialogLookProblems(&dlg, host, english);
        EXPECT_TRUE(problems.empty()) << what << " " << ::testing::PrintToString(problems);
        const auto overflow = testkit::UnscrolledOverflow(&dlg, testkit::LaptopWindowRoom());
        EXPECT_TRUE(overflow.empty()) << what << " " << ::testing::PrintToString(overflow);
    };
    for (auto [language, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
        // The language is set before the dialogs are made, so their controls are built with the
        // texts under test.
        h.SetLanguage(language);
        const bool english = language == testkit::UiLanguage::English;
        CDialogCANFDTriggerItem dlg(4, t);
        dlg.EnsureBuilt();
        auto* tabs = dlg.Ctrl<CTabHost>(IDC_TRG_TABS);
        // The event and two actions make three tabs. The check keeps the loop below from passing
        // with too few of them.
        ASSERT_GT(tabs->count(), 2);
        for (int tab = 0; tab < tabs->count(); ++tab) {
            // Each tab is brought to the front first, so that the layout check and the picture are
            // taken with its controls showing.
            tabs->setCurrentIndex(tab);
            const std::string name = std::string("trigger_item_") + tag + "_tab" + std::to_string(tab);
            expectLooksRight(dlg, dlg, english, name);
            testkit::ShotIfAsked(&dlg, name);
        }
        CDialogCANFDTriggerEventDBCSignal sig;
        sig.EnsureBuilt();
        // A multiplexed signal with descriptions brings up the multiplex value and fills the value
        // list, so the layout is checked with more to show than in an empty dialog.
        sig.ApplySelection(Selection(true, 1));
        expectLooksRight(sig, sig, english, std::string("trigger_signal_") + tag);
        testkit::ShotIfAsked(&sig, std::string("trigger_signal_") + tag);
    }
}

}  // namespace
