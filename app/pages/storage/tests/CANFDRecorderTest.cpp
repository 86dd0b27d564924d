// The recorder page: tabs and controls per model, what it loads and saves,
// the shares with their scaling, and the source events of other pages.
#include "app/shell/settings/GenGlobal.h"
#include "app/shell/navigation/PageManager.h"
#include "app/config/CANFDCfg.h"
#include "app/config/IniDocument.h"
#include "app/kit/ComboTable.h"
#include "app/kit/TabHost.h"
#include "app/pages/io/CANFDLINSettings.h"
#include "app/pages/io/DialogCanfdLINSettings.h"
#include "app/pages/io/DialogCanfdLINSettingsIds.h"
#include "app/pages/io/LinPageIds.h"
#include "app/pages/storage/CANFDRecorder.h"
#include "app/pages/storage/CANFDRecorderIds.h"
#include "app/pages/storage/StorageShareIds.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Recorder {
    explicit Recorder(int model) : h(model), page(h.OpenAs<CCANFDRecorder>(IDD_CANFD_RECORDER_PAGE)) {}
    CANFDRecorderCfg Stored() {
        CANFDRecorderCfg r;
        h.Cfg().GetRecorder(&r);
        return r;
    }
    // Stores the record, with every share but CAN, LIN and GPS at 0, and loads the page.
    void LoadWith(CANFDRecorderCfg r) {
        r.UART.Space.assign(4, 0);
        for (auto& v : r.Video) v.Space = 0;
        for (auto& e : r.Eth) e.Space = 0;
        r.Signal.Space = 0;
        r.BusMirror.Space = 0;
        h.Cfg().SetRecorder(&r);
        h.Load();
    }
    // LIN channel 0 on (LIN counts) and GPS on.
    void SwitchLinAndGpsOn() {
        std::vector<CANFDLinChannelCfg> list(4);
        for (auto& c : list) c.SetDefaults();
        list[0].Enable = 1;
        h.Cfg().SetParam(IDeviceCfg::ParamLinList, &list, sizeof list);
        h.Cfg().SetGpsEnable(1);
    }
    std::vector<int> CanShares() {
        std::vector<int> v;
        for (int i = 0; i < page.CanTabs()->ShownCount(); ++i) v.push_back(page.CanShare(i)->GetShare(false));
        return v;
    }
    int Total() { return h.Text(IDC_REC_TOTAL).toInt(); }
    testkit::PageHarness h;
    CCANFDRecorder& page;
};

TEST(CANFDRecorder, TabsAndControlsFollowTheModel) {
    struct Case {
        int model, can, uart, eth;
        bool usb, gps;
    };
    const Case cases[] = {{15, 4, 4, 2, false, true}, {19, 8, 4, 6, false, true}, {21, 24, 4, 2, false, true},
                          {16, 4, 0, 2, false, false}, {22, 2, 1, 2, true, true}, {24, 2, 1, 2, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Recorder r(c.model);
        EXPECT_EQ(r.page.CanTabs()->ShownCount(), c.can);
        EXPECT_EQ(r.page.UartTabs()->ShownCount(), c.uart);
        EXPECT_EQ(r.page.EthTabs()->ShownCount(), c.eth);
        EXPECT_EQ(r.page.Shares().Has(StorageGps, 0), c.gps);
        EXPECT_EQ(r.h.Ctrl<QWidget>(IDC_REC_GPS_EDIT)->isVisibleTo(&r.page), c.gps);
        EXPECT_EQ(r.page.EthShare(0)->OnFlag(), !c.usb);
        EXPECT_EQ(r.h.Ctrl<QWidget>(IDC_REC_COMPRESS)->isVisibleTo(&r.page), !c.usb);
        EXPECT_EQ(r.h.Ctrl<QWidget>(IDC_REC_STARTUP_NO)->isEnabled(), !c.usb);
        EXPECT_EQ(r.h.Ctrl<QWidget>(IDC_REC_FTP)->isVisibleTo(&r.page), c.model != 22);
        if (!c.usb) continue;
        // A USB model's fixed recording, also from a file that says otherwise (named when it loads).
        CANFDRecorderCfg stored = r.Stored();
        stored.StartupRecord = 0;
        stored.Compress = 0;
        stored.CAN.Format = "CRF";
        r.h.Cfg().SetRecorder(&stored);
        r.h.LoadDocument(r.h.WrittenDocument());
        r.h.Load();
        r.h.Save();
        const CANFDRecorderCfg saved = r.Stored();
        EXPECT_EQ(saved.StartupRecord, 1);
        EXPECT_EQ(saved.CAN.Format, "BLF");
        EXPECT_EQ(saved.Compress, 1);
    }
}

TEST(CANFDRecorder, DoesNothingOnModel23) {
    Recorder r(23);
    EXPECT_EQ(r.h.SavedDocument(), r.h.LoadedDocument());
}

TEST(CANFDRecorder, LoadFillsWhatTheRecordLacks) {
    Recorder r(15);
    CANFDRecorderCfg stored = r.Stored();
    stored.FileSize = 1000;  // below 1 MB
    stored.CAN.Space = {30};
    stored.Eth[0].Format = "pcap";
    r.h.Cfg().SetRecorder(&stored);
    r.h.Load();
    EXPECT_EQ(r.h.Text(IDC_REC_SIZE), "20");
    EXPECT_EQ(r.CanShares(), (std::vector<int>{30, 20, 20, 20}));
    EXPECT_EQ(r.page.EthShare(0)->GetFormat(), "pcap");  // kept as it stands
    r.h.Save();
    EXPECT_EQ(r.Stored().FileSize, 20 * 1048576);
}

TEST(CANFDRecorder, ScalingGivesTheRestToTheFirstShareThatTakesIt) {
    Recorder r(15);
    r.SwitchLinAndGpsOn();
    CANFDRecorderCfg stored = r.Stored();
    stored.CAN.Space = {30, 30, 30, 30};
    stored.LIN.Space = {10};
    stored.GPS.Space = {10};
    r.LoadWith(stored);
    EXPECT_EQ(r.Total(), 140);
    r.h.Click(IDC_REC_SCALE);
    EXPECT_EQ(r.CanShares(), (std::vector<int>{21, 21, 21, 21}));
    EXPECT_EQ(r.h.Text(IDC_REC_LIN_EDIT), "7");
    EXPECT_EQ(r.h.Text(IDC_REC_GPS_EDIT), "9");
    EXPECT_EQ(r.Total(), 100);

    // Saved at 99: scaled first, GPS takes what is missing.
    testkit::TypeInto(r.page.CanShare(3), IDC_SHARE_CAN_EDIT, "4");
    for (int i = 0; i < 3; ++i) testkit::TypeInto(r.page.CanShare(i), IDC_SHARE_CAN_EDIT, "25");
    r.h.Type(IDC_REC_LIN_EDIT, "10");
    r.h.Type(IDC_REC_GPS_EDIT, "10");
    EXPECT_EQ(r.Total(), 99);
    r.h.boxes.shown.clear();
    r.h.Save();
    const CANFDRecorderCfg saved = r.Stored();
    EXPECT_EQ(saved.CAN.Space, (std::vector<std::int32_t>{25, 25, 25, 4}));
    EXPECT_EQ(saved.LIN.Space, std::vector<std::int32_t>{10});
    EXPECT_EQ(saved.GPS.Space, std::vector<std::int32_t>{11});
    // Said, and shown as saved.
    EXPECT_EQ(r.h.boxes.Texts(), std::vector<std::wstring>{L"存储比例合计为99%，已按比例调整为100%后保存。"});
    EXPECT_EQ(r.h.Text(IDC_REC_GPS_EDIT), "11");
    EXPECT_EQ(r.Total(), 100);
}

TEST(CANFDRecorder, ASourceSwitchedOffElsewhereCountsNothing) {
    Recorder r(15);
    r.SwitchLinAndGpsOn();
    CANFDRecorderCfg stored = r.Stored();
    stored.CAN.Space = {30, 30, 20, 0};
    stored.LIN.Space = {10};
    stored.GPS.Space = {10};
    r.LoadWith(stored);
    CEventBus::GetInstance().Publish(EVT_SOURCE_ENABLE, MakeSourceArg(SOURCE_CAN, 2), 0);
    EXPECT_EQ(r.Total(), 80);
    EXPECT_FALSE(r.page.CanShare(2)->OnFlag());
    r.h.Save();
    EXPECT_EQ(r.Stored().CAN.Space[2], 0);
    EXPECT_EQ(r.page.CanShare(2)->GetShare(false), 0);

    // On again: a share of 0 gets the default share, one of 35 stays.
    CEventBus::GetInstance().Publish(EVT_SOURCE_ENABLE, MakeSourceArg(SOURCE_CAN, 2), 1);
    EXPECT_EQ(r.page.CanShare(2)->GetShare(true), 20);
    CEventBus::GetInstance().Publish(EVT_SOURCE_ENABLE, MakeSourceArg(SOURCE_CAN, 3), 0);
    r.page.CanShare(3)->SetShare(35);
    CEventBus::GetInstance().Publish(EVT_SOURCE_ENABLE, MakeSourceArg(SOURCE_CAN, 3), 1);
    EXPECT_EQ(r.page.CanShare(3)->GetShare(true), 35);
}

TEST(CANFDRecorder, UsbModelsLeaveMediaSharesOut) {
    Recorder r(22);
    CANFDRecorderCfg stored = r.Stored();
    stored.CAN.Space = {40, 40};
    stored.UART.Space = {10};
    stored.LIN.Space = {0};
    stored.GPS.Space = {0};
    stored.Signal.Space = 30;
    stored.BusMirror.Space = 30;
    for (auto& v : stored.Video) v = {1, 30, L"", 60};
    for (auto& e : stored.Eth) e.Space = 30;
    r.h.Cfg().SetRecorder(&stored);
    r.h.Load();
    EXPECT_EQ(r.Total(), 90);
    r.h.Click(IDC_REC_SCALE);
    EXPECT_EQ(r.Total(), 100);
    for (StorageKind k : {StorageVideo, StorageSignal, StorageEth, StorageBusMirror}) EXPECT_FALSE(r.page.Shares().Has(k, 0));
    r.h.Save();
    EXPECT_EQ(r.Stored().Signal.Space, 30);  // untouched
}

TEST(CANFDRecorder, NamingFilesAfterTheDeviceWarnsOnce) {
    Recorder r(15);
    r.h.Tick(IDC_REC_USE_DEVNAME, false);
    r.h.Tick(IDC_REC_USE_DEVNAME, true);
    ASSERT_EQ(r.h.boxes.shown.size(), 1u);
    EXPECT_EQ(r.h.boxes.shown[0].text, LoadLangString(IDS_REC_DEVNAME_NOTE));
    EXPECT_EQ(r.h.boxes.shown[0].caption, LoadLangString(1285));
}

// Every page of model 15 from the registry, loaded in page order: the LIN page
// (54) comes after this page (45) and switches the UART shares of its channels.
TEST(CANFDRecorder, FollowsTheLinPageLoadedAfterIt) {
    testkit::PageHarness h(15);
    std::vector<CANFDLinChannelCfg> list(4);
    for (auto& c : list) c.SetDefaults();
    list[1].Enable = 1;
    list[1].Mode = 1;  // UART
    h.Cfg().SetParam(IDeviceCfg::ParamLinList, &list, sizeof list);

    struct Host : IPageHost {
        void AddPageFrame(int, QWidget*, const QString&) override {}
        void SetPageTitle(QWidget*, const QString&) override {}
        BOOL ShowPageFrame(QWidget*) override { return TRUE; }
    } host;
    CPageManager& pages = CPageManager::GetInstance();
    pages.Clear();
    pages.RegisterAllPages(&host);
    pages.LoadPages(15);
    auto* recorder = dynamic_cast<CCANFDRecorder*>(pages.GetPage(IDD_CANFD_RECORDER_PAGE));
    auto* lin = dynamic_cast<CCANFDLINSettings*>(pages.GetPage(IDD_CANFD_LIN_PAGE));
    ASSERT_TRUE(recorder && lin);
    EXPECT_FALSE(recorder->UartShare(0)->OnFlag());
    EXPECT_TRUE(recorder->UartShare(1)->OnFlag());
    EXPECT_FALSE(recorder->UartShare(2)->OnFlag());

    CDialogCanfdLINSettings* ch2 = lin->Channel(2);
    testkit::TickIn(ch2, IDC_LIN_ENABLE, true);
    testkit::ClickIn(ch2, IDC_LIN_MODE_UART);
    EXPECT_FALSE(recorder->UartShare(2)->OnFlag());  // the message is still queued
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder->UartShare(2)->OnFlag());
    pages.ReleasePages();
    for (int id : pages.GetPageIds()) delete pages.GetPage(id);
    pages.Clear();
}

}  // namespace

namespace {

// Whether the combo shows a kept choice and has it chosen, shown as `text`.
bool ShowsKept(const QComboBox* combo, const QString& text) {
    return combo && KeptChoice(combo).has_value() && combo->currentText() == text &&
           !combo->itemIcon(combo->currentIndex()).isNull();
}

}  // namespace

// Formats a file written by another tool or by hand holds and the page does
// not offer (lower case, a format of another product, bytes the code page does
// not decode): each combo shows the value as a kept choice with its mark, the
// blocks without a combo keep theirs, and a save writes them as they came;
// choosing an offered format replaces it.
TEST(CANFDRecorder, FormatsItCannotShowAreKeptAndSaid) {
    Recorder r(19);
    CANFDRecorderCfg stored = r.Stored();
    stored.CAN.Format = "blf";
    stored.LIN.Format = "MF4";
    stored.GPS.Format = "gpx";
    stored.UART.Format = "TXT";
    stored.BusMirror.Format = "ab\xFF\xFF";
    stored.Eth[0].Format = "pcap";
    stored.Eth[1].Format = "PCAP";
    r.h.Cfg().SetRecorder(&stored);
    r.h.Load();
    EXPECT_TRUE(ShowsKept(r.h.Ctrl<QComboBox>(IDC_REC_CAN_FORMAT), "blf"));
    EXPECT_TRUE(ShowsKept(r.h.Ctrl<QComboBox>(IDC_REC_LIN_FORMAT), "MF4"));
    EXPECT_TRUE(ShowsKept(r.h.Ctrl<QComboBox>(IDC_REC_MIRROR_FORMAT), QString("ab\uFFFD\uFFFD")));
    EXPECT_TRUE(ShowsKept(r.page.EthShare(0)->findChild<QComboBox*>(QString::number(IDC_SHARE_ETH_FORMAT)), "pcap"));
    EXPECT_FALSE(HasKeptChoice(r.page.EthShare(1)->findChild<QComboBox*>(QString::number(IDC_SHARE_ETH_FORMAT))));
    r.h.Save();
    CANFDRecorderCfg saved = r.Stored();
    EXPECT_EQ(saved.CAN.Format, "blf");
    EXPECT_EQ(saved.LIN.Format, "MF4");
    EXPECT_EQ(saved.GPS.Format, "gpx");
    EXPECT_EQ(saved.UART.Format, "TXT");
    EXPECT_EQ(saved.BusMirror.Format, "ab\xFF\xFF");
    EXPECT_EQ(saved.Eth[0].Format, "pcap");
    EXPECT_EQ(saved.Eth[1].Format, "PCAP");

    r.h.Choose(IDC_REC_CAN_FORMAT, 0);
    testkit::ChooseIn(r.page.EthShare(0), IDC_SHARE_ETH_FORMAT, 0);
    r.h.Save();
    saved = r.Stored();
    EXPECT_EQ(saved.CAN.Format, "CRF");
    EXPECT_EQ(saved.Eth[0].Format, "BLF");
    EXPECT_EQ(saved.LIN.Format, "MF4");
}

// A USB model records BLF from power-on, compressed on the models 22 and 24:
// a file that holds otherwise is named when it loads, with what the
// configuration now holds, and the page shows and saves that.
TEST(CANFDRecorder, AUsbModelsFixedRecordingIsNamedWhenItLoads) {
    Recorder r(22);
    CANFDRecorderCfg stored = r.Stored();
    stored.CAN.Format = "CRF";
    stored.StartupRecord = 0;
    stored.Compress = 0;
    r.h.Cfg().SetRecorder(&stored);
    r.h.LoadDocument(r.h.WrittenDocument());
    std::vector<std::wstring> named;
    for (const IniUnreadLine& u : r.h.Cfg().UnreadLines()) named.push_back(u.section + L"/" + u.key);
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (std::vector<std::wstring>{L"Recorder/Compress", L"Recorder/DataType/CAN/Format",
                                                L"Recorder/StartupRecord"}));
    r.h.Load();
    EXPECT_EQ(r.h.Ctrl<QComboBox>(IDC_REC_CAN_FORMAT)->currentText(), "BLF");
    r.h.Save();
    EXPECT_EQ(r.Stored().CAN.Format, "BLF");
    EXPECT_EQ(r.Stored().StartupRecord, 1);
    EXPECT_EQ(r.Stored().Compress, 1);
}
