#pragma once
// Deadlines of the network clients. They run on the monotonic clock, so a step of
// the wall clock (time sync, the user setting the date) moves no deadline.
#include <chrono>
#include <cstdint>

class IotTimer {
public:
    using Clock = std::chrono::steady_clock;

    // A fresh timer has already expired.
    IotTimer() = default;
    static IotTimer FromMs(std::uint32_t ms) {
        IotTimer t;
        t.CountdownMs(ms);
        return t;
    }
    static IotTimer At(Clock::time_point end) {
        IotTimer t;
        t.end_ = end;
        return t;
    }
    // The earlier of the two.
    static IotTimer Earlier(const IotTimer& a, const IotTimer& b) { return a.end_ <= b.end_ ? a : b; }

    void CountdownMs(std::uint32_t ms) { end_ = Clock::now() + std::chrono::milliseconds(ms); }
    void CountdownSec(std::uint32_t seconds) { end_ = Clock::now() + std::chrono::seconds(seconds); }
    bool Expired() const { return Clock::now() >= end_; }
    // Milliseconds until the deadline, 0 once it passed (rounded up, so a timer
    // with time left never reports 0).
    std::uint32_t LeftMs() const;
    void Clear() { end_ = Clock::time_point(); }

private:
    Clock::time_point end_{};
};
