/*
 * Searches the timings of both CAN FD phases with one template and packs each hit into the shared
 * word. The two Calc methods pass only the phase's upper limits and their own result vector. An
 * SJW the rule cannot satisfy ends the run with an empty list, and Calc returns true even then.
 */
#include "bittimer/calc/BitTimerORBUSFDBitTiming.h"

#include "bittimer/calc/BitTimerSearch.h"
#include "platform/NumText.h"

std::unique_ptr<IBitTimerResultItem> BitTimerResultItemORBUSFDABit::Clone() const {
    return std::make_unique<BitTimerResultItemORBUSFDABit>(*this);
}

std::string BitTimerResultItemORBUSFDABit::GetRegisterText() const { return plat::Format("%08X", word_); }

std::unique_ptr<IBitTimerResultItem> BitTimerResultItemORBUSFDDBit::Clone() const {
    return std::make_unique<BitTimerResultItemORBUSFDDBit>(*this);
}

namespace {

// Both phases share the word; they differ in their ranges only.
template <class Item>
void SearchOrbusWord(const BitTimingParams& params, int tseg2Last, int tseg1Last, int factorLast,
                     std::vector<Item>& results) {
    results.clear();
    int tseg2First = 0;
    if (!bittiming::RuleStart(params, params.sjw, 0, tseg2Last, tseg2First)) return;
    // An item's rate is truncated but the test is not: 80 MHz / 960 is 83333.33, which misses a
    // desired 83333 at 0 % allowed error.
    const bittiming::ExactRateWindow window(params);
    const bittiming::SearchSpace space{tseg2First, tseg2Last, 0, tseg1Last, 3, 1, 1, factorLast};
    const std::uint32_t sjwBits = static_cast<std::uint32_t>(params.sjw & 0x7F) << 15;
    bittiming::Search(
        window, space,
        BitTimerRegisterResultItem::SamplesLateEnough,
        [&](int t2, int t1, int factor, const bittiming::RateHit& hit) {
            // At 80 MHz and 500 kbit/s, t1 62, t2 15, factor 2 and SJW 15 give 80 x 2 = 160 cycles
            // and the word 00478F3E.
            const std::uint32_t word = static_cast<std::uint32_t>(t1) | (static_cast<std::uint32_t>(t2) << 8) |
                                       sjwBits | (static_cast<std::uint32_t>(factor - 1) << 22);
            // This item takes the difference before the clock, unlike the LPC item; swapped
            // arguments would convert silently.
            return bittiming::Keep(results, Item(word, hit.rate, hit.diff, params.clockMHz));
        });
}

}  // namespace

bool BitTimerORBUSFDABitTiming::Calc(const BitTimingParams& params) {
    SearchOrbusWord(params, 127, 255, 512, results_);
    return true;
}

bool BitTimerORBUSFDDBitTiming::Calc(const BitTimingParams& params) {
    SearchOrbusWord(params, 15, 15, 32, results_);
    return true;
}
