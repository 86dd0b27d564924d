#include "app/device/DeviceRequest.h"

#include "app/device/DeviceWaitDlg.h"
#include "app/kit/UiSeams.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// An answer within this time is taken without turning the window's events at
// all: most USB commands are that quick, and a window that does not turn
// cannot be re-entered.
constexpr std::chrono::milliseconds kQuickAnswer(50);
// Until then user input waits (the window still paints and its timers fire);
// then the wait window shows.
constexpr int kShowWaitAfterMs = 400;
// How long the program waits at its end for requests whose windows let them go.
constexpr std::chrono::seconds kExitWait(10);

// Works whose owners let go of them while they ran.
class CReleasedWorks {
public:
    ~CReleasedWorks() {
        // The program ends: give the device calls a bounded time to return.
        Wait(kExitWait);
        // A work still inside a device call is left as it is: freeing it would
        // wait for that call without a limit.
        std::lock_guard lock(m_lock);
        for (auto& work : m_works) static_cast<void>(work.release());
    }

    void Add(std::unique_ptr<CDeviceWork> work) {
        std::vector<std::unique_ptr<CDeviceWork>> ended;
        std::lock_guard lock(m_lock);
        m_works.push_back(std::move(work));
        ended = TakeEnded();
        // Those ended are freed here: each joins a thread that has finished its work.
    }

    bool Wait(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::vector<CDeviceWork*> waiting;
        {
            std::lock_guard lock(m_lock);
            for (auto& work : m_works) waiting.push_back(work.get());
        }
        for (CDeviceWork* work : waiting) {
            const auto now = std::chrono::steady_clock::now();
            work->WaitEnded(deadline > now ? std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)
                                           : std::chrono::milliseconds(0));
        }
        std::vector<std::unique_ptr<CDeviceWork>> ended;
        std::lock_guard lock(m_lock);
        ended = TakeEnded();
        return m_works.empty();
    }

private:
    std::vector<std::unique_ptr<CDeviceWork>> TakeEnded() {
        std::vector<std::unique_ptr<CDeviceWork>> ended;
        auto split = std::stable_partition(m_works.begin(), m_works.end(), [](const auto& w) { return !w->Ended(); });
        std::move(split, m_works.end(), std::back_inserter(ended));
        m_works.erase(split, m_works.end());
        return ended;
    }

    std::mutex m_lock;
    std::vector<std::unique_ptr<CDeviceWork>> m_works;
};

CReleasedWorks& Released() {
    static CReleasedWorks released;
    return released;
}

}  // namespace

// Work -------------------------------------------------------------------------------------------------

CDeviceWork::CDeviceWork(Job job, Job ended) : m_job(std::move(job)), m_ended(std::move(ended)) {}

CDeviceWork::~CDeviceWork() { Stop(); }

void CDeviceWork::Launch() {
    if (!Start()) RunJob();
}

DWORD CDeviceWork::Run() {
    RunJob();
    return 1;
}

void CDeviceWork::RunJob() {
    // The device call may take long; nothing is held meanwhile.
    if (m_job) m_job();
    {
        std::lock_guard lock(m_lock);
        if (m_ended) m_ended();
        m_done = true;
    }
    m_changed.notify_all();
}

void CDeviceWork::Abandon() {
    std::lock_guard lock(m_lock);
    m_ended = nullptr;
}

bool CDeviceWork::Ended() const {
    std::lock_guard lock(m_lock);
    return m_done;
}

bool CDeviceWork::WaitEnded(std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, limit, [this] { return m_done; });
}

void CDeviceWork::Release(std::unique_ptr<CDeviceWork> work) {
    if (!work) return;
    work->Abandon();
    // One that never started has no thread to wait for.
    if (work->GetState() == STATE_IDLE && !work->Ended()) return;
    Released().Add(std::move(work));
}

bool CDeviceWork::WaitReleased(std::chrono::milliseconds limit) { return Released().Wait(limit); }

// Waiting in place ------------------------------------------------------------------------------------

bool WaitForDeviceJob(QWidget* owner, CDeviceWork::Job job) {
    enum { kEnded = 1, kShowWait, kStopped };
    QEventLoop loop;
    // Told on the worker; the loop hears it in its own thread. The work is let
    // go of (or has ended) before the loop goes, so nothing is told to a dead loop.
    auto work = std::make_unique<CDeviceWork>(std::move(job), [&loop] {
        QMetaObject::invokeMethod(&loop, [&loop] { loop.exit(kEnded); }, Qt::QueuedConnection);
    });
    work->Launch();
    if (work->WaitEnded(kQuickAnswer)) return true;
    // Without an application, or off its thread, there are no window events to keep turning.
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        while (!work->WaitEnded(std::chrono::seconds(1))) {
        }
        return true;
    }

    QTimer::singleShot(kShowWaitAfterMs, &loop, [&loop] { loop.exit(kShowWait); });
    int how = loop.exec(QEventLoop::ExcludeUserInputEvents);
    QPointer<CDeviceWaitDlg> wait;
    if (how == kShowWait && !work->Ended()) {
        // Over the window that waits, when it shows; else over whatever is in front.
        QWidget* parent = owner && owner->isVisible() ? owner->window() : DialogOwner(nullptr);
        wait = new CDeviceWaitDlg(parent);
        wait->setWindowModality(Qt::ApplicationModal);
        QObject::connect(wait.data(), &QDialog::rejected, &loop, [&loop] { loop.exit(kStopped); });
        wait->EnsureBuilt();
        wait->show();
        how = work->Ended() ? kEnded : loop.exec();
    }
    // The window may have gone with its parent meanwhile.
    delete wait.data();
    // Stopped by the user (or every loop was told to end): the job goes on alone.
    if (!work->Ended()) {
        CDeviceWork::Release(std::move(work));
        return false;
    }
    return true;
}

// Answers later -----------------------------------------------------------------------------------------

namespace {
std::atomic<int> g_pendingAnswers{0};
}  // namespace

struct CDeviceRequest::State {
    std::unique_ptr<CDeviceWork> work;
    std::uint64_t serial = 0;
};

CDeviceRequest::CDeviceRequest(QObject* receiver) : m_receiver(receiver), m_state(std::make_shared<State>()) {}

CDeviceRequest::~CDeviceRequest() { Drop(); }

bool CDeviceRequest::Busy() const { return m_state->work != nullptr; }

int CDeviceRequest::Pending() { return g_pendingAnswers.load(); }

void CDeviceRequest::Drop() {
    ++m_state->serial;
    if (m_state->work) --g_pendingAnswers;
    CDeviceWork::Release(std::move(m_state->work));
}

void CDeviceRequest::StartJob(CDeviceWork::Job job, std::function<void()> deliver) {
    const std::uint64_t serial = ++m_state->serial;
    std::weak_ptr<State> state = m_state;
    // The receiver lives while the work may report: the request goes with it
    // and lets its work go first.
    QObject* receiver = m_receiver;
    m_state->work = std::make_unique<CDeviceWork>(std::move(job), [receiver, state, serial, deliver] {
        QMetaObject::invokeMethod(
            receiver,
            [state, serial, deliver] {
                const auto s = state.lock();
                if (!s || s->serial != serial || !s->work) return;
                // The thread has done its work: this join is short.
                s->work.reset();
                --g_pendingAnswers;
                deliver();
            },
            Qt::QueuedConnection);
    });
    ++g_pendingAnswers;
    m_state->work->Launch();
}
