#pragma once
// The five bit-timing values of the TERVIX data loggers: TSEG1 length t1 and
// TSEG2 length t2 in time quanta (a bit lasts 1 + t1 + t2 quanta), held in the
// registers as t1 - 2 and t2 - 1, the prescaler factor minus 1, SJW and the
// triple-sampling switch. The controller accepts only the combinations of its
// constraint table.
#include <cstdint>
#include <vector>

#include "bittimer/calc/IBitTimer.h"

class BitTimerResultItemTERVIX : public IBitTimerResultItem {
public:
    BitTimerResultItemTERVIX(int sjw, int brpReg, int tseg1Reg, int tseg2Reg, int clock, std::uint8_t tripleSampling,
                             int actualRate, double diffPercent)
        : sjw_(sjw), brpReg_(brpReg), tseg1Reg_(tseg1Reg), tseg2Reg_(tseg2Reg), clock_(clock),
          tripleSampling_(tripleSampling), actualRate_(actualRate), diffPercent_(diffPercent) {}

    std::unique_ptr<IBitTimerResultItem> Clone() const override;
    std::string GetRegisterText() const override;
    int GetTseg1() const override { return tseg1Reg_ + 2; }
    int GetTseg2() const override { return tseg2Reg_ + 1; }
    int GetBrp() const override { return brpReg_ + 1; }
    int GetSjw() const override { return sjw_; }
    int GetTripleSampling() const override { return tripleSampling_; }
    int GetClock() const override { return clock_; }
    double GetSamplePoint() const override;
    int GetActualRate() const override { return actualRate_; }
    double GetDiffPercent() const override { return diffPercent_; }

private:
    int sjw_;
    int brpReg_;
    int tseg1Reg_;
    int tseg2Reg_;
    int clock_;
    std::uint8_t tripleSampling_;
    int actualRate_;
    double diffPercent_;
};

class BitTimerTERVIX : public BitTimerWithResults<BitTimerResultItemTERVIX> {
public:
    bool Calc(const BitTimingParams& params) override;

    // The controller's constraint table: t2 selects a row, t1 and SJW + 1 must lie in its ranges.
    static bool Allowed(int t1, int t2, long long sjwPlusOne);
};
