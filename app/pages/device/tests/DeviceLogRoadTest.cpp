// The device log dialog through the device manager and the TERVIXFD protocol
// against a fake logger on loopback: a long log of one line, a device that
// floods far more than it may announce, and one that trickles its answer.
// While each fetch runs and its result is shown, the window's events keep
// turning (a timer keeps firing), and the fetch ends with what it found.
#include "app/comm/DeviceMgr.h"
#include "app/comm/TERVIXFDNetProtocol.h"
#include "app/comm/tests/NetFakeFixture.h"
#include "app/device/DeviceUtility.h"
#include "foundation/LangResource.h"
#include "app/pages/device/DialogDeviceLog.h"
#include "app/pages/device/DialogDeviceLogIds.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace device_log;
using namespace nettest;

// The longest the window may go without turning its events: generous, far
// from a speed goal; a window that lays out a log of one line stays away for
// many seconds.
constexpr qint64 kMaxStallMs = 2000;

class DeviceLogRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = MakeFake(FakeNetDevice::Family::TervixFd, "127.0.0.3", 0, 0x33, 108);
        endpoint = MakeEndpoint(fake->Port(), {"127.0.0.3"});
        protocol = std::make_unique<CTERVIXFDNetProtocol>(endpoint.get());
        DeviceMgrTransports t;
        t.tervixFd = protocol.get();
        devices = std::make_unique<CDeviceMgr>(std::move(t));
        devices->SetTervixFdReceive(true);
        DevConnectInfo d;
        d.Model = 16;
        d.ConnKind = DevConnTervixFdNet;
        d.Mac = fake->MacText();
        d.Ip = L"127.0.0.3";
        devices->SetCurrentDevice(&d);
        use = std::make_unique<testkit::ScopedDeviceMgr>(devices.get());
    }
    void TearDown() override {
        use.reset();
        devices.reset();
        protocol.reset();
        SetNetRequestDeadlineMs(60000);
    }

    // Fetches and waits (bounded) until the dialog is idle again, measuring the
    // longest pause of a 20 ms timer meanwhile.
    qint64 FetchAndMeasure(CDialogDeviceLog& dlg) {
        QTimer tick;
        QElapsedTimer since;
        qint64 longest = 0;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, since.restart());
        });
        tick.start(20);
        since.start();
        // Shown, as the user sees it: a shown edit lays out what it holds.
        dlg.show();
        testkit::ClickIn(&dlg, IDC_FETCH);
        QElapsedTimer bound;
        bound.start();
        while (bound.elapsed() < 120000 && !dlg.Ctrl<QPushButton>(IDC_FETCH)->isEnabled())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(dlg.Ctrl<QPushButton>(IDC_FETCH)->isEnabled()) << "the fetch did not end";
        return std::max(longest, since.elapsed());
    }

    testkit::PageHarness h{16};
    std::unique_ptr<FakeNetDevice> fake;
    std::unique_ptr<CUdpEndpoint> endpoint;
    std::unique_ptr<CTERVIXFDNetProtocol> protocol;
    std::unique_ptr<CDeviceMgr> devices;
    std::unique_ptr<testkit::ScopedDeviceMgr> use;
};

TEST_F(DeviceLogRoadTest, ALogOfOneLongLineIsShownWhileTheWindowKeepsTurning) {
    const std::string log(600 * 1024, 'x');
    fake->SetLog(testkit::Bytes(log.begin(), log.end()));
    CDialogDeviceLog dlg;
    dlg.EnsureBuilt();
    EXPECT_LT(FetchAndMeasure(dlg), kMaxStallMs);
    EXPECT_TRUE(h.boxes.shown.empty());
    EXPECT_EQ(dlg.LogBytes(), log);  // kept as received for the saved file
    const QString shown = dlg.Ctrl<QPlainTextEdit>(IDC_LOG)->toPlainText();
    EXPECT_EQ(shown.count(QLatin1Char('x')), static_cast<int>(log.size()));
    // Broken for display only.
    for (const QString& line : shown.split(QLatin1Char('\n'))) ASSERT_LE(line.size(), 1000);
}

TEST_F(DeviceLogRoadTest, FetchesThatFailSayWhy) {
    const struct {
        const char* what;
        std::function<void()> arrange;
        DeviceReply reply;
        int mostAnswers;  // the fake answered at most this many packets
    } cases[] = {
        // Announces 65535 packets (64 MiB) and would send every one: a log is never that long.
        {"flood", [&] { fake->SetLog({'a'}); fake->SetForcedCount(65535); fake->SetFloodPulls(true); },
         DeviceReply::Unreadable, 1},
        // Answers every packet, slowly: the whole request has its deadline.
        {"trickle", [&] {
             const std::string log(40 * 1024, 'y');
             fake->SetLog(testkit::Bytes(log.begin(), log.end()));
             fake->SetAnswerDelay(150);
             SetNetRequestDeadlineMs(1000);
         },
         DeviceReply::NoAnswer, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake->SetForcedCount(-1);
        fake->SetFloodPulls(false);
        fake->SetAnswerDelay(0);
        SetNetRequestDeadlineMs(60000);
        c.arrange();
        const int before = fake->AnswersSent();
        h.boxes.shown.clear();
        CDialogDeviceLog dlg;
        dlg.EnsureBuilt();
        EXPECT_LT(FetchAndMeasure(dlg), kMaxStallMs);
        EXPECT_LE(fake->AnswersSent() - before, c.mostAnswers);
        EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{
                                       LoadLangString(705) + L"\n" + DeviceReplyText(c.reply, devices->GetCurDevice())}));
        EXPECT_NE(h.boxes.Texts().back().find(L"127.0.0.3"), std::wstring::npos);
        EXPECT_TRUE(dlg.LogBytes().empty());
    }
}

}  // namespace
