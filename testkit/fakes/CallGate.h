#pragma once
// A gate a scripted device call waits at, so a test can hold a long device job
// (a file read, a log fetch) while it drives the window, then let it finish.
// Open at first. Every wait is bounded against a hang only: a held call goes
// on by itself after that, so a broken test fails instead of hanging, and a
// loaded machine never lets a call through the test still holds.
#include "testkit/Wait.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testkit {

class CallGate {
public:
    // Calls that reach the gate from now on wait at it.
    void Close() {
        std::lock_guard lock(m_lock);
        m_open = false;
    }
    // Lets the held calls and every later one through.
    void Open() {
        {
            std::lock_guard lock(m_lock);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Calls waiting at the gate now.
    int Held() const {
        std::lock_guard lock(m_lock);
        return m_held;
    }
    // Calls that have reached the gate so far, held or not.
    int Reached() const {
        std::lock_guard lock(m_lock);
        return m_reached;
    }
    // Test side: true once at least `count` calls wait at the gate.
    bool WaitHeld(int count = 1, std::chrono::milliseconds timeout = kHangBound) const {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, timeout, [&] { return m_held >= count; });
    }
    // Device side: waits while the gate is closed, at most `limit`.
    void Pass(std::chrono::milliseconds limit = kHangBound) {
        std::unique_lock lock(m_lock);
        ++m_reached;
        ++m_held;
        m_changed.notify_all();
        m_changed.wait_for(lock, limit, [&] { return m_open; });
        --m_held;
        m_changed.notify_all();
    }

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    bool m_open = true;
    int m_held = 0;
    int m_reached = 0;
};

}  // namespace testkit
