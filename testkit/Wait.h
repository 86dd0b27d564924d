#pragma once
// Bounded waits for tests: poll a condition until it holds or the time is up, so a test waits for the event it
// names instead of sleeping a fixed time (which is either too long, or too short on a loaded machine).
#include <chrono>
#include <functional>
#include <thread>

namespace testkit {

// How long a wait for an event that is to come goes on before the test calls it
// a hang. The event decides the verdict, never this bound: on a loaded machine
// (a build and the whole suite beside the test) what takes milliseconds alone
// may take tens of seconds.
inline constexpr std::chrono::seconds kHangBound{120};
// The same in milliseconds, for waits that take a count of them.
inline constexpr int kHangBoundMs = static_cast<int>(std::chrono::milliseconds(kHangBound).count());
// How long a child run (a test run again on a virtual screen, say) goes on
// before it is taken for hung and ended: longer than a wait inside it, so that
// a hang in the child is named by the child's own wait and its output kept.
inline constexpr std::chrono::seconds kChildHangBound = kHangBound * 2;

// True as soon as pred holds; false when it still does not after timeout.
inline bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = kHangBound,
                      std::chrono::milliseconds step = std::chrono::milliseconds(1)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= end) return pred();
        std::this_thread::sleep_for(step);
    }
}

}  // namespace testkit
