#include "SafeThread.h"

#include <system_error>

CSafeThread::~CSafeThread() {
    Terminate();
}

void CSafeThread::LaunchThread(std::thread& out) {
    out = std::thread(&CSafeThread::ThreadProc, this);
}

BOOL CSafeThread::Start() {
    std::thread finished;
    {
        std::lock_guard lock(lock_);
        if (state_ != STATE_IDLE) return FALSE;
        // A body that ended by itself left its thread to be collected here.
        finished = std::move(thread_);
    }
    if (finished.joinable()) finished.join();

    std::lock_guard lock(lock_);
    if (state_ != STATE_IDLE || thread_.joinable()) return FALSE;
    stop_.store(0, std::memory_order_release);
    SignalStop(FALSE);
    state_ = STATE_RUNNING;
    try {
        LaunchThread(thread_);
    } catch (const std::system_error&) {
        state_ = STATE_IDLE;
        return FALSE;
    }
    if (!thread_.joinable()) {
        state_ = STATE_IDLE;
        return FALSE;
    }
    threadId_ = thread_.get_id();
    return TRUE;
}

BOOL CSafeThread::StartAgain() {
    if (Start()) return TRUE;
    StopAndJoin();
    return Start();
}

BOOL CSafeThread::StopAndJoin() {
    std::thread running;
    BOOL wasRunning = FALSE;
    {
        std::lock_guard lock(lock_);
        if (state_ != STATE_IDLE) {
            wasRunning = TRUE;
            stop_.store(1, std::memory_order_release);
            SignalStop(TRUE);
            if (state_ == STATE_SUSPENDED) state_ = STATE_RUNNING;
        }
        running = std::move(thread_);
    }
    // Never wait while holding the lock: the thread takes it to clean up.
    if (running.joinable() && running.get_id() != std::this_thread::get_id()) running.join();
    else if (running.joinable()) running.detach();
    if (wasRunning) {
        std::lock_guard lock(lock_);
        state_ = STATE_IDLE;
        threadId_ = {};
    }
    return wasRunning;
}

BOOL CSafeThread::Stop() { return StopAndJoin(); }

BOOL CSafeThread::Terminate() { return StopAndJoin(); }

int CSafeThread::GetState() const {
    std::lock_guard lock(lock_);
    return state_;
}

std::thread::id CSafeThread::GetThreadId() const {
    std::lock_guard lock(lock_);
    return threadId_;
}

void CSafeThread::ThreadProc() {
    DWORD code = Run();
    exitCode_.store(code);
    std::lock_guard lock(lock_);
    // Ended on its own: the object becomes idle at once. When a stop was asked
    // for, the stopper resets the state after its wait.
    if (!IsStopRequested()) {
        state_ = STATE_IDLE;
        threadId_ = {};
    }
}
