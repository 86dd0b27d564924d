#include "app/device/DeviceRequest.h"

#include "app/device/DeviceWaitDlg.h"
#include "app/kit/UiSeams.h"
#include "platform/Sync.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>

namespace {

// An answer within this time is taken without turning the window's events at
// all: most USB commands are that quick, and a window that does not turn
// cannot be re-entered.
constexpr std::chrono::milliseconds kQuickAnswer(50);
// Until then user input waits (the window still paints and its timers fire);
// then the wait window shows.
constexpr int kShowWaitAfterMs = 400;
// How long the program waits at its end for device calls still running.
constexpr std::chrono::seconds kExitWait(10);

std::atomic<int> g_pendingAnswers{0};

}  // namespace

CCallLane& DeviceLane() {
    // Never freed: freeing waits for the running call without a limit. At the
    // program's end a call still inside a device library gets a bounded time
    // and is then left as it is.
    static CCallLane* const lane = new CCallLane;
    static const struct EndWait {
        ~EndWait() { lane->WaitIdle(kExitWait); }
    } endWait;
    return *lane;
}

// Waiting in place ------------------------------------------------------------------------------------

bool WaitForDeviceJob(QWidget* owner, std::function<void()> job) {
    enum { kEnded = 1, kShowWait, kStopped };
    auto ended = std::make_shared<plat::Event>();
    QEventLoop loop;
    // Let go of on return: a job the user stopped waiting for ends on the lane, unheard.
    CWindowRelay relay(&loop);
    const bool posted = relay.Run(
        DeviceLane(),
        [job = std::move(job), ended] {
            job();
            ended->Set();
        },
        [&loop] { loop.exit(kEnded); });
    if (!posted) return false;
    if (ended->Wait(kQuickAnswer)) return true;
    // Without an application, or off its thread, there are no window events to keep turning.
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        ended->Wait();
        return true;
    }

    QTimer::singleShot(kShowWaitAfterMs, &loop, [&loop] { loop.exit(kShowWait); });
    QPointer<CDeviceWaitDlg> wait;
    if (loop.exec(QEventLoop::ExcludeUserInputEvents) == kShowWait && !ended->IsSet()) {
        // Over the window that waits, when it shows; else over whatever is in front.
        QWidget* parent = owner && owner->isVisible() ? owner->window() : DialogOwner(nullptr);
        wait = new CDeviceWaitDlg(parent);
        wait->setWindowModality(Qt::ApplicationModal);
        QObject::connect(wait.data(), &QDialog::rejected, &loop, [&loop] { loop.exit(kStopped); });
        wait->EnsureBuilt();
        wait->show();
        if (!ended->IsSet()) loop.exec();
    }
    // The window may have gone with its parent meanwhile.
    delete wait.data();
    // Stopped by the user (or every loop was told to end) while the job runs on.
    return ended->IsSet();
}

// Answers later -----------------------------------------------------------------------------------------

int CDeviceRequest::Pending() { return g_pendingAnswers.load(); }

void CDeviceRequest::NoteStarted() { ++g_pendingAnswers; }

void CDeviceRequest::NoteHandedOver() { --g_pendingAnswers; }

void CDeviceRequest::Drop() {
    if (Busy()) NoteHandedOver();
    m_relay.Reset();
}
