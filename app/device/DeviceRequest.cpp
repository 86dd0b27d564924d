#include "app/device/DeviceRequest.h"

#include "app/device/DeviceWaitDlg.h"
#include "app/kit/KitMessages.h"
#include "app/kit/UiSeams.h"
#include "foundation/LangResource.h"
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
// "%s": what the device may still do of a command it had when the user stopped waiting.
constexpr UINT kStrStoppedWaitingForCommand = 5383;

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

bool WaitForDeviceJob(QWidget* owner, std::function<void()> job, DeviceCommand command) {
    enum { kEnded = 1, kShowWait, kStopped };
    auto ended = std::make_shared<plat::Event>();
    // Whether the job has begun on the lane, or was dropped before it did.
    enum : int { kQueued, kBegun, kDropped };
    auto begun = std::make_shared<std::atomic<int>>(kQueued);
    QEventLoop loop;
    // Let go of on return: a job the user stopped waiting for ends on the lane, unheard.
    CWindowRelay relay(&loop);
    const bool posted = relay.Run(
        DeviceLane(),
        [job = std::move(job), ended, begun] {
            int queued = kQueued;
            if (!begun->compare_exchange_strong(queued, kBegun)) return;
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
        wait = new CDeviceWaitDlg(parent, command.mayStill);
        wait->setWindowModality(Qt::ApplicationModal);
        QObject::connect(wait.data(), &QDialog::rejected, &loop, [&loop] { loop.exit(kStopped); });
        wait->EnsureBuilt();
        wait->show();
        if (!ended->IsSet()) loop.exec();
    }
    // The window may have gone with its parent meanwhile.
    delete wait.data();
    if (ended->IsSet()) return true;
    // Stopped by the user (or every loop was told to end) while the job runs on.
    // A command not yet begun is not sent; one the device has is said.
    int queued = kQueued;
    if (command.mayStill && !begun->compare_exchange_strong(queued, kDropped)) {
        const std::wstring mayStill = LoadLangString(command.mayStill);
        ShowNoticeMessage(owner && owner->isVisible() ? owner : nullptr,
                          FillPlaceholders(LoadLangString(kStrStoppedWaitingForCommand), {mayStill}));
    }
    return false;
}

// Answers later -----------------------------------------------------------------------------------------

int CDeviceRequest::Pending() { return g_pendingAnswers.load(); }

void CDeviceRequest::NoteStarted() { ++g_pendingAnswers; }

void CDeviceRequest::NoteHandedOver() { --g_pendingAnswers; }

void CDeviceRequest::Drop() {
    if (Busy()) NoteHandedOver();
    m_relay.Reset();
}
