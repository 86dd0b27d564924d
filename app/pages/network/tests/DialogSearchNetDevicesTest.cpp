// The network device search against the fake device manager, driven through
// the timer seam with scripted adapters.
#include "app/shell/settings/GenGlobal.h"
#include "app/device/NetAddressHelpers.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/IDeviceCfg.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/ReportList.h"
#include "app/pages/network/DialogNetDeviceNetConfig.h"
#include "app/pages/network/DialogSearchNetDevices.h"
#include "app/pages/network/DialogSearchNetDevicesIds.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace search_net {

namespace {

using testkit::PageHarness;

// Runs the search dialog as a clocked sequence in which time passes when a test fires its timer.
// EnsureBuilt already starts the first search; ticks repeat the broadcast and collect answers, and
// the last one stops the timer and unlocks the search button. Tests therefore prepare settings,
// adapters and language before EnsureBuilt, queue answers between ticks, and finish a search
// before clicking for the next. The fixture's settings and adapters outlive each dialog, so a
// later dialog in the same test starts from what an earlier one stored.
constexpr int kNetModel = 8;

// The one address goes into both Ip and Addresses, so a reader of either field sees the same
// adapter.
NetAdapterInfo Adapter(const wchar_t* description, const wchar_t* mac, const wchar_t* ip) {
    NetAdapterInfo a;
    a.Description = description;
    a.Mac = mac;
    a.Ip = ip;
    a.Addresses = {ip};
    return a;
}

// The connection kind follows from the model: 8 and 12 come out as DevConnTervixNet, 15 as
// DevConnTervixFdNet. The device name is the same for all, so rows are told apart by their other
// columns.
DevConnectInfo Found(int model, const wchar_t* mac, const wchar_t* ip, const wchar_t* sn) {
    DevConnectInfo d;
    d.Model = model;
    d.ConnKind = model >= 15 ? DevConnTervixFdNet : DevConnTervixNet;
    d.Mac = mac;
    d.Ip = ip;
    d.SerialNo = sn;
    d.DevName = L"logger";
    return d;
}

// The host's adapters for the length of a test.
class ScriptedAdapters {
public:
    // A test may change this between searches: the source copies the vector anew on each call, so
    // the dialog gets the list as it stands when it asks.
    std::vector<NetAdapterInfo> adapters;
    ScriptedAdapters() {
        // The lambda keeps a pointer to this object, so the object must stay where it was built
        // for as long as the source is installed.
        SetAdapterSource([this] { return adapters; });
    }
    // Installing an empty source drops the lambda before the vector it reads is gone; otherwise a
    // later query would go through a dangling pointer.
    ~ScriptedAdapters() { SetAdapterSource({}); }
};

class SearchDialogTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the adapter source is removed first and the
    // harness, with its timers and fake devices, goes last.
    PageHarness h{kNetModel};
    CGenGlobal settings;
    ScriptedAdapters host;

    void SetUp() override {
        // The virtual adapter stands first so that "take the first" gives index 0 and "skip
        // virtual ones" gives index 1; the adapter tests depend on this order.
        host.adapters = {Adapter(L"VMware Virtual Ethernet Adapter", L"005056C00008", L"192.168.56.1"),
                         Adapter(L"Intel Ethernet", L"A0B1C2D3E4F5", L"10.0.0.7")};
    }
    // Ticks until the search ends; false when it runs on past 15.
    bool RunOut(CDialogSearchNetDevices& dlg) {
        // The loop fires the full count whatever happens in between, so the result is meaningful
        // for a search that has just begun.
        for (int i = 0; i < CNetSearchClock::kTicks; ++i) h.timers.Fire(&dlg, kTimerId);
        return !h.timers.IsRunning(&dlg, kTimerId);
    }
    CReportList* List(CDialogSearchNetDevices& dlg) { return dlg.Ctrl<CReportList>(IDC_LIST); }
};

// With a 200 ms timer the 15 ticks make 3 seconds, and the broadcasts at ticks 0, 5 and 10 fall at
// 0, 1 and 2 seconds.
TEST_F(SearchDialogTest, BroadcastsAtZeroFiveAndTenAndStopsAtFifteen) {
    // Set before the dialog is built, because the first broadcast already goes out with the stored
    // kind.
    settings.SearchType = 2;
    CDialogSearchNetDevices dlg;
    dlg.EnsureBuilt();
    auto& dev = h.Devices();
    // One broadcast has gone out although no tick has fired yet.
    EXPECT_EQ(dev.searchFlags, (std::vector<int>{2}));
    EXPECT_EQ(GetComboSelData(dlg.Ctrl<QComboBox>(IDC_KIND)), 2u);
    // Button and kind are locked while a search runs, so neither a second search nor another kind
    // can be started from them in the middle of it.
    EXPECT_FALSE(dlg.Ctrl<QPushButton>(IDC_SEARCH)->isEnabled());
    EXPECT_FALSE(dlg.Ctrl<QComboBox>(IDC_KIND)->isEnabled());
    // This has to be an ASSERT: the lookup with at() on the next line throws when the timer is not
    // there.
    ASSERT_TRUE(h.timers.IsRunning(&dlg, kTimerId));
    EXPECT_EQ(h.timers.running.at({&dlg, kTimerId}).milliseconds, 200);

    std::vector<size_t> broadcastsAfterTick;
    for (int tick = 1; tick <= 15; ++tick) {
        h.timers.Fire(&dlg, kTimerId);
        EXPECT_EQ(dlg.Ctrl<QProgressBar>(IDC_PROGRESS)->value(), tick);
        // Entry i holds the count after tick i + 1, which is why the checks below read index 3 for
        // tick 4 and index 4 for tick 5.
        broadcastsAfterTick.push_back(dev.searchFlags.size());
    }
    // Tick 15 is a multiple of five too, but it ends the search instead of sending: a fourth 2
    // here would mean it had broadcast.
    EXPECT_EQ(dev.searchFlags, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(broadcastsAfterTick[3], 1u);  // tick 4
    EXPECT_EQ(broadcastsAfterTick[4], 2u);  // tick 5
    EXPECT_EQ(broadcastsAfterTick[9], 3u);  // tick 10
    EXPECT_FALSE(h.timers.IsRunning(&dlg, kTimerId));
    EXPECT_TRUE(dlg.Ctrl<QPushButton>(IDC_SEARCH)->isEnabled());
    EXPECT_TRUE(dlg.Ctrl<QComboBox>(IDC_KIND)->isEnabled());

    // A new search with the kind chosen now.
    SelectComboByData(dlg.Ctrl<QComboBox>(IDC_KIND), 3);
    dlg.Ctrl<QPushButton>(IDC_SEARCH)->click();
    // The click broadcasts at once with the new kind and stores it in the settings; no tick is
    // needed in between.
    EXPECT_EQ(dev.searchFlags.back(), 3);
    EXPECT_EQ(settings.SearchType, 3);
    EXPECT_EQ(dlg.Ctrl<QProgressBar>(IDC_PROGRESS)->value(), 0);
}

// Five answers from two devices must give three rows: the repeats of ke1 fall together, while the
// same MAC and serial number under another IP gets a row of its own.
TEST_F(SearchDialogTest, ResultRowsAndTheOneCheckedRow) {
    auto& dev = h.Devices();
    const DevConnectInfo ke1 = Found(8, L"00:14:97:00:00:01", L"192.168.0.5", L"SN-A");
    const DevConnectInfo otherIp = Found(8, L"00:14:97:00:00:01", L"192.168.0.6", L"SN-A");
    const DevConnectInfo fd = Found(15, L"00:14:97:00:00:02", L"192.168.0.7", L"SN-B");
    CDialogSearchNetDevices dlg;
    // Preset before the search, although this device answers late; its row has to be checked when
    // it arrives.
    dlg.SetSelectedDevice(fd);
    dlg.EnsureBuilt();
    // Three rounds of five ticks use up the whole search. ke1 is there from tick 1, otherIp is
    // queued after tick 5 and fd after tick 10, which fixes the row order as ke1, otherIp, fd.
    for (int broadcast = 0; broadcast < 3; ++broadcast) {
        dev.AddSearchResult(ke1);  // one device answering every broadcast
        for (int i = 0; i < 5; ++i) h.timers.Fire(&dlg, kTimerId);
        if (broadcast == 0) dev.AddSearchResult(otherIp);
        if (broadcast == 1) dev.AddSearchResult(fd);
    }
    CReportList* list = List(dlg);
    ASSERT_EQ(list->RowCount(), 3);
    // Column 0 counts from 1 while row indexes count from 0. The columns after it are model name,
    // IP, MAC, serial number and device name.
    EXPECT_EQ(list->Text(0, 0), "1");
    EXPECT_EQ(list->Text(0, 1), "TERVIX-KE1");
    EXPECT_EQ(list->Text(1, 2), "192.168.0.6");
    EXPECT_EQ(list->Text(2, 3), "00:14:97:00:00:02");
    EXPECT_EQ(list->Text(2, 4), "SN-B");
    EXPECT_EQ(list->Text(2, 5), "logger");
    // The preset device's row comes checked.
    EXPECT_FALSE(list->IsChecked(0));
    EXPECT_TRUE(list->IsChecked(2));

    list->SetChecked(0, true);  // a second check unchecks the first
    EXPECT_FALSE(list->IsChecked(2));
    dlg.Ctrl<QPushButton>(IDCANCEL)->click();
    EXPECT_EQ(dlg.GetSelectedDevice().Ip, fd.Ip);  // cancel keeps the preset
    // Cancel left the rows and the check in place, so OK on the same dialog object takes row 0,
    // which is ke1.
    dlg.Ctrl<QPushButton>(IDOK)->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetSelectedDevice().Ip, L"192.168.0.5");

    // Cleared rows: OK finds nothing checked.
    dlg.Ctrl<QPushButton>(IDC_CLEAR)->click();
    EXPECT_EQ(list->RowCount(), 0);
    // Emptied so that the comparison sees the messages of the next click alone.
    h.boxes.shown.clear();
    dlg.Ctrl<QPushButton>(IDOK)->click();
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"请先选择要使用的设备!"}));
    // An OK that is refused leaves the device chosen earlier as it was.
    EXPECT_EQ(dlg.GetSelectedDevice().Ip, L"192.168.0.5");
}

// The three blocks build on one another through the shared settings, so their order matters: the
// first stores a bound adapter, the second finds it again, the third starts with the box still
// ticked but no description.
TEST_F(SearchDialogTest, AdaptersAndBinding) {
    auto& dev = h.Devices();
    {
        // First start: nothing stored, the first adapter in the host's order.
        CDialogSearchNetDevices dlg;
        dlg.EnsureBuilt();
        auto* combo = dlg.Ctrl<QComboBox>(IDC_ADAPTER);
        ASSERT_EQ(combo->count(), 2);
        // Index 0 is the virtual adapter: on a first start it is not skipped, unlike in the last
        // block.
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_EQ(combo->itemText(1), "Intel Ethernet (10.0.0.7)");
        EXPECT_FALSE(combo->isEnabled());
        // With the box unticked the bind address is empty, whatever the combo shows.
        EXPECT_EQ(dev.bindAddresses, (std::vector<std::wstring>{L""}));  // every adapter
        EXPECT_EQ(settings.BindAdapter, 0);
        EXPECT_EQ(settings.BindAdapterDesc, L"");

        // Bound to the chosen adapter, kept in the settings.
        RunOut(dlg);
        dlg.Ctrl<QCheckBox>(IDC_BIND)->click();
        EXPECT_TRUE(combo->isEnabled());
        combo->setCurrentIndex(1);
        dlg.Ctrl<QPushButton>(IDC_SEARCH)->click();
        // The choice reaches the device manager and the settings with the next search.
        EXPECT_EQ(dev.bindAddresses.back(), L"10.0.0.7");
        EXPECT_EQ(settings.BindAdapter, 1);
        EXPECT_EQ(settings.BindAdapterDesc, L"Intel Ethernet");
    }
    {
        // The next start prefers the stored adapter and keeps the box.
        host.adapters.insert(host.adapters.begin(), Adapter(L"Wireless", L"0C0D0E0F1011", L"192.168.1.9"));
        CDialogSearchNetDevices dlg;
        dlg.EnsureBuilt();
        EXPECT_TRUE(dlg.Ctrl<QCheckBox>(IDC_BIND)->isChecked());
        // Index 2 shows that the stored description found the adapter again at its new place.
        EXPECT_EQ(dlg.Ctrl<QComboBox>(IDC_ADAPTER)->currentIndex(), 2);
        EXPECT_EQ(dev.bindAddresses.back(), L"10.0.0.7");
    }
    {
        // A host that reported no adapter: the next search skips virtual machine adapters.
        settings.BindAdapterDesc.clear();
        // A copy by value, since the vector is emptied on the next line. It holds Wireless,
        // VMware, Intel, so kept[1] and kept[2] are the virtual and the Intel adapter.
        const auto kept = host.adapters;
        host.adapters.clear();
        CDialogSearchNetDevices dlg;
        dlg.EnsureBuilt();
        EXPECT_EQ(dlg.Ctrl<QComboBox>(IDC_ADAPTER)->count(), 0);
        // The box is still ticked from the stored settings, but with no adapter to bind to the
        // address falls back to empty.
        EXPECT_EQ(dev.bindAddresses.back(), L"");
        host.adapters = {kept[1], kept[2]};  // virtual first
        RunOut(dlg);
        dlg.Ctrl<QPushButton>(IDC_SEARCH)->click();
        // Starting a search reads the host's adapters again. With an empty list before and no
        // stored description, it passes over VMware at index 0 and takes Intel at index 1.
        EXPECT_EQ(dlg.Ctrl<QComboBox>(IDC_ADAPTER)->currentIndex(), 1);
        EXPECT_EQ(dev.bindAddresses.back(), L"10.0.0.7");

        dlg.Ctrl<QCheckBox>(IDC_BIND)->click();  // unchecked: any adapter, no description kept
        // The box took the click while a search was running, but the search button needs that
        // search to end first.
        RunOut(dlg);
        dlg.Ctrl<QPushButton>(IDC_SEARCH)->click();
        EXPECT_EQ(dev.bindAddresses.back(), L"");
        EXPECT_EQ(settings.BindAdapter, 0);
        EXPECT_EQ(settings.BindAdapterDesc, L"");
    }
}

// The harness runs with model 8 while the found device is model 12, so a record written to the
// current model's configuration instead of the found one's would show.
TEST_F(SearchDialogTest, ModifyStoresTheRecordInTheFoundModelsConfiguration) {
    auto& dev = h.Devices();
    const DevConnectInfo ke2 = Found(12, L"00:14:97:00:00:0C", L"192.168.0.12", L"SN-C");
    CDialogSearchNetDevices dlg;
    dlg.EnsureBuilt();
    h.boxes.shown.clear();
    dlg.Ctrl<QPushButton>(IDC_MODIFY)->click();
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"请先选择要使用的设备!"}));

    dev.AddSearchResult(ke2);
    // One tick is enough to turn the answer into a row; the search itself goes on during the rest
    // of the test.
    h.timers.Fire(&dlg, kTimerId);
    List(dlg)->SetChecked(0, true);
    h.boxes.shown.clear();
    // Nothing has been put into netInfo yet, so reading the settings fails and no dialog may open.
    dlg.Ctrl<QPushButton>(IDC_MODIFY)->click();  // the device gives no settings
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"获取设备信息失败！"}));
    EXPECT_TRUE(h.modal.runs.empty());
    // The checked device became the manager's current device before its settings were asked for,
    // and stays so after the failure.
    EXPECT_EQ(dev.device.Mac, ke2.Mac);

    NetInfoRecord fromDevice;
    fromDevice.Ip = L"192.168.0.12";
    fromDevice.NtpServer = L"ntp.example";
    dev.netInfo = fromDevice;
    // The hook plays the user inside the modal dialog, which would otherwise wait for input.
    h.modal.hook = [](QDialog& d) {
        d.reject();  // "关闭": the record goes back to the search dialog
        return IDCANCEL;
    };
    // A snapshot to compare with later, so the test does not depend on what model 8 has stored by
    // default.
    NetInfoRecord before8;
    CDeviceCfgMgr::GetInstance()->GetCfg(8)->GetNetInfo(&before8);
    dlg.Ctrl<QPushButton>(IDC_MODIFY)->click();
    EXPECT_EQ(h.modal.runs, (std::vector<QString>{"175"}));
    NetInfoRecord stored;
    ASSERT_TRUE(CDeviceCfgMgr::GetInstance()->GetCfg(12)->GetNetInfo(&stored));
    EXPECT_EQ(stored.NtpServer, L"ntp.example");
    NetInfoRecord after8;
    CDeviceCfgMgr::GetInstance()->GetCfg(8)->GetNetInfo(&after8);
    EXPECT_EQ(after8.NtpServer, before8.NtpServer);  // the current model keeps its own
}

// A search that ends without a device says so, and why where it is known:
// what came that could not be read, another program that holds the devices'
// port (then nothing can come), or no route to the network (then nothing
// could be sent).
TEST_F(SearchDialogTest, ASearchThatFindsNothingSaysSo) {
    NetListenReport before;
    // The counters run on from search to search, so a report must be the difference: 137 at the
    // end less 100 at the start gives the 37 in the expected text.
    before.unreadableBytes = 100;  // came before this search: not its business
    NetListenReport garbled = before;
    garbled.unreadableBytes += 37;
    garbled.unreadableAnswers = 2;
    NetListenReport taken;
    taken.portInUse = true;
    taken.port.port = 8800;
    taken.port.holderPid = 4242;
    taken.port.holderName = L"logstudio";
    NetListenReport unrouted = before;  // the system refused the broadcast: no route
    unrouted.searchSendError = ENETUNREACH;
    const struct {
        const char* what;
        // The listening report put in place once the search is under way.
        NetListenReport atEnd;
        bool found;
        std::wstring zh, en;
    } cases[] = {
        {"nothing", before, false, L"没有设备应答搜索。", L"No device answered the search."},
        {"garbled answers", garbled, false,
         L"没有设备应答搜索。 收到了应答，但无法读取（37个字节组不成可读的数据包, 2个应答的内容无法读取）。",
         L"No device answered the search. Answers came, but they could not be read (37 bytes that make no readable "
         L"packet, 2 answers whose content could not be read)."},
        {"port held by another program", taken, false,
         L"本机的另一个程序（logstudio, PID 4242）占用了设备端口8800，设备的应答无法到达本程序。请关闭该程序后再试!",
         L"Another program on this computer (logstudio, PID 4242) holds the device port 8800, so the devices' answers "
         L"cannot reach this program. Close that program and try again!"},
        {"no route to the network", unrouted, false,
         L"搜索请求无法发出：本机没有到达该网络的路由。请检查网络连接和所选网卡!",
         L"The search could not be sent: this computer has no route to the network. Check the network connection "
         L"and the adapter chosen!"},
        {"a device", before, true, L"", L""},
    };
    for (const auto& c : cases) {
        for (auto lang : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
            const bool english = lang == testkit::UiLanguage::English;
            SCOPED_TRACE(std::string(c.what) + (english ? ", en" : ", zh"));
            h.SetLanguage(lang);
            // The starting counters must be in place before EnsureBuilt, which begins the search
            // they are measured from. With c.atEnd here already, the garbled case would show no
            // difference.
            h.Devices().listenReport = before;
            CDialogSearchNetDevices dlg;
            dlg.EnsureBuilt();
            dlg.show();
            auto* note = dlg.Ctrl<QLabel>(IDC_NOTE);
            EXPECT_TRUE(note->text().isEmpty());  // said at the end only
            // Taken while the note is still empty, to be compared once it is filled.
            const QSize size = dlg.size();
            if (c.found) h.Devices().AddSearchResult(Found(15, L"00:14:97:00:00:02", L"192.168.0.7", L"SN-B"));
            h.Devices().listenReport = c.atEnd;
            ASSERT_TRUE(RunOut(dlg));
            EXPECT_EQ(note->text().toStdWString(), english ? c.en : c.zh);
            // Lets pending layout work run first, as a resize caused by the note could otherwise
            // come after the size check.
            QApplication::processEvents();
            EXPECT_EQ(dlg.size(), size);  // the note has its room
            for (const auto& problem : testkit::ClippedTexts(&dlg)) ADD_FAILURE() << problem;
            for (const auto& problem : testkit::OverlappingControls(&dlg)) ADD_FAILURE() << problem;
            if (c.atEnd.portInUse) testkit::ShotIfAsked(&dlg, std::string("net_search_port_") + (english ? "en" : "zh"));
            else if (c.atEnd.unreadableAnswers) testkit::ShotIfAsked(&dlg, std::string("net_search_garbled_") + (english ? "en" : "zh"));
            else if (c.atEnd.searchSendError) testkit::ShotIfAsked(&dlg, std::string("net_search_no_route_") + (english ? "en" : "zh"));
            // A new search forgets what the last one said.
            dlg.Ctrl<QPushButton>(IDC_SEARCH)->click();
            EXPECT_TRUE(note->text().isEmpty());
        }
    }
}

TEST_F(SearchDialogTest, TextsFitInBothLanguages) {
    h.Devices().AddSearchResult(Found(15, L"00:14:97:00:00:02", L"192.168.100.107", L"TVX2024000123"));
    for (auto lang : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
        h.SetLanguage(lang);
        CDialogSearchNetDevices dlg;
        dlg.EnsureBuilt();
        // The layout's own preferred size, with no spare room that could hide a text that is too
        // long.
        dlg.resize(dlg.sizeHint());
        dlg.show();
        const std::string what = lang == testkit::UiLanguage::English ? "en" : "zh";
        // Each problem is a failure of its own with the language in front, so one run lists them
        // all.
        for (const auto& problem : testkit::EmptyBoundTexts(dlg)) ADD_FAILURE() << what << ": " << problem;
        for (const auto& problem : testkit::ClippedTexts(&dlg)) ADD_FAILURE() << what << ": " << problem;
        for (const auto& problem : testkit::OverlappingControls(&dlg)) ADD_FAILURE() << what << ": " << problem;
    }
}

}  // namespace

}  // namespace search_net
