// The device log dialog through the device manager and the TERVIXFD protocol
// against a fake logger on loopback: a long log of one line, a device that
// floods far more than it may announce, one that trickles its answer for
// longer than a request may stay silent, and one that stops answering.
// While each fetch runs and its result is shown, the window's events keep
// turning (a timer keeps firing), and the fetch ends with what it found.
#include "app/comm/DeviceMgr.h"
#include "app/comm/TERVIXFDNetProtocol.h"
#include "app/comm/tests/NetFakeFixture.h"
#include "app/device/DeviceUtility.h"
#include "foundation/LangResource.h"
#include "app/pages/device/DialogDeviceLog.h"
#include "app/pages/device/DialogDeviceLogIds.h"
#include "platform/CodePage.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/Wait.h"
#include "testkit/pages/PageHarness.h"

#include <QApplication>
#include "testkit/pages/LoopTurns.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

namespace nettest {

namespace {

class DeviceLogRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = MakeFake(FakeNetDevice::Family::TervixFd, "127.0.0.3", 0, 0x33, 108);
        net = std::make_unique<FdLoggerDevices>(MakeEndpoint(fake->Port(), {"127.0.0.3"}), fake->MacText(),
                                                L"127.0.0.3");
        devices = net->devices.get();
        use = std::make_unique<testkit::ScopedDeviceMgr>(devices);
    }
    void TearDown() override {
        fake->SetBeforeAnswer(nullptr);
        SetNetSilenceClock(nullptr);
        use.reset();
        net.reset();
        SetNetRequestSilenceMs(60000);
        SetNetTimeLimits(2000, 30000);
    }

    // Fetches and waits (bounded) until the dialog is idle again; false when it is not.
    static bool Fetch(CDialogDeviceLog& dlg) {
        // Shown, as the user sees it: a shown edit lays out what it holds.
        dlg.show();
        testkit::ClickIn(&dlg, device_log::IDC_FETCH);
        QElapsedTimer bound;
        bound.start();
        while (bound.elapsed() < 120000 && !dlg.Ctrl<QPushButton>(device_log::IDC_FETCH)->isEnabled())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return dlg.Ctrl<QPushButton>(device_log::IDC_FETCH)->isEnabled();
    }
    // Fetches as above; how often the window's loop turned meanwhile.
    int FetchCountingTurns(CDialogDeviceLog& dlg) {
        testkit::LoopTurns loop;
        EXPECT_TRUE(Fetch(dlg)) << "the fetch did not end";
        return loop.Turns();
    }

    testkit::PageHarness h{16};
    // The test's clock of a trickling device, the window's turns, and the
    // answers the window did not turn for.
    std::atomic<std::uint64_t> clockMs{0};
    std::atomic<int> turns{0};
    std::atomic<int> unturned{0};
    std::unique_ptr<FakeNetDevice> fake;
    std::unique_ptr<FdLoggerDevices> net;
    CDeviceMgr* devices = nullptr;
    std::unique_ptr<testkit::ScopedDeviceMgr> use;
};

TEST_F(DeviceLogRoadTest, ALogOfOneLongLineIsShownWhileTheWindowKeepsTurning) {
    const std::string log(600 * 1024, 'x');
    fake->SetLog(testkit::Bytes(log.begin(), log.end()));
    CDialogDeviceLog dlg;
    dlg.EnsureBuilt();
    EXPECT_GE(FetchCountingTurns(dlg), testkit::kFewTurns);
    EXPECT_TRUE(h.boxes.shown.empty());
    EXPECT_EQ(dlg.LogBytes(), log);  // kept as received for the saved file
    const QString shown = dlg.Ctrl<QPlainTextEdit>(device_log::IDC_LOG)->toPlainText();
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
        // Answers the first packets, then nothing more: a request that stays
        // silent ends, and the device is named.
        {"stall", [&] {
             const std::string log(12 * 1024, 'y');
             fake->SetLog(testkit::Bytes(log.begin(), log.end()));
             fake->QueueFaults({FakeFault::None, FakeFault::None, FakeFault::None, FakeFault::Drop, FakeFault::Drop,
                                FakeFault::Drop, FakeFault::Drop, FakeFault::Drop, FakeFault::Drop});
             SetNetTimeLimits(100, 30000);
             SetNetRequestSilenceMs(350);
         },
         DeviceReply::NoAnswer, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake->SetForcedCount(-1);
        fake->SetFloodPulls(false);
        fake->SetAnswerDelay(0);
        SetNetRequestSilenceMs(60000);
        SetNetTimeLimits(2000, 30000);
        c.arrange();
        const int before = fake->AnswersSent();
        h.boxes.shown.clear();
        CDialogDeviceLog dlg;
        dlg.EnsureBuilt();
        EXPECT_TRUE(Fetch(dlg)) << "the fetch did not end";
        EXPECT_LE(fake->AnswersSent() - before, c.mostAnswers);
        EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{
                                       LoadLangString(705) + L"\n" + DeviceReplyText(c.reply, devices->GetCurDevice())}));
        EXPECT_NE(h.boxes.Texts().back().find(L"127.0.0.3"), std::wstring::npos);
        EXPECT_TRUE(dlg.LogBytes().empty());
    }
}

// A device that answers every packet, but each one slowly: by the test's
// clock each answer comes 300 ms after its request, so the whole fetch takes
// ten times as long as a request may stay silent (400 ms), and the log arrives
// whole. Each answer is held until the window has turned its events once more:
// the window keeps turning while the device trickles.
TEST_F(DeviceLogRoadTest, ALogThatTricklesArrivesWhole) {
    std::string log;
    for (int i = 0; log.size() < 12 * 1024; ++i) log += "line " + std::to_string(i) + "\n";
    fake->SetLog(testkit::Bytes(log.begin(), log.end()));
    SetNetTimeLimits(kAnswerWaitMs, 30000);  // every answer comes: a long wait costs nothing
    SetNetRequestSilenceMs(400);
    SetNetSilenceClock([this] { return clockMs.load(); });
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [this] { ++turns; });
    turn.start(10);
    fake->SetBeforeAnswer([this] {
        clockMs += 300;
        const int seen = turns.load();
        if (!testkit::WaitUntil([&] { return turns.load() > seen; }, testkit::kHangBound)) ++unturned;
    });
    CDialogDeviceLog dlg;
    dlg.EnsureBuilt();
    ASSERT_TRUE(Fetch(dlg)) << "the fetch did not end";
    EXPECT_EQ(unturned.load(), 0) << "answers the window did not turn for";
    EXPECT_TRUE(h.boxes.shown.empty()) << (h.boxes.shown.empty() ? "" : plat::WideToUtf8(h.boxes.Texts().front()));
    EXPECT_TRUE(dlg.LogBytes() == log) << dlg.LogBytes().size() << " of " << log.size() << " bytes";
    EXPECT_GE(fake->AnswersSent(), 13);
    EXPECT_GE(clockMs.load(), 10u * 400u);
}

}  // namespace

namespace {

// The user who closes the window while a slow fetch runs (and says yes to
// stopping it) ends the fetch at its next packet: the device is not asked for
// the rest of its log, and the next request does not wait behind it.
TEST_F(DeviceLogRoadTest, ClosingTheWindowEndsTheFetch) {
    fake->SetLog(testkit::Bytes(64 * 1024, 'z'));  // 64 packets
    fake->SetAnswerDelay(50);
    CDialogDeviceLog dlg;
    dlg.EnsureBuilt();
    dlg.show();
    testkit::ClickIn(&dlg, device_log::IDC_FETCH);
    ASSERT_TRUE(Eventually([&] { return RequestsOf(*fake, 4, 1).size() >= 4; }));
    h.boxes.answers = {IDYES};
    dlg.reject();  // the close box: the close button waits for the fetch
    EXPECT_FALSE(dlg.isVisible());
    ASSERT_TRUE(DeviceLane().WaitIdle(testkit::kHangBound));
    EXPECT_LT(RequestsOf(*fake, 4, 1).size(), 12u);
}

}  // namespace

}  // namespace nettest
