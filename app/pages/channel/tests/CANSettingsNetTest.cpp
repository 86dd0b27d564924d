// Page 30: the channel tabs of the network loggers, their presets, custom
// timings and events, and the device-wide options with the record-file name.
#include "app/shell/settings/GenGlobal.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/TabHost.h"
#include "app/pages/channel/CANSettingsNet.h"
#include "app/pages/channel/CANSettingsNetIds.h"
#include "app/pages/channel/DialogBitTimer.h"
#include "app/pages/channel/DialogBitTimerIds.h"
#include "app/pages/channel/DialogCANSettingsNet.h"
#include "app/pages/logic/ClassicChannelRules.h"
#include "foundation/EventBus.h"
#include "testkit/OutsideReaders.h"
#include "testkit/VirtualScreen.h"
#include "testkit/pages/FirstWindow.h"
#include "testkit/pages/PageHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace {

// Model numbers for the harness and SetCurrent: in the tab test below, 10 shows CAN0 and CAN1, and
// 8 shows CAN0 to CAN3.
constexpr int kTwoChannels = 10;
constexpr int kFourChannels = 8;

std::string Value(const std::string& doc, const std::string& key) {
    const auto flat = testkit::FlattenDocument(doc);
    const auto it = flat.find(key);
    return it == flat.end() ? std::string("<none>") : it->second;
}

// The channels' controls share the same ids, so a control is looked up in its own channel dialog.
// Through the page alone an id would not say which tab is meant.
template <class T>
T* In(CDialogCANSettingsNet* channel, int id) {
    return channel->Ctrl<T>(id);
}

TEST(CANSettingsNet, PresetsAndCustomTimingsAt8MHz) {
    testkit::PageHarness h(kTwoChannels);
    auto& page = h.OpenAs<CCANSettingsNet>(IDD_CAN_NET_PAGE);
    // Both timings are 500 kbit/s presets, but from two tables: value 8 in the network loggers'
    // table, value 7 in the other one. On this page only the first counts as a preset; the second
    // has to come up as a custom timing.
    const CanBitTiming net500 = FindBaudPresetByValue(NetBaudPresetTable(), 8)->timing;
    const CanBitTiming usb500 = FindBaudPresetByValue(CanBaudPresetTable(), 7)->timing;
    // Both timings go into the configuration before Load, which brings them to the page.
    h.Cfg().SetCanTiming(0, &net500);
    h.Cfg().SetCanTiming(1, &usb500);
    h.Load();
    CDialogCANSettingsNet* can0 = page.Channel(0);
    CDialogCANSettingsNet* can1 = page.Channel(1);
    EXPECT_FALSE(In<QCheckBox>(can0, IDC_NETCH_CUSTOM)->isChecked());
    EXPECT_EQ(In<QComboBox>(can0, IDC_NETCH_RATE)->currentText(), "500 kbps");
    EXPECT_TRUE(In<QCheckBox>(can1, IDC_NETCH_CUSTOM)->isChecked());
    // The other table's preset takes 48 clocks a bit, which is 500 kbit/s at 24 MHz. The same
    // fields at this page's 8 MHz give 8000000 / 48 = 166666, rounded down. The sample point stays
    // at 75.0% because it does not depend on the clock.
    EXPECT_EQ(In<QLineEdit>(can1, IDC_NETCH_TIMING)->text(), "166666 bps 75.0%");
    EXPECT_TRUE(In<QWidget>(can1, IDC_NETCH_CALC)->isEnabled());
    EXPECT_FALSE(In<QWidget>(can1, IDC_NETCH_RATE)->isEnabled());
    // The greyed list says a custom timing runs, not the 500 kbps it held.
    EXPECT_EQ(In<QComboBox>(can1, IDC_NETCH_RATE)->currentText().toStdWString(), LoadLangString(688));

    // The calculator starts from the custom timing's rate at 8 MHz.
    h.modal.hook = [](QDialog& d) {
        // The hook plays the user while the modal dialog runs. The cast is to a reference, so a
        // calculator of another class throws here instead of being driven by mistake.
        auto& dlg = dynamic_cast<CDialogBitTimerTervixNet&>(d);
        EXPECT_EQ(dlg.Ctrl<QSpinBox>(IDC_BT_DESIRED)->value(), 166666);
        dlg.Ctrl<QSpinBox>(IDC_BT_DESIRED)->setValue(250000);
        // The rows for 250000 come from this click, so it has to stand between the new rate and
        // OK.
        dlg.Ctrl<QPushButton>(IDC_BT_CALC)->click();
        dlg.Ctrl<QPushButton>(IDC_BT_OK)->click();  // row 0
        // The hook's return value is the outcome the page sees, so it has to be the dialog's own
        // result for the OK to count.
        return dlg.result();
    };
    // The hook has to be in place by now: the click opens the calculator and comes back only when
    // it has ended.
    In<QPushButton>(can1, IDC_NETCH_CALC)->click();
    EXPECT_EQ(ClassicBitRate(can1->CustomTiming(), kTervixNetClockHz), 250000);
    // Only the rate, ten characters long, is compared. The sample point after it depends on which
    // row comes first.
    EXPECT_EQ(In<QLineEdit>(can1, IDC_NETCH_TIMING)->text().left(10), "250000 bps");
    EXPECT_EQ(In<QComboBox>(can1, IDC_NETCH_RATE)->currentText().toStdWString(), LoadLangString(688));
    h.Save();
    CanBitTiming saved{};
    h.Cfg().GetCanTiming(1, &saved);
    // What is saved for the channel is the calculator's timing, not the preset that the greyed
    // list holds behind its text.
    EXPECT_TRUE(SameCanTiming(saved, can1->CustomTiming()));
    // Cleared, the list is back on the preset it held, and offers nothing else.
    In<QCheckBox>(can1, IDC_NETCH_CUSTOM)->click();
    EXPECT_EQ(In<QComboBox>(can1, IDC_NETCH_RATE)->currentText(), "500 kbps");
    EXPECT_EQ(In<QComboBox>(can1, IDC_NETCH_RATE)->count(), 10);
}

TEST(CANSettingsNet, TabsFollowTheModelsChannelCount) {
    testkit::PageHarness h(kTwoChannels);
    auto& page = h.OpenAs<CCANSettingsNet>(IDD_CAN_NET_PAGE);
    // Reads the tabs afresh at each call and stops at ShownCount, so the captions are those shown
    // for the model of that moment.
    auto captions = [&] {
        std::vector<QString> shown;
        for (int i = 0; i < page.Tabs()->ShownCount(); ++i) shown.push_back(page.Tabs()->tabText(i));
        return shown;
    };
    EXPECT_EQ(captions(), (std::vector<QString>{"CAN0", "CAN1"}));
    // The page stays open while the model changes under it, and the Load that follows brings the
    // tabs in line. Going back to two channels checks that tabs are taken away as well as added.
    CDeviceCfgMgr::GetInstance()->SetCurrent(kFourChannels);
    h.Load();
    EXPECT_EQ(captions(), (std::vector<QString>{"CAN0", "CAN1", "CAN2", "CAN3"}));
    CDeviceCfgMgr::GetInstance()->SetCurrent(kTwoChannels);
    h.Load();
    EXPECT_EQ(page.Tabs()->ShownCount(), 2);
}

TEST(CANSettingsNet, SwitchingAChannelOffLeavesTheCalculatorAndIsPublished) {
    // Records each event in order as topic, channel and new state, so the test can compare the
    // whole sequence.
    struct Events : IEventListener {
        void OnEvent(int topic, int a, int b) override { seen.emplace_back(topic, a, b); }
        std::vector<std::tuple<int, int, int>> seen;
    } events;
    testkit::PageHarness h(kTwoChannels);
    auto& page = h.OpenAs<CCANSettingsNet>(IDD_CAN_NET_PAGE);
    CDialogCANSettingsNet* can1 = page.Channel(1);
    // The custom box is ticked first so that the calculator is enabled before the channel goes
    // off. Otherwise its state afterwards would say nothing about the switch.
    In<QCheckBox>(can1, IDC_NETCH_CUSTOM)->click();
    ASSERT_TRUE(In<QWidget>(can1, IDC_NETCH_CALC)->isEnabled());
    // Subscribed only now, so that nothing from opening the page or ticking the custom box is
    // recorded. The ASSERT stands before this line: a failed one leaves the test at once, and the
    // bus would keep a pointer to a listener that is gone.
    CEventBus::GetInstance().Subscribe(EVT_SOURCE_ENABLE, &events);
    In<QCheckBox>(can1, IDC_NETCH_ENABLE)->click();
    CEventBus::GetInstance().Unsubscribe(EVT_SOURCE_ENABLE, &events);
    for (int id : {IDC_NETCH_MODE, IDC_NETCH_RATE, IDC_NETCH_TERM, IDC_NETCH_CUSTOM, IDC_NETCH_TIMING})
        EXPECT_FALSE(In<QWidget>(can1, id)->isEnabled()) << id;
    EXPECT_TRUE(In<QWidget>(can1, IDC_NETCH_CALC)->isEnabled());
    // The whole list is compared, so a second event for the same click would fail too. The 1 is
    // the channel, the 0 its new state, off.
    EXPECT_EQ(events.seen, (std::vector<std::tuple<int, int, int>>{{EVT_SOURCE_ENABLE, 1, 0}}));
}

TEST(CANSettingsNet, DeviceNameAndRecordFileName) {
    testkit::PageHarness h(kTwoChannels);
    h.Open(IDD_CAN_NET_PAGE);
    EXPECT_EQ(h.Text(IDC_NET_NAME), "TERVIX-KW");
    // Forty characters go in and 31 are saved, the longest name the page lets through.
    h.Ctrl<QLineEdit>(IDC_NET_NAME)->setText(QString(40, 'n'));
    h.Tick(IDC_NET_FILE_SN, true);
    // The placeholder is saved just as typed; the page does not replace it with a serial number.
    h.Type(IDC_NET_FILE_TEXT, "Custom_$(DevSN)");
    h.Tick(IDC_NET_BUZZER, true);
    std::string saved = h.SavedDocument();
    EXPECT_EQ(Value(saved, "GEN/DevName"), std::string(31, 'n'));
    EXPECT_EQ(Value(saved, "GEN/RecCFnameKW"), "Custom_$(DevSN)");
    // The ticked box sets this key alone; the similar key checked next stays 0.
    EXPECT_EQ(Value(saved, "GEN/RecCFnameSN"), "1");
    EXPECT_EQ(Value(saved, "GEN/RecCFnameCSN"), "0");
    EXPECT_EQ(Value(saved, "GEN/Buzzer"), "1");

    // A pasted line break would end the INI line: it is dropped at once.
    h.Ctrl<QLineEdit>(IDC_NET_FILE_TEXT)->setText(QString::fromStdWString(L"a\r\nb_\u8bb0\u5f55"));
    EXPECT_EQ(h.Text(IDC_NET_FILE_TEXT).toStdWString(), L"ab_\u8bb0\u5f55");
    // The saved file is read by a separate INI parser, so an error the program's own reader would
    // share cannot hide here.
    const testkit::IniAsRead ini = testkit::ReadIniWithConfigParser(h.SavedDocumentFile("page30.dtu"));
    ASSERT_TRUE(ini.ok) << ini.error;
    // The two Chinese characters arrive as three UTF-8 bytes each, and the letters on both sides
    // of the dropped line break have closed up.
    EXPECT_EQ(ini["GEN/RecCFnameKW"], "ab_\xe8\xae\xb0\xe5\xbd\x95");

    h.Tick(IDC_NET_FILE_NAME, true);
    // The list of boxes holds this one note, so none of the earlier entries, the pasted line break
    // included, raised a message.
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{LoadLangString(IDS_NET_NAME_FOLDER_NOTE)}));
}

}  // namespace

namespace {

// In the main window at the size it first opens with, in both languages: no
// sideways scroll, the longest device name shows whole, no text is cut
// (LS_SHOTS_DIR: pictures for a look).
TEST(CANSettingsNet, FitsTheFirstWindow) {
    // The screen size is fixed so that the first window's size, and with it the outcome, does not
    // depend on the machine.
    RUN_ON_VIRTUAL_SCREEN("CAN_NET_FIT_ON_XVFB", "1366x768x24");
    testkit::PageHarness h(kFourChannels);
    CFormPage& page = h.Open(IDD_CAN_NET_PAGE);
    // The window gets the same model as the harness, the one with four channels, which has the
    // most tabs to fit.
    testkit::FirstWindow window(kFourChannels);
    window.Show(IDD_CAN_NET_PAGE, &page);
    auto* name = h.Ctrl<QLineEdit>(IDC_NET_NAME);
    for (auto [language, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
        SCOPED_TRACE(tag);
        // Harness and window are both switched before anything is measured, since widths depend on
        // the texts of the language shown.
        h.SetLanguage(language);
        window.SetLanguage(language);
        EXPECT_FALSE(window.ScrollsSideways());
        // The longest name is measured in the field's own font, as kMaxDeviceName letters x.
        EXPECT_GE(name->width(), name->fontMetrics().horizontalAdvance(QString(static_cast<int>(kMaxDeviceName), 'x')));
        const auto problems = window.LookProblems(language == testkit::UiLanguage::English);
        EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
        window.ShotIfAsked(std::string("can_net_") + tag);
    }
}

}  // namespace
