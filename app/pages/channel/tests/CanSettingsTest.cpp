// Page 10: presets and custom timings, the calculator, the device name, the
// layouts of one- and two-channel models, the record options and the events.
#include "app/shell/settings/GenGlobal.h"
#include "app/pages/channel/CanSettings.h"
#include "app/pages/channel/CanSettingsIds.h"
#include "app/pages/channel/DialogBitTimer.h"
#include "app/pages/channel/DialogBitTimerIds.h"
#include "app/pages/logic/ClassicChannelRules.h"
#include "foundation/EventBus.h"
#include "testkit/OutsideReaders.h"
#include "testkit/pages/PageHarness.h"

#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace {

// Model numbers for the harness: 7 has two channels, 2 hides CAN1, and 4 cannot use the record
// options.
constexpr int kCanSettingsTwoChannels = 7;
constexpr int kCanSettingsOneChannel = 2;
constexpr int kNoStorage = 4;

// Listens from construction to destruction, so where a test declares it decides which events are
// caught. The bus holds its address, and the destructor signs it off before the object is gone.
struct Events : IEventListener {
    Events() { CEventBus::GetInstance().Subscribe(EVT_SOURCE_ENABLE, this); }
    ~Events() override { CEventBus::GetInstance().Unsubscribe(EVT_SOURCE_ENABLE, this); }
    void OnEvent(int topic, int a, int b) override { seen.emplace_back(topic, a, b); }
    std::vector<std::tuple<int, int, int>> seen;
};

std::string SettingValue(const std::string& doc, const std::string& key) {
    const auto flat = testkit::FlattenDocument(doc);
    const auto it = flat.find(key);
    return it == flat.end() ? std::string("<none>") : it->second;
}

TEST(CanSettings, ShowsThePresetAndTheModelNameAndSavesTheName) {
    testkit::PageHarness h(kCanSettingsTwoChannels);
    h.Open(IDD_CAN_SETTINGS_PAGE);
    EXPECT_EQ(h.Text(IDC_CAN_RATE[0]), "250 kbps");
    EXPECT_EQ(h.Text(IDC_CAN_TIMING[0]), "250000 bps 75.0%");
    // The calculator is only for custom timings, so it stays grey while the custom box is clear.
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_CAN_CALC[0])->isEnabled());
    EXPECT_EQ(h.Text(IDC_CAN_NAME).toStdWString(), LoadLangString(644));
    EXPECT_EQ(SettingValue(h.SavedDocument(), "GEN/DevName"), "TERVIX-KD3");
}

TEST(CanSettings, ATimingOffEveryPresetByOneFieldIsCustom) {
    testkit::PageHarness h(kCanSettingsTwoChannels);
    auto& page = h.OpenAs<CCanSettings>(IDD_CAN_SETTINGS_PAGE);
    // The fields are segment 1, segment 2, SJW, sampling and prescaler. Both timings take 96
    // clocks a bit, 250 kbit/s at 24 MHz, with the sample point of the 250 kbps preset. Only SJW
    // or triple sampling is off, so comparing rate and sample point would wrongly take them for
    // that preset.
    const CanBitTiming sjw{3, 1, 1, 0, 11}, smp{3, 1, 0, 1, 11};
    h.Cfg().SetCanTiming(0, &sjw);
    h.Cfg().SetCanTiming(1, &smp);
    h.Load();
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_TRUE(h.Ctrl<QAbstractButton>(IDC_CAN_CUSTOM[ch])->isChecked());
        // The greyed list says what runs, as the CAN FD channels' lists do.
        EXPECT_EQ(h.Text(IDC_CAN_RATE[ch]).toStdWString(), LoadLangString(688));
        EXPECT_FALSE(h.Ctrl<QWidget>(IDC_CAN_RATE[ch])->isEnabled());
        EXPECT_TRUE(h.Ctrl<QWidget>(IDC_CAN_CALC[ch])->isEnabled());
        // The text cannot tell these timings from the preset, whose text is the same; only the box
        // and the list do.
        EXPECT_EQ(h.Text(IDC_CAN_TIMING[ch]), "250000 bps 75.0%");
    }
    EXPECT_TRUE(SameCanTiming(page.CustomTiming(1), smp));
    const std::string saved = h.SavedDocument();
    // The odd field has to reach the file for each channel: SJW for CAN0, triple sampling for
    // CAN1.
    EXPECT_EQ(SettingValue(saved, "CAN0/BpsSWJ"), "1");
    EXPECT_EQ(SettingValue(saved, "CAN1/BpsSmp"), "1");

    // The custom text is not a fixed list entry, so it has to be set again when the language
    // changes, in both directions.
    h.SetLanguage(testkit::UiLanguage::English);
    EXPECT_EQ(h.Text(IDC_CAN_RATE[1]), "Custom bit rate");
    h.SetLanguage(testkit::UiLanguage::Chinese);
    EXPECT_EQ(h.Text(IDC_CAN_RATE[1]).toStdWString(), LoadLangString(688));

    // Clearing the box saves the selected preset: the list's first, and no custom entry
    // is left to choose; the list's text follows a new choice.
    h.Tick(IDC_CAN_CUSTOM[0], false);
    EXPECT_EQ(h.Text(IDC_CAN_RATE[0]), "1000 kbps");
    // Ten presets and nothing more: the custom text must not stay behind as an eleventh entry that
    // could be chosen.
    EXPECT_EQ(h.Ctrl<QComboBox>(IDC_CAN_RATE[0])->count(), 10);
    // The 8 is the preset's value, not its row; FindBaudPresetByValue looks up the same number
    // below.
    h.Choose(IDC_CAN_RATE[0], 8);
    EXPECT_EQ(h.Text(IDC_CAN_TIMING[0]), "800000 bps 73.3%");
    h.Save();
    CanBitTiming t{};
    h.Cfg().GetCanTiming(0, &t);
    // Saved is the preset chosen last; the custom timing loaded at the start must not come back
    // once the box is clear.
    EXPECT_TRUE(SameCanTiming(t, FindBaudPresetByValue(CanBaudPresetTable(), 8)->timing));
}

TEST(CanSettings, TheCalculatorSetsTheCustomTiming) {
    testkit::PageHarness h(kCanSettingsTwoChannels);
    auto& page = h.OpenAs<CCanSettings>(IDD_CAN_SETTINGS_PAGE);
    // A custom timing starts at the rate the channel runs, and the calculator opens there:
    // the preset chosen last, then the calculator's result.
    h.Choose(IDC_CAN_RATE[1], 5);
    h.Tick(IDC_CAN_CUSTOM[1], true);
    EXPECT_EQ(h.Text(IDC_CAN_TIMING[1]), "125000 bps 75.0%");
    EXPECT_EQ(h.Text(IDC_CAN_RATE[1]), "125 kbps");  // a custom timing that is a preset shows as it

    // Lives outside the hooks, which write it at each run, so each check below reads the rate of
    // the latest opening.
    int startRate = 0;
    h.modal.hook = [&](QDialog& d) {
        auto& dlg = dynamic_cast<CDialogBitTimer&>(d);
        startRate = dlg.Ctrl<QSpinBox>(IDC_BT_DESIRED)->value();
        dlg.Ctrl<QSpinBox>(IDC_BT_DESIRED)->setValue(500000);
        dlg.Ctrl<QAbstractButton>(IDC_BT_TRIPLE)->setChecked(true);
        dlg.Ctrl<QPushButton>(IDC_BT_CALC)->click();
        const auto& rows = dlg.Calc().Rows();
        // Finds the row by its fields: prescaler 6 and 1 + 5 + 2 quanta make 48 clocks, 500 kbit/s
        // at 24 MHz, with triple sampling.
        dlg.SelectRow(static_cast<int>(std::find(rows.begin(), rows.end(), BitTimingSetting{6, 5, 2, 1, true}) - rows.begin()));
        dlg.Ctrl<QPushButton>(IDC_BT_OK)->click();
        return dlg.result();
    };
    h.Click(IDC_CAN_CALC[1]);
    EXPECT_EQ(startRate, 125000);
    // The same row as the device stores it: segments 5 and 2 become 3 and 1, SJW 1 becomes 0 and
    // prescaler 6 becomes 5. The 1 before the prescaler is triple sampling.
    EXPECT_TRUE(SameCanTiming(page.CustomTiming(1), CanBitTiming{3, 1, 0, 1, 5}));
    EXPECT_EQ(h.Text(IDC_CAN_TIMING[1]), "500000 bps 75.0%");
    EXPECT_EQ(h.Text(IDC_CAN_RATE[1]).toStdWString(), LoadLangString(688));  // triple sampling: no preset

    // From here on the calculator is cancelled: it notes the rate it opens with and changes
    // nothing. The hook stays in place for the last click of this test too.
    h.modal.hook = [&](QDialog& d) {
        startRate = dynamic_cast<CDialogBitTimer&>(d).Ctrl<QSpinBox>(IDC_BT_DESIRED)->value();
        return static_cast<int>(IDCANCEL);
    };
    h.Click(IDC_CAN_CALC[1]);
    // The second opening starts from the calculator's own result, no longer from the 125 kbit/s
    // preset.
    EXPECT_EQ(startRate, 500000);
    EXPECT_TRUE(SameCanTiming(page.CustomTiming(1), CanBitTiming{3, 1, 0, 1, 5}));
    EXPECT_EQ(h.modal.runs.size(), 2u);
    // The channel's own custom timing stays when the box is cleared and ticked again.
    h.Tick(IDC_CAN_CUSTOM[1], false);
    EXPECT_EQ(h.Text(IDC_CAN_RATE[1]), "125 kbps");
    // A preset chosen while the box is clear must not touch the custom timing kept for the
    // channel; ticking the box brings back 500000 bps, not the rate of preset 3.
    h.Choose(IDC_CAN_RATE[1], 3);
    h.Tick(IDC_CAN_CUSTOM[1], true);
    EXPECT_EQ(h.Text(IDC_CAN_TIMING[1]), "500000 bps 75.0%");
    EXPECT_EQ(h.Text(IDC_CAN_RATE[1]).toStdWString(), LoadLangString(688));

    // CAN0 runs the shipped preset (250 kbit/s): there it opens.
    h.Tick(IDC_CAN_CUSTOM[0], true);
    // CAN0 has no custom timing of its own yet, so its calculator opens at the preset's rate,
    // untouched by what was set for CAN1.
    h.Click(IDC_CAN_CALC[0]);
    EXPECT_EQ(startRate, 250000);
}

TEST(CanSettings, DeviceNameKeepsToWhatAnIniLineTakes) {
    testkit::PageHarness h(kCanSettingsTwoChannels);
    h.Open(IDD_CAN_SETTINGS_PAGE);
    auto* name = h.Ctrl<QLineEdit>(IDC_CAN_NAME);
    name->setText(QString::fromStdWString(L"=logger\t\u8bbe\u5907\r\n01;"));  // a paste passes the key filter
    // Gone are the equals sign, tab, line break, semicolon and the two Chinese characters. The
    // text is cleaned in the edit itself, so the user sees what will be saved.
    EXPECT_EQ(name->text(), "logger01");
    h.Type(IDC_CAN_NAME, QString(40, 'x'));
    // A name of 40 characters is cut to 31.
    EXPECT_EQ(name->text(), QString(31, 'x'));
    name->setText("\\name=");
    // Backslash and equals sign are dropped from a name set just before saving, too.
    EXPECT_EQ(SettingValue(h.SavedDocument(), "GEN/DevName"), "name");

    h.Tick(IDC_CAN_NAME_IN_FILE, true);
    // ASSERT guards the two reads of the first box below.
    ASSERT_EQ(h.boxes.shown.size(), 1u);
    EXPECT_EQ(h.boxes.shown[0].text, LoadLangString(IDS_CAN_NAME_FOLDER_NOTE));
    EXPECT_EQ(h.boxes.shown[0].caption, LoadLangString(1285));
    h.Tick(IDC_CAN_NAME_IN_FILE, false);
    // The count is still one: the note comes when the box is ticked, not when it is cleared.
    EXPECT_EQ(h.boxes.shown.size(), 1u);
}

// The box for the name in the record files shows string 852, in each language
// and after every change of it.
TEST(CanSettings, NameInFileBoxFollowsTheLanguage) {
    testkit::PageHarness h(kCanSettingsTwoChannels);
    h.Open(IDD_CAN_SETTINGS_PAGE);
    // Compared with the text itself and not with a loaded string, so a wrong string number on the
    // page would be noticed.
    EXPECT_EQ(h.Text(IDC_CAN_NAME_IN_FILE).toStdWString(), L"设备名");
    h.SetLanguage(testkit::UiLanguage::English);
    EXPECT_EQ(h.Text(IDC_CAN_NAME_IN_FILE), "Device name");
    h.SetLanguage(testkit::UiLanguage::Chinese);
    EXPECT_EQ(h.Text(IDC_CAN_NAME_IN_FILE).toStdWString(), L"设备名");
}

TEST(CanSettings, OneChannelModelsHideCan1AndStillSaveIt) {
    testkit::PageHarness h(kCanSettingsOneChannel);
    h.Open(IDD_CAN_SETTINGS_PAGE);
    // Values chosen to stand out in the file: segment 1 is 5 and the prescaler field 9, neither of
    // which a reset channel would show by chance.
    const CanBitTiming odd{5, 2, 0, 0, 9};
    h.Cfg().SetCanTiming(1, &odd);
    h.Cfg().SetCanEnable(1, 1);
    h.Load();
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_CAN_GROUP[1])->isVisible());
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_CAN_MERGE)->isVisible());
    // The general options take the place of the CAN1 group.
    h.Page().layout()->activate();
    // Positions are read only after the layout was activated; before that they could still be
    // those with the CAN1 group in place.
    const QWidget* can0 = h.Ctrl<QWidget>(IDC_CAN_GROUP[0]);
    const QWidget* general = h.Ctrl<QWidget>(IDC_CAN_GENERAL);
    // A gap under 20 pixels means the hidden group leaves no empty space behind.
    EXPECT_LT(general->y() - (can0->y() + can0->height()), 20);
    const std::string saved = h.SavedDocument();
    // Hiding the group must not drop its data: CAN1 is saved with the timing that was loaded.
    EXPECT_EQ(SettingValue(saved, "CAN1/BpsSeg1"), "5");
    EXPECT_EQ(SettingValue(saved, "CAN1/BpsBRP"), "9");
}

TEST(CanSettings, ModelsWithoutStorageClearTheRecordOptions) {
    testkit::PageHarness h(kNoStorage);
    h.Open(IDD_CAN_SETTINGS_PAGE);
    // Both options are set in the configuration first, so the test can tell clearing them from
    // never having had them.
    h.Cfg().SetCanMer(1);
    h.Cfg().SetRecCFname(1);
    h.Load();
    for (int id : {IDC_CAN_MERGE, IDC_CAN_NAME_IN_FILE}) {
        EXPECT_FALSE(h.Ctrl<QAbstractButton>(id)->isEnabled());
        EXPECT_FALSE(h.Ctrl<QAbstractButton>(id)->isChecked());
    }
    const std::string saved = h.SavedDocument();
    // The stored 1 does not survive a save: the page writes its cleared boxes back.
    EXPECT_EQ(SettingValue(saved, "GEN/CanMer"), "0");
    EXPECT_EQ(SettingValue(saved, "GEN/RecCFname"), "0");
}

TEST(CanSettings, EveryChannelSwitchIsPublished) {
    testkit::PageHarness h(kCanSettingsTwoChannels);
    // Declared before the page opens, because opening it already publishes the state of each
    // channel.
    Events events;
    h.Open(IDD_CAN_SETTINGS_PAGE);
    using E = std::tuple<int, int, int>;
    EXPECT_EQ(events.seen, (std::vector<E>{{EVT_SOURCE_ENABLE, 0, 1}, {EVT_SOURCE_ENABLE, 1, 1}}));
    // Drops the two opening events, so the later comparison covers the clicks alone.
    events.seen.clear();
    h.Tick(IDC_CAN_ENABLE[0], false);
    for (int id : {IDC_CAN_RATE[0], IDC_CAN_MODE[0], IDC_CAN_CUSTOM[0], IDC_CAN_CALC[0], IDC_CAN_TERM[0]})
        EXPECT_FALSE(h.Ctrl<QWidget>(id)->isEnabled()) << id;
    h.Tick(IDC_CAN_ENABLE[1], false);
    h.Tick(IDC_CAN_ENABLE[0], true);
    EXPECT_TRUE(h.Ctrl<QWidget>(IDC_CAN_RATE[0])->isEnabled());
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_CAN_CALC[0])->isEnabled());  // the custom-box rule again
    // One event for each click, in the order of the clicks: CAN0 off, CAN1 off, CAN0 on again.
    EXPECT_EQ(events.seen,
              (std::vector<E>{{EVT_SOURCE_ENABLE, 0, 0}, {EVT_SOURCE_ENABLE, 1, 0}, {EVT_SOURCE_ENABLE, 0, 1}}));
    EXPECT_EQ(SettingValue(h.SavedDocument(), "CAN1/Enable"), "0");
}

TEST(CanSettings, SavedIniReadsBackThroughConfigparser) {
    testkit::PageHarness h(kCanSettingsTwoChannels);
    h.Open(IDD_CAN_SETTINGS_PAGE);
    // Preset 9 has the stored fields 3, 1 and 2, checked below: 8 quanta times prescaler 3 make 24
    // clocks, 1000 kbit/s at 24 MHz.
    h.Choose(IDC_CAN_RATE[0], 9);
    h.Choose(IDC_CAN_MODE[1], 0);  // listen only: bit 7 of Mode clear
    h.Type(IDC_CAN_NAME, "bench-7");
    const testkit::IniAsRead ini = testkit::ReadIniWithConfigParser(h.SavedDocumentFile("page10.dtu"));
    // Stops here with the parser's message if the file could not be read; the values below would
    // mean nothing then.
    ASSERT_TRUE(ini.ok) << ini.error;
    EXPECT_EQ(ini["CAN0/BpsSeg1"], "3");
    EXPECT_EQ(ini["CAN0/BpsSeg2"], "1");
    EXPECT_EQ(ini["CAN0/BpsBRP"], "2");
    EXPECT_EQ(ini["GEN/DevName"], "bench-7");
    EXPECT_EQ(ini["CAN1/Mode"], "0");
    h.Load();
    // The choice is compared by the list's data, not its row, so the order of the modes may
    // change.
    EXPECT_EQ(h.Ctrl<QComboBox>(IDC_CAN_MODE[1])->currentData().toUInt(), 0u);
}

}  // namespace
