/*
 * Fills the result lists of two calculators that share one register word and differ only in how an
 * item prints it. Each Calc passes its own vector to the common template, which clears it, fixes
 * the lowest TSEG2, runs the search and packs each hit into a word. Finding nothing still returns
 * true, so only the results tell.
 */
#include "bittimer/calc/BitTimerNxpArm.h"

#include "bittimer/calc/BitTimerSearch.h"
#include "platform/NumText.h"

std::unique_ptr<IBitTimerResultItem> BitTimerResultItemNxpArm::Clone() const {
    return std::make_unique<BitTimerResultItemNxpArm>(*this);
}

std::string BitTimerResultItemNxpArm::GetRegisterText() const { return plat::Format("%08X", word_); }

// Needs its own override: the inherited one would copy into the base item type and lose the
// decimal text.
std::unique_ptr<IBitTimerResultItem> BitTimerResultItemTERVIXMini::Clone() const {
    return std::make_unique<BitTimerResultItemTERVIXMini>(*this);
}

std::string BitTimerResultItemTERVIXMini::GetRegisterText() const {
    return plat::Format("%d", static_cast<int>(word_));
}

namespace {

// The one search behind both register kinds; only the item class differs.
template <class Item>
void SearchLpcWord(const BitTimingParams& params, std::vector<Item>& results) {
    results.clear();
    int tseg2First = 0;
    // Under the rule TSEG2 starts at SJW, register value against register value; an SJW above 7
    // leaves the list empty.
    if (!bittiming::RuleStart(params, params.sjw, 0, 7, tseg2First)) return;
    const bittiming::IntegerRateWindow window(params);
    const bittiming::SearchSpace space{tseg2First, 7, 0, 15, 3, 1, 1, 1024};
    // SJW has bits 14-15 only; a wider value must not reach the TSEG1 bits.
    const std::uint32_t sjwBits = static_cast<std::uint32_t>(params.sjw & 0x03) << 14;
    const std::uint32_t tripleBit = params.tripleSampling ? (1u << 23) : 0u;
    bittiming::Search(
        window, space,
        BitTimerRegisterResultItem::SamplesLateEnough,
        [&](int t2, int t1, int factor, const bittiming::RateHit& hit) {
            // At 60 MHz and 500 kbit/s, t1 10, t2 2, factor 8 and SJW 1 give 15 x 8 = 120 cycles
            // and the word 002A4007.
            const std::uint32_t word = static_cast<std::uint32_t>(factor - 1) | sjwBits |
                                       (static_cast<std::uint32_t>(t1) << 16) |
                                       (static_cast<std::uint32_t>(t2) << 20) | tripleBit;
            return bittiming::Keep(results, Item(word, hit.rate, params.clockMHz, hit.diff));
        });
}

}  // namespace

bool BitTimerNxpArm::Calc(const BitTimingParams& params) {
    SearchLpcWord(params, results_);
    return true;
}

bool BitTimerTERVIXMini::Calc(const BitTimingParams& params) {
    SearchLpcWord(params, results_);
    return true;
}
