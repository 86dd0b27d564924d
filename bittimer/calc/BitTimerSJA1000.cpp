/*
 * Searches the timings that fit two 8-bit registers and keeps each hit as a finished register
 * pair. Calc clears the old results first, so an early exit leaves an empty list, and it returns
 * true either way.
 */
#include "bittimer/calc/BitTimerSJA1000.h"

#include "bittimer/calc/BitTimerSearch.h"
#include "platform/NumText.h"

std::unique_ptr<IBitTimerResultItem> BitTimerResultItemSJA1000::Clone() const {
    return std::make_unique<BitTimerResultItemSJA1000>(*this);
}

std::string BitTimerResultItemSJA1000::GetRegisterText() const { return plat::Format("%02X,%02X", btr0_, btr1_); }

bool BitTimerSJA1000::Calc(const BitTimingParams& params) {
    results_.clear();
    int tseg2First = 1;
    // The rule wants TSEG2 above SJW here, so SJW 1 starts at 2 and SJW 7 finds nothing. Widening
    // before the + 1 avoids int overflow.
    if (!bittiming::RuleStart(params, static_cast<long long>(params.sjw) + 1, 1, 7, tseg2First)) return true;
    const bittiming::IntegerRateWindow window(params);
    const bittiming::SearchSpace space{tseg2First, 7, 0, 15, 3, 2, 1, 64};
    // The SJW field has two bits.
    const std::uint8_t sjwBits = static_cast<std::uint8_t>((params.sjw & 0x03) << 6);
    const std::uint8_t tripleBit = params.tripleSampling ? 0x80 : 0x00;
    bittiming::Search(
        window, space,
        BitTimerRegisterResultItem::SamplesLateEnough,
        [&](int t2, int t1, int factor, const bittiming::RateHit& hit) {
            const auto btr0 = static_cast<std::uint8_t>((factor - 1) | sjwBits);
            // At 16 MHz and 500 kbit/s, t1 12, t2 1, factor 1 and SJW 0 give 16 quanta of 2 cycles
            // and the text 00,1C.
            const auto btr1 = static_cast<std::uint8_t>(t1 | (t2 << 4) | tripleBit);
            return bittiming::Keep(results_, BitTimerResultItemSJA1000(btr0, btr1, hit.rate, hit.diff, params.clockMHz));
        });
    return true;
}
