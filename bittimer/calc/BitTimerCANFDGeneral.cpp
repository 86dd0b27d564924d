#include "bittimer/calc/BitTimerCANFDGeneral.h"

#include <algorithm>

#include "bittimer/calc/BitTimerSearch.h"
#include "platform/NumText.h"

double BitTimerResultItemCANFDGeneral::GetSamplePoint() const { return bittiming::LengthSamplePoint(tseg1_, tseg2_); }

std::unique_ptr<IBitTimerResultItem> BitTimerResultItemCANFDGeneral::Clone() const {
    return std::make_unique<BitTimerResultItemCANFDGeneral>(*this);
}

std::string BitTimerResultItemCANFDGeneral::GetRegisterText() const {
    return plat::Format("%d,%d,%d,%d", tseg1_, tseg2_, sjw_, brp_);
}

void BitTimerCANFDGeneral::Search(const BitTimingParams& params, const Limits& nominal, const Limits& data) {
    results_.clear();
    const Limits& limits = dataPhase_ ? data : nominal;
    int sjw = params.sjw > 0 ? params.sjw : 1;
    sjw = std::min(sjw, nominal.sjw);
    if (dataPhase_) sjw = std::min(sjw, data.sjw);
    // SJW never exceeds the TSEG2 limit, so the rule never empties the search.
    int tseg2First = 1;
    if (!bittiming::RuleStart(params, sjw, 1, limits.tseg2, tseg2First)) return;
    const bittiming::IntegerRateWindow window(params);
    const bittiming::SearchSpace space{tseg2First, limits.tseg2, 0, limits.tseg1, 1, 1, 1, limits.brp};
    bittiming::Search(
        window, space,
        [](int t1, int t2) {
            return bittiming::LengthSamplePoint(t1, t2) >= bittiming::kMinSamplePointPercent;
        },
        [&](int t2, int t1, int brp, const bittiming::RateHit& hit) {
            return bittiming::Keep(results_,
                                   BitTimerResultItemCANFDGeneral(sjw, brp, t1, t2, params.clockMHz, hit.rate, hit.diff));
        });
}

bool BitTimerCANFDGeneral::Calc(const BitTimingParams& params) {
    Search(params, {32, 32, 64, 256}, {8, 8, 32, 256});
    return true;
}

bool BitTimerCANFDGeneralVELMIX::Calc(const BitTimingParams& params) {
    Search(params, {128, 128, 256, 512}, {16, 16, 16, 32});
    return true;
}

bool BitTimerTERVIXFD::Calc(const BitTimingParams& params) {
    // The USB CAN FD logger this kind stands for keeps TSEG1 in one byte of its
    // configuration: a nominal TSEG1 of 256 could only be stored as another timing.
    Search(params, {128, 128, 255, 256}, {16, 16, 16, 256});
    return true;
}
