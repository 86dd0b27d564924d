// Device requests off the window's thread: while a device holds its answer the
// window's events keep turning (a timer keeps firing and lets the device
// answer), the answer comes back with the device's reply, the user can stop
// waiting, and an answer nobody waits for any more reaches nobody.
#include "app/device/DeviceRequest.h"
#include "app/device/DeviceWaitDlg.h"
#include "testkit/QtTestApp.h"
#include "testkit/Wait.h"
#include "testkit/fakes/FakeDeviceManager.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QApplication>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A device whose log fetch waits at a gate and which tells how it answered
// on the thread that asked.
class GatedLogDevice : public testkit::FakeDeviceManager {
public:
    int GetDeviceLogSize() override {
        const int size = FakeDeviceManager::GetDeviceLogSize();
        t_reply = DeviceReply::Unreadable;
        return size;
    }
    DeviceReply LastReply() const override { return t_reply; }

private:
    static inline thread_local DeviceReply t_reply = DeviceReply::Unknown;
};

// A timer of the window that opens the device's gate at its fifth tick.
struct GateTimer {
    explicit GateTimer(testkit::CallGate& gate) {
        QObject::connect(&timer, &QTimer::timeout, [this, &gate] {
            if (++ticks == 5) gate.Open();
        });
        timer.start(10);
    }
    QTimer timer;
    int ticks = 0;
};

CDeviceWaitDlg* ShownWaitWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* wait = qobject_cast<CDeviceWaitDlg*>(w); wait && wait->isVisible()) return wait;
    return nullptr;
}

class DeviceRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        devices.deviceLog = std::string("12345");
        devices.logGate.Close();
    }
    void TearDown() override {
        devices.logGate.Open();
        EXPECT_TRUE(DeviceLane().WaitIdle(testkit::kHangBound));
    }

    testkit::PageHarness h{3};
    GatedLogDevice devices;
    testkit::ScopedDeviceMgr use{&devices};
};

TEST_F(DeviceRequestTest, TheWindowTurnsWhileItWaitsAndGetsTheAnswerWithTheReply) {
    GateTimer timer(devices.logGate);
    const auto size = WaitForDevice(nullptr, [](IDeviceMgr& d) { return d.GetDeviceLogSize(); });
    // The device answered only once the window had turned five times.
    EXPECT_GE(timer.ticks, 5);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->value, 5);
    EXPECT_EQ(size->reply, DeviceReply::Unreadable);
}

TEST_F(DeviceRequestTest, TheUserStopsWaitingWhileTheDeviceHoldsItsAnswer) {
    QWidget window;
    window.show();
    // The wait window comes up after a moment; its button stops the wait.
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [] {
        if (CDeviceWaitDlg* wait = ShownWaitWindow()) {
            testkit::ShotIfAsked(wait->window(), "device_wait_shown");
            testkit::ClickIn(wait, IDCANCEL);
        }
    });
    stopper.start(20);
    const auto size = WaitForDevice(&window, [](IDeviceMgr& d) { return d.GetDeviceLogSize(); });
    EXPECT_FALSE(size.has_value());
    EXPECT_EQ(devices.logGate.Held(), 1);  // the device still holds it
    EXPECT_EQ(ShownWaitWindow(), nullptr);
    // The late answer is dropped with its work.
    devices.logGate.Open();
    EXPECT_TRUE(DeviceLane().WaitIdle(testkit::kHangBound));
    EXPECT_EQ(devices.CallCount("GetDeviceLogSize"), 1);
}

TEST_F(DeviceRequestTest, AnswersComeLaterOnTheWindowsThreadUnlessLetGo) {
    QObject window;
    CDeviceRequest request(&window);
    int delivered = 0;
    QThread* deliveredOn = nullptr;
    auto done = [&](const DeviceAnswer<int>& a) {
        ++delivered;
        deliveredOn = QThread::currentThread();
        EXPECT_EQ(a.value, 5);
    };
    ASSERT_TRUE(request.Start([](IDeviceMgr& d) { return d.GetDeviceLogSize(); }, done));
    EXPECT_TRUE(request.Busy());
    // One request at a time.
    EXPECT_FALSE(request.Start([](IDeviceMgr& d) { return d.GetDeviceLogSize(); }, done));
    ASSERT_TRUE(devices.logGate.WaitHeld());
    devices.logGate.Open();
    ASSERT_TRUE(testkit::WaitUntil([&] {
        QApplication::processEvents();
        return delivered == 1;
    }));
    EXPECT_EQ(deliveredOn, window.thread());
    EXPECT_FALSE(request.Busy());

    // Let go of while the device holds it: the answer never comes.
    devices.logGate.Close();
    ASSERT_TRUE(request.Start([](IDeviceMgr& d) { return d.GetDeviceLogSize(); }, done));
    ASSERT_TRUE(devices.logGate.WaitHeld());
    request.Drop();
    EXPECT_FALSE(request.Busy());
    devices.logGate.Open();
    EXPECT_TRUE(DeviceLane().WaitIdle(testkit::kHangBound));
    QApplication::processEvents();
    EXPECT_EQ(delivered, 1);

    // Let go of while its answer waits in the window's queue: not handed over, nothing owed.
    ASSERT_TRUE(request.Start([](IDeviceMgr& d) { return d.GetDeviceLogSize(); }, done));
    EXPECT_TRUE(DeviceLane().WaitIdle(testkit::kHangBound));
    request.Drop();
    QApplication::processEvents();
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(CDeviceRequest::Pending(), 0);
}

TEST_F(DeviceRequestTest, AWindowThatGoesTakesItsRequestWithIt) {
    int delivered = 0;
    {
        QObject window;
        CDeviceRequest request(&window);
        ASSERT_TRUE(request.Start([](IDeviceMgr& d) { return d.GetDeviceLogSize(); },
                                  [&](const DeviceAnswer<int>&) { ++delivered; }));
        ASSERT_TRUE(devices.logGate.WaitHeld());
    }
    devices.logGate.Open();
    EXPECT_TRUE(DeviceLane().WaitIdle(testkit::kHangBound));
    QApplication::processEvents();
    EXPECT_EQ(delivered, 0);
}

// Plain, and for a command the device carries out once it has it (an erase): its line fits too.
TEST_F(DeviceRequestTest, TheWaitWindowLooksRightInBothLanguages) {
    for (auto [language, name] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, {testkit::UiLanguage::English, "en"}}) {
        h.SetLanguage(language);
        for (const UINT mayStill : {0u, 5384u}) {
            CDeviceWaitDlg dlg(nullptr, mayStill);
            dlg.EnsureBuilt();
            const auto problems = testkit::DialogLookProblems(&dlg, dlg, language == testkit::UiLanguage::English);
            EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
            testkit::ShotIfAsked(&dlg, std::string(mayStill ? "device_wait_erase_" : "device_wait_") + name);
        }
    }
}

}  // namespace
