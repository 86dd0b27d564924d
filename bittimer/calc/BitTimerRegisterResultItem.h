#pragma once
// Base of the items whose TSEG1 and TSEG2 are register values: a bit lasts
// TSEG1 + TSEG2 + 3 time quanta and is sampled after TSEG1 + 2 of them.
#include "bittimer/calc/IBitTimerResultItem.h"

class BitTimerRegisterResultItem : public IBitTimerResultItem {
public:
    static double SamplePointOf(int tseg1, int tseg2);
    // The search's test for a whole (TSEG1, TSEG2) pair.
    static bool SamplesLateEnough(int tseg1, int tseg2);

    int GetBitTimeCycles() const override { return GetTseg1() + GetTseg2() + 3; }
    double GetSamplePoint() const override { return SamplePointOf(GetTseg1(), GetTseg2()); }
    int GetClock() const override { return clock_; }
    int GetActualRate() const override { return actualRate_; }
    double GetDiffPercent() const override { return diffPercent_; }

protected:
    BitTimerRegisterResultItem(int actualRate, double diffPercent, int clock)
        : actualRate_(actualRate), diffPercent_(diffPercent), clock_(clock) {}

    int actualRate_;
    double diffPercent_;
    int clock_;
};
