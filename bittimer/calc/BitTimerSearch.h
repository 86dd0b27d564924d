#pragma once
// The search every calculator runs: TSEG2 outer, TSEG1 middle, prescaler inner,
// each ascending, so results come out in that order. Only the prescaler range is
// narrowed (to the divisors whose rate can fall inside the window); every
// candidate in it still goes through the calculator's own rate test.
#include <algorithm>
#include <cstdint>

#include "bittimer/calc/IBitTimer.h"

namespace bittiming {

// Settings that sample earlier than this are never offered.
constexpr double kMinSamplePointPercent = 60.0;

// Sample point in percent: quanta before the sample point over quanta per bit,
// multiplied before dividing so that exact 60 % stays 60.
inline double SamplePointPercent(int quantaBeforeSample, int quantaPerBit) {
    return static_cast<double>(quantaBeforeSample) * 100.0 / quantaPerBit;
}

// Timings given as lengths: the synchronisation quantum and TSEG1 come before
// the sample point, the bit lasts 1 + TSEG1 + TSEG2 quanta.
inline double LengthSamplePoint(int tseg1, int tseg2) { return SamplePointPercent(tseg1 + 1, tseg1 + tseg2 + 1); }

// One accepted candidate.
struct RateHit {
    int rate;     // bit/s
    double diff;  // percent of the desired rate
};

// Integer rates (clock / divisor, truncated) against truncated bounds.
class IntegerRateWindow {
public:
    explicit IntegerRateWindow(const BitTimingParams& params);
    bool Empty() const { return empty_; }
    // Smallest and largest divisor whose rate may lie inside the window.
    std::int64_t FirstDivisor() const { return firstDivisor_; }
    std::int64_t LastDivisor() const { return lastDivisor_; }
    bool Accept(std::int64_t divisor, RateHit& hit) const;

private:
    bool empty_ = true;
    double desired_ = 0;
    std::int64_t clk_ = 0, lo_ = 0, hi_ = -1;
    std::int64_t firstDivisor_ = 1, lastDivisor_ = 0;
};

// Exact quotients in double precision against untruncated bounds.
class ExactRateWindow {
public:
    explicit ExactRateWindow(const BitTimingParams& params);
    bool Empty() const { return empty_; }
    std::int64_t FirstDivisor() const { return firstDivisor_; }
    std::int64_t LastDivisor() const { return lastDivisor_; }
    bool Accept(std::int64_t divisor, RateHit& hit) const;

private:
    bool empty_ = true;
    double desired_ = 0, clk_ = 0, lo_ = 0, hi_ = -1;
    std::int64_t firstDivisor_ = 1, lastDivisor_ = 0;
};

// The register space of one calculator, all bounds included.
struct SearchSpace {
    int tseg2First, tseg2Last;
    int tseg1FromTseg2;  // TSEG1 starts at TSEG2 + this
    int tseg1Last;
    int quantaExtra;     // time quanta per bit = TSEG1 + TSEG2 + this
    int cyclesPerStep;   // clock cycles per quantum and prescaler step (2 for the SJA1000)
    int factorFirst, factorLast;  // prescaler factor: register value + 1, or the factor itself
};

// pairOk(tseg1, tseg2) rules out a whole (TSEG1, TSEG2) pair (sample point,
// constraint tables); emit(tseg2, tseg1, factor, hit) stores a result and
// returns false to end the search.
template <class Window, class PairOk, class Emit>
void Search(const Window& window, const SearchSpace& s, PairOk pairOk, Emit emit) {
    if (window.Empty()) return;
    for (int t2 = s.tseg2First; t2 <= s.tseg2Last; ++t2) {
        for (int t1 = t2 + s.tseg1FromTseg2; t1 <= s.tseg1Last; ++t1) {
            if (!pairOk(t1, t2)) continue;
            const std::int64_t step = static_cast<std::int64_t>(s.cyclesPerStep) * (t1 + t2 + s.quantaExtra);
            const std::int64_t first =
                std::max<std::int64_t>(s.factorFirst, (window.FirstDivisor() + step - 1) / step);
            const std::int64_t last = std::min<std::int64_t>(s.factorLast, window.LastDivisor() / step);
            for (std::int64_t p = first; p <= last; ++p) {
                RateHit hit;
                if (window.Accept(p * step, hit) && !emit(t2, t1, static_cast<int>(p), hit)) return;
            }
        }
    }
}

// The emit step shared by the calculators: keep the item, stop at the cap.
template <class Item>
bool Keep(std::vector<Item>& results, Item&& item) {
    results.push_back(std::move(item));
    return results.size() < IBitTimer::kMaxResults;
}

// First TSEG2 value under the TSEG2-versus-SJW rule: the rule may only raise the
// calculator's own start. False when the rule leaves nothing to search.
bool RuleStart(const BitTimingParams& params, long long sjwBasedStart, int ownStart, int last, int& start);

}  // namespace bittiming
