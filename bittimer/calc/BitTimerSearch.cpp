#include "bittimer/calc/BitTimerSearch.h"

#include <climits>
#include <cmath>

namespace bittiming {

namespace {

// Divisors stay far below this; it only keeps the double-to-integer steps defined.
constexpr double kDivisorCeiling = 4.0e18;

std::int64_t ClampDivisor(double v) {
    if (!(v < kDivisorCeiling)) return static_cast<std::int64_t>(kDivisorCeiling);
    return v < 1.0 ? 1 : static_cast<std::int64_t>(v);
}

// A usable calculation needs a positive clock and rate: with both at 0 every
// candidate's rate (0) would match.
bool UsableInputs(const BitTimingParams& params) {
    return params.clockMHz > 0 && params.desiredRate > 0 && !std::isnan(params.allowedErrorPercent);
}

}  // namespace

IntegerRateWindow::IntegerRateWindow(const BitTimingParams& params) {
    if (!UsableInputs(params)) return;
    desired_ = params.desiredRate;
    const double delta = desired_ * params.allowedErrorPercent / 100.0;
    double lo = std::trunc(desired_ - delta);
    double hi = std::trunc(desired_ + delta);
    // Rates are never negative and an item holds a 32-bit rate.
    lo = std::max(lo, 0.0);
    hi = std::min(hi, static_cast<double>(INT_MAX));
    if (!(lo <= hi)) return;
    lo_ = static_cast<std::int64_t>(lo);
    hi_ = static_cast<std::int64_t>(hi);
    clk_ = static_cast<std::int64_t>(params.clockMHz) * 1000000;
    // clk / d >= lo  <=>  d <= clk / lo;  clk / d <= hi  <=>  d > clk / (hi + 1).
    firstDivisor_ = clk_ / (hi_ + 1) + 1;
    lastDivisor_ = lo_ > 0 ? clk_ / lo_ : static_cast<std::int64_t>(kDivisorCeiling);
    empty_ = false;
}

bool IntegerRateWindow::Accept(std::int64_t divisor, RateHit& hit) const {
    const std::int64_t rate = clk_ / divisor;
    if (rate < lo_ || rate > hi_) return false;
    hit.rate = static_cast<int>(rate);
    hit.diff = (static_cast<double>(rate) - desired_) * 100.0 / desired_;
    return true;
}

ExactRateWindow::ExactRateWindow(const BitTimingParams& params) {
    if (!UsableInputs(params)) return;
    desired_ = params.desiredRate;
    const double delta = desired_ * params.allowedErrorPercent / 100.0;
    lo_ = desired_ - delta;
    // The truncated rate of an item is a 32-bit integer.
    hi_ = std::min(desired_ + delta, static_cast<double>(INT_MAX));
    if (!(lo_ <= hi_)) return;
    clk_ = static_cast<double>(params.clockMHz) * 1000000.0;
    // The bounds from the quotients are widened by one step each way; Accept
    // decides every divisor in between exactly.
    firstDivisor_ = ClampDivisor(std::floor(clk_ / hi_) - 1.0);
    lastDivisor_ = lo_ > 0 ? ClampDivisor(std::ceil(clk_ / lo_) + 1.0) : static_cast<std::int64_t>(kDivisorCeiling);
    empty_ = false;
}

bool ExactRateWindow::Accept(std::int64_t divisor, RateHit& hit) const {
    const double x = clk_ / static_cast<double>(divisor);
    if (!(lo_ <= x && x <= hi_)) return false;
    hit.rate = static_cast<int>(x);
    hit.diff = (x - desired_) * 100.0 / desired_;
    return true;
}

bool RuleStart(const BitTimingParams& params, long long sjwBasedStart, int ownStart, int last, int& start) {
    start = ownStart;
    if (!params.tseg2NotBelowSjw) return true;
    if (sjwBasedStart > last) return false;
    if (sjwBasedStart > ownStart) start = static_cast<int>(sjwBasedStart);
    return true;
}

}  // namespace bittiming
