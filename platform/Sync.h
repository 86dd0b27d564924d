#pragma once
// Events and locks with the semantics the worker threads rely on.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace plat {

// A signalled/unsignalled flag threads wait on. A manual-reset event stays set
// until Reset; an auto-reset event releases one waiter and clears itself.
class Event {
public:
    explicit Event(bool manualReset = true, bool initiallySet = false)
        : manual_(manualReset), set_(initiallySet) {}
    void Set() {
        std::lock_guard lock(m_);
        set_ = true;
        if (manual_) cv_.notify_all();
        else cv_.notify_one();
    }
    void Reset() {
        std::lock_guard lock(m_);
        set_ = false;
    }
    bool IsSet() const {
        std::lock_guard lock(m_);
        return set_;
    }
    // Waits until set; returns false when the time-out passed first.
    bool Wait(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_);
        if (!cv_.wait_for(lock, timeout, [this] { return set_; })) return false;
        if (!manual_) set_ = false;
        return true;
    }
    void Wait() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return set_; });
        if (!manual_) set_ = false;
    }

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    const bool manual_;
    bool set_;
};

// A critical section may be entered again by the thread that holds it.
using CriticalSection = std::recursive_mutex;

}  // namespace plat
