/*
 * Turns a deadline into whole milliseconds left, rounded up and capped at 0xFFFFFFF.
 */
#include "skyconf/IotTimer.h"

std::uint32_t IotTimer::LeftMs() const {
    auto left = end_ - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > 0xFFFFFFF ? 0xFFFFFFFu : static_cast<std::uint32_t>(ms);
}
