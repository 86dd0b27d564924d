#pragma once
// Bounded waits for tests: poll a condition until it holds or the time is up, so a test waits for the event it
// names instead of sleeping a fixed time (which is either too long, or too short on a loaded machine).
#include <chrono>
#include <functional>
#include <thread>

namespace testkit {

// True as soon as pred holds; false when it still does not after timeout.
inline bool WaitUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10),
                      std::chrono::milliseconds step = std::chrono::milliseconds(1)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= end) return pred();
        std::this_thread::sleep_for(step);
    }
}

}  // namespace testkit
