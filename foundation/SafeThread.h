#pragma once
// Base of every long-lived worker thread: the subclass supplies the body and a
// way to wake it; the base starts the thread, stops it and waits for it, and keeps
// its state consistent between the owner and the thread itself.
//
// The body runs once (a body that repeats loops by itself and checks
// IsStopRequested() or its own event between rounds). A subclass must stop its
// thread in its own destructor: the base can only wait for it, never kill it.
#include "platform/WinTypes.h"

#include <atomic>
#include <mutex>
#include <thread>

class CSafeThread {
public:
    enum State : int { STATE_IDLE = 0, STATE_RUNNING = 1, STATE_SUSPENDED = 2 };

    CSafeThread() = default;
    virtual ~CSafeThread();
    CSafeThread(const CSafeThread&) = delete;
    CSafeThread& operator=(const CSafeThread&) = delete;

    // Starts the body on a new thread when the object is idle. FALSE when a
    // thread already runs or the thread could not be created (the object then
    // stays idle and can be started again).
    BOOL Start();
    // Starts the body again once its owner knows the last run has done its work:
    // a body that has told so may still be on its way out of its thread, and is
    // waited for here rather than taken for a run under way. Only for owners
    // that know their last run is done: one still at work is stopped.
    BOOL StartAgain();
    // Asks the body to stop and waits for it without a time-out. FALSE when no
    // thread was running. Afterwards the object is idle.
    BOOL Stop();
    // Nothing kills a thread here: the same as Stop, for owners that tear down.
    BOOL Terminate();

    int GetState() const;
    bool IsStopRequested() const { return stop_.load(std::memory_order_acquire) != 0; }
    std::thread::id GetThreadId() const;

protected:
    // The thread body; its result is the thread's exit code.
    virtual DWORD Run() = 0;
    // Called under the lock: with FALSE just before a start, with TRUE when a stop
    // is requested. Set or reset the subclass's own event here; take no lock that
    // the body holds while calling into the base.
    virtual void SignalStop(BOOL stop) = 0;
    // Creates the thread; a test replaces it to see a failed start.
    virtual void LaunchThread(std::thread& out);

    DWORD ExitCode() const { return exitCode_.load(); }

private:
    void ThreadProc();
    BOOL StopAndJoin();

    std::atomic<int> stop_{0};
    std::thread thread_;
    std::thread::id threadId_;
    int state_ = STATE_IDLE;
    std::atomic<DWORD> exitCode_{0};
    mutable std::recursive_mutex lock_;
};
