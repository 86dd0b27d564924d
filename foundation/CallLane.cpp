/*
 * Runs queued calls one at a time on a worker thread that the first Post starts. Post, Stop and
 * Run share the queue and two flags under m_lock, and m_changed signals both new work and
 * idleness. A stopped lane cannot be restarted.
 */
#include "foundation/CallLane.h"

#include "foundation/LogFile.h"

#include <exception>

CCallLane::~CCallLane() { Stop(); }

bool CCallLane::Post(Call call) {
    {
        std::lock_guard lock(m_lock);
        if (m_stopped) return false;
        m_calls.push_back(std::move(call));
        if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    }
    // The worker and the WaitIdle callers wait on one condition variable; notify_one could wake
    // just a waiter and leave the call lying.
    m_changed.notify_all();
    return true;
}

bool CCallLane::IsIdle() const {
    std::lock_guard lock(m_lock);
    return m_calls.empty() && !m_running;
}

bool CCallLane::WaitIdle(std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, limit, [this] { return m_calls.empty() && !m_running; });
}

void CCallLane::Stop() {
    std::thread thread;
    {
        std::lock_guard lock(m_lock);
        m_stopped = true;
        m_calls.clear();
        thread = std::move(m_thread);
    }
    m_changed.notify_all();
    // Joined with m_lock released, since Run needs it to finish. A call must not stop its own
    // lane: the thread would join itself.
    if (thread.joinable()) thread.join();
}

void CCallLane::Run() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopped || !m_calls.empty(); });
        if (m_calls.empty()) return;  // stopped
        Call call = std::move(m_calls.front());
        m_calls.pop_front();
        m_running = true;
        lock.unlock();
        try {
            call();
        } catch (const std::exception& e) {
            LOG_LINE("CCallLane::Run", "a call ended with an exception: %s", e.what());
        } catch (...) {
            LOG_LINE("CCallLane::Run", "a call ended with an exception");
        }
        // Whatever the call held goes before the lane reports itself idle.
        call = nullptr;
        lock.lock();
        m_running = false;
        m_changed.notify_all();
    }
}
