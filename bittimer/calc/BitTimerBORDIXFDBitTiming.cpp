/*
 * Searches the register values that reach the desired rate and packs each hit into a timing word,
 * with separate field widths for the nominal and the data phase.
 */
#include "bittimer/calc/BitTimerBORDIXFDBitTiming.h"

#include "bittimer/calc/BitTimerSearch.h"
#include "platform/NumText.h"

std::unique_ptr<IBitTimerResultItem> BitTimerResultItemBORDIXFDABit::Clone() const {
    return std::make_unique<BitTimerResultItemBORDIXFDABit>(*this);
}

// Covers the word alone; the prescaler register is not part of the text.
std::string BitTimerResultItemBORDIXFDABit::GetRegisterText() const { return plat::Format("%08X", word_); }

std::unique_ptr<IBitTimerResultItem> BitTimerResultItemBORDIXFDDBit::Clone() const {
    return std::make_unique<BitTimerResultItemBORDIXFDDBit>(*this);
}

bool BitTimerBORDIXFDABitTiming::Calc(const BitTimingParams& params) {
    results_.clear();
    int tseg2First = 0;
    // When the rule leaves no TSEG2 to try, the call still succeeds, with an empty result list.
    if (!bittiming::RuleStart(params, params.sjw, 0, 127, tseg2First)) return true;
    const bittiming::IntegerRateWindow window(params);
    // TSEG1 29 and TSEG2 8 give 29 + 8 + 3 = 40 quanta; with factor 4 a bit takes 160 cycles,
    // which is 500 kbps at 80 MHz. The factor is stored less one, here as 3.
    const bittiming::SearchSpace space{tseg2First, 127, 0, 255, 3, 1, 1, 256};
    // The mask keeps an oversized SJW out of the neighbouring bits. SJW 8 with the timing above
    // gives the word 0008081D.
    const std::uint32_t sjwBits = static_cast<std::uint32_t>(params.sjw & 0x7F) << 16;
    bittiming::Search(window, space, BitTimerRegisterResultItem::SamplesLateEnough, [&](int t2, int t1, int factor, const bittiming::RateHit& hit) {
        const std::uint32_t word = static_cast<std::uint32_t>(t1) | (static_cast<std::uint32_t>(t2) << 8) | sjwBits;
        return bittiming::Keep(results_,
                               BitTimerResultItemBORDIXFDABit(word, factor - 1, hit.rate, params.clockMHz, hit.diff));
    });
    return true;
}

bool BitTimerBORDIXFDDBitTiming::Calc(const BitTimingParams& params) {
    results_.clear();
    int tseg2First = 0;
    if (!bittiming::RuleStart(params, params.sjw, 0, 15, tseg2First)) return true;
    const bittiming::IntegerRateWindow window(params);
    // TSEG1 stays at or below 31, so its copy from bit 24 up fits.
    const bittiming::SearchSpace space{tseg2First, 15, 0, 31, 3, 1, 1, 256};
    const std::uint32_t sjwBits = static_cast<std::uint32_t>(params.sjw & 0x0F) << 16;
    bittiming::Search(window, space, BitTimerRegisterResultItem::SamplesLateEnough, [&](int t2, int t1, int factor, const bittiming::RateHit& hit) {
        const std::uint32_t word = static_cast<std::uint32_t>(t1) | (static_cast<std::uint32_t>(t2) << 8) | sjwBits |
                                   (static_cast<std::uint32_t>(t1) << 24);
        return bittiming::Keep(results_,
                               BitTimerResultItemBORDIXFDDBit(word, factor - 1, hit.rate, params.clockMHz, hit.diff));
    });
    return true;
}
