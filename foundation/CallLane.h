#pragma once
// One thread that runs posted calls one after another, in the order posted.
// Windows hand it the calls that may block (a server that answers slowly, a
// device that does not answer) and go on answering the user; the calls of one
// lane never run at the same time, so a library that wants its calls one at a
// time gets them so. The thread starts with the first call.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CCallLane {
public:
    using Call = std::function<void()>;

    CCallLane() = default;
    // Drops the calls not started and waits for the running one to return.
    ~CCallLane();
    CCallLane(const CCallLane&) = delete;
    CCallLane& operator=(const CCallLane&) = delete;

    // Queues the call; false (and nothing queued) once the lane has stopped.
    bool Post(Call call);
    // True when no call runs or waits.
    bool IsIdle() const;
    // Waits at most `limit` for the lane to become idle; true when it is.
    bool WaitIdle(std::chrono::milliseconds limit) const;
    // Refuses further calls, drops the waiting ones and waits for the running one.
    void Stop();

private:
    void Run();

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::deque<Call> m_calls;
    bool m_running = false;  // a call is being run
    bool m_stopped = false;
    std::thread m_thread;
};
