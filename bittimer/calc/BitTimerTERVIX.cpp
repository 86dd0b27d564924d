/*
 * Searches timings in quanta lengths, admits only pairs that pass both the constraint table and
 * the 60 % sample point, and stores them as register values. The item converts back to lengths in
 * its getters, while its text shows the raw registers.
 */
#include "bittimer/calc/BitTimerTERVIX.h"

#include "bittimer/calc/BitTimerSearch.h"
#include "platform/NumText.h"

double BitTimerResultItemTERVIX::GetSamplePoint() const { return bittiming::LengthSamplePoint(GetTseg1(), GetTseg2()); }

std::unique_ptr<IBitTimerResultItem> BitTimerResultItemTERVIX::Clone() const {
    return std::make_unique<BitTimerResultItemTERVIX>(*this);
}

std::string BitTimerResultItemTERVIX::GetRegisterText() const {
    return plat::Format("%d,%d,%d,%d,%d", tseg1Reg_, tseg2Reg_, sjw_, tripleSampling_, brpReg_);
}

bool BitTimerTERVIX::Allowed(int t1, int t2, long long sjwPlusOne) {
    struct Row {
        int t2, t1From, t1To, sjwFrom, sjwTo;
    };
    static constexpr Row kRows[] = {
        {2, 5, 10, 1, 2}, {3, 4, 11, 1, 3}, {4, 5, 12, 1, 4}, {5, 6, 13, 1, 4},
        {6, 7, 14, 1, 4}, {7, 8, 15, 1, 4}, {8, 9, 16, 1, 4},
    };
    // Each t2 has one row, so the first match decides. SJW 2 arrives as 3 and therefore needs t2
    // of at least 3, even with the TSEG2 rule off.
    for (const Row& r : kRows)
        if (r.t2 == t2) return t1 >= r.t1From && t1 <= r.t1To && sjwPlusOne >= r.sjwFrom && sjwPlusOne <= r.sjwTo;
    return false;
}

bool BitTimerTERVIX::Calc(const BitTimingParams& params) {
    results_.clear();
    const long long sjwPlusOne = static_cast<long long>(params.sjw) + 1;
    // The table has no row below t2 = 2, so a lower rule start finds nothing more.
    int tseg2First = 2;
    if (!bittiming::RuleStart(params, sjwPlusOne, 2, 8, tseg2First)) return true;
    const bittiming::IntegerRateWindow window(params);
    // Starting t1 at t2 + 1 skips no permitted pair, since no row begins lower; 8 and 16 are the
    // table's highest t2 and t1, so a new row may need wider bounds.
    const bittiming::SearchSpace space{tseg2First, 8, 1, 16, 1, 1, 1, 256};
    const std::uint8_t triple = params.tripleSampling ? 1 : 0;
    bittiming::Search(
        window, space,
        [&](int t1, int t2) {
            // The table alone is not enough: it permits t1 9 with t2 8, which samples at 10 of 18
            // quanta, about 55.6 %.
            return Allowed(t1, t2, sjwPlusOne) &&
                   bittiming::LengthSamplePoint(t1, t2) >= bittiming::kMinSamplePointPercent;
        },
        [&](int t2, int t1, int factor, const bittiming::RateHit& hit) {
            // At 16 MHz and 500 kbit/s, t1 11, t2 4, factor 2 and SJW 0 without triple sampling
            // print as 9,3,0,0,1.
            return bittiming::Keep(results_, BitTimerResultItemTERVIX(params.sjw, factor - 1, t1 - 2, t2 - 1,
                                                                      params.clockMHz, triple, hit.rate, hit.diff));
        });
    return true;
}
