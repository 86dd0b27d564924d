// The search and the set-up end to end: the device manager over both network
// protocols against fake loggers on loopback (the endpoints send to the fakes'
// addresses, never a broadcast); a slow logger leaves the window turning.
#include "app/comm/DeviceMgr.h"
#include "app/comm/TERVIXFDNetProtocol.h"
#include "app/comm/TERVIXNetProtocol.h"
#include "app/comm/tests/NetFakeFixture.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/IDeviceCfg.h"
#include "app/kit/IpAddressEdit.h"
#include "app/kit/ReportList.h"
#include "app/pages/network/DialogNetDeviceNetConfig.h"
#include "app/pages/network/DialogNetDeviceNetConfigIds.h"
#include "app/pages/network/DialogSearchNetDevices.h"
#include "app/pages/network/DialogSearchNetDevicesIds.h"
#include "testkit/pages/LoopTurns.h"
#include "testkit/pages/PageHarness.h"

#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <string>

namespace nettest {

namespace {

TEST(NetSearchUdpTest, SearchFindsBothLoggersAndTheSetUpWritesTheTervixOne) {
    testkit::PageHarness h(8);
    // Every request here is answered: it waits as long as a loaded machine may take.
    ShortLimits limits{kAnswerWaitMs, 30000};
    // The window's turns outlive the fakes, whose thread reads them below.
    testkit::LoopTurns turns;
    auto tervixFake = MakeFake(FakeNetDevice::Family::Tervix, "127.0.0.2", 0, 0x11, 12);
    auto fdFake = MakeFake(FakeNetDevice::Family::TervixFd, "127.0.0.3", 0, 0x22);
    tervixFake->SetNetInfoText("DHCP=1\r\nIP=192.168.1.20\r\nMask=255.255.255.0\r\nNTPServer=pool.ntp.org\r\n");
    auto tervixEp = MakeEndpoint(tervixFake->Port(), {"127.0.0.2"});
    auto fdEp = MakeEndpoint(fdFake->Port(), {"127.0.0.3"});
    CTERVIXNetProtocol tervix(tervixEp.get());
    CTERVIXFDNetProtocol fd(fdEp.get());
    DeviceMgrTransports t;
    t.tervix = &tervix;
    t.tervixFd = &fd;
    CDeviceMgr mgr(std::move(t));
    testkit::ScopedDeviceMgr install(&mgr);

    CDialogSearchNetDevices dlg;
    dlg.EnsureBuilt();  // the search starts at once
    ASSERT_TRUE(Eventually([&] { return mgr.GetNetSearchResultCount() >= 2; }));
    for (int i = 0; i < CNetSearchClock::kTicks; ++i) {
        // Later broadcasts are answered again; the list keeps one row per logger.
        h.timers.Fire(&dlg, search_net::kTimerId);
        if (i == 4 || i == 9) {
            ASSERT_TRUE(Eventually([&] { return mgr.GetNetSearchResultCount() >= 2; })) << "tick " << i;
        }
    }
    auto* list = dlg.Ctrl<CReportList>(search_net::IDC_LIST);
    ASSERT_EQ(list->RowCount(), 2);
    EXPECT_EQ(list->Text(0, 3).toStdWString(), tervixFake->MacText());
    EXPECT_EQ(list->Text(0, 1), "TERVIX-KE2");
    EXPECT_EQ(list->Text(1, 3).toStdWString(), fdFake->MacText());
    // Searches at ticks 0, 5 and 10 (the fake may still be reading the last one).
    EXPECT_TRUE(Eventually([&] { return RequestsOf(*tervixFake, 1, 0).size() == 3u; }));
    EXPECT_TRUE(Eventually([&] { return RequestsOf(*fdFake, 1, 0).size() == 3u; }));

    // The set-up of the TERVIX logger: read, switch to a new static address, write, close.
    h.modal.hook = [&](QDialog& d) {
        using namespace net_setup;
        auto& setup = dynamic_cast<CDialogNetDeviceNetConfig&>(d);
        EXPECT_EQ(setup.Ctrl<CIpAddressEdit>(IDC_LAN_IP)->Text(), "192.168.1.20");
        setup.Ctrl<QRadioButton>(IDC_LAN_STATIC)->click();
        setup.Ctrl<CIpAddressEdit>(IDC_LAN_IP)->SetText("192.168.1.77");
        setup.Ctrl<CIpAddressEdit>(IDC_LAN_GATEWAY)->SetText("192.168.1.1");
        setup.Ctrl<CIpAddressEdit>(IDC_LAN_DNS)->SetText("192.168.1.1");
        setup.Ctrl<QPushButton>(IDC_WRITE)->click();
        setup.Ctrl<QPushButton>(IDCANCEL)->click();
        return IDCANCEL;
    };
    list->SetChecked(0, true);
    dlg.Ctrl<QPushButton>(search_net::IDC_MODIFY)->click();
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"设置设备信息成功！"}));
    const std::string written = tervixFake->NetInfoText();
    EXPECT_NE(written.find("IP=192.168.1.77\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("DHCP=0\r\n"), std::string::npos) << written;
    NetInfoRecord stored;
    ASSERT_TRUE(CDeviceCfgMgr::GetInstance()->GetCfg(12)->GetNetInfo(&stored));
    EXPECT_EQ(stored.Ip, L"192.168.1.77");

    // A logger that holds each answer until the window has turned a few more
    // times: the window keeps turning while the set-up reads and writes, and
    // each ends as before. A window that waited in place would never turn, and
    // the request would run out of its wait.
    tervixFake->SetBeforeAnswer([&turns] {
        const int seen = turns.Turns();
        testkit::WaitUntil([&] { return turns.Turns() >= seen + testkit::kFewTurns; },
                           std::chrono::milliseconds(2 * kAnswerWaitMs));
    });
    int modifyTurns = -1, readTurns = -1, writeTurns = -1;
    h.modal.hook = [&](QDialog& d) {
        using namespace net_setup;
        modifyTurns = turns.Turns();  // while the search dialog read the logger's settings
        auto& setup = dynamic_cast<CDialogNetDeviceNetConfig&>(d);
        EXPECT_EQ(setup.Ctrl<CIpAddressEdit>(IDC_LAN_IP)->Text(), "192.168.1.77");
        turns.Reset();
        setup.Ctrl<QPushButton>(IDC_READ)->click();
        readTurns = turns.Turns();
        EXPECT_EQ(setup.Ctrl<CIpAddressEdit>(IDC_LAN_IP)->Text(), "192.168.1.77");
        turns.Reset();
        setup.Ctrl<QPushButton>(IDC_WRITE)->click();
        writeTurns = turns.Turns();
        return IDCANCEL;
    };
    h.boxes.shown.clear();
    turns.Reset();
    dlg.Ctrl<QPushButton>(search_net::IDC_MODIFY)->click();
    EXPECT_GE(modifyTurns, testkit::kFewTurns);
    EXPECT_GE(readTurns, testkit::kFewTurns);
    EXPECT_GE(writeTurns, testkit::kFewTurns);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"设置设备信息成功！"}));
    tervixFake->SetBeforeAnswer(nullptr);

    dlg.Ctrl<QPushButton>(IDOK)->click();
    EXPECT_EQ(dlg.GetSelectedDevice().Mac, tervixFake->MacText());
}

}  // namespace

}  // namespace nettest
