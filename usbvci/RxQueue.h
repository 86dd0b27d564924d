#pragma once
// A first-in first-out queue of fixed-size items with its own lock and a
// not-empty signal that is set exactly while the queue holds items. The receive
// thread is its only writer; callers read.
#include "platform/Sync.h"

#include <chrono>
#include <deque>
#include <mutex>

template <typename T>
class RxQueue {
public:
    void Push(const T& item) {
        std::lock_guard lock(m_);
        items_.push_back(item);
        if (items_.size() == 1) notEmpty_.Set();
    }
    bool Pop(T* out) {
        std::lock_guard lock(m_);
        if (items_.empty()) return false;
        *out = items_.front();
        items_.pop_front();
        if (items_.empty()) notEmpty_.Reset();
        return true;
    }
    std::size_t Count() const {
        std::lock_guard lock(m_);
        return items_.size();
    }
    void Clear() {
        std::lock_guard lock(m_);
        items_.clear();
        notEmpty_.Reset();
    }
    // Waits for an item; waitMs of all ones waits without limit.
    bool WaitNotEmpty(unsigned waitMs) {
        if (waitMs == 0xFFFFFFFFu) {
            notEmpty_.Wait();
            return true;
        }
        return notEmpty_.Wait(std::chrono::milliseconds(waitMs));
    }

private:
    mutable std::mutex m_;
    std::deque<T> items_;
    plat::Event notEmpty_{true, false};
};
