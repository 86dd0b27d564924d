/*
 * Computes the sample point from register values, for finished items and for the search's filter
 * alike.
 */
#include "bittimer/calc/BitTimerRegisterResultItem.h"

#include "bittimer/calc/BitTimerSearch.h"

double BitTimerRegisterResultItem::SamplePointOf(int tseg1, int tseg2) {
    return bittiming::SamplePointPercent(tseg1 + 2, tseg1 + tseg2 + 3);
}

bool BitTimerRegisterResultItem::SamplesLateEnough(int tseg1, int tseg2) {
    // Exactly 60 % passes: TSEG1 10 with TSEG2 7 samples after 12 of 20 quanta.
    return SamplePointOf(tseg1, tseg2) >= bittiming::kMinSamplePointPercent;
}
