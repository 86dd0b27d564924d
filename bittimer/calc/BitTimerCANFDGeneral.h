#pragma once
// CAN FD timings in time quanta rather than register values: TSEG1 (without the
// synchronisation segment), TSEG2 and SJW as lengths, BRP as the prescaler
// factor; a bit lasts 1 + TSEG1 + TSEG2 quanta of BRP clock cycles. One object
// serves the phase it was built for; the derived kinds differ only in limits.
#include <vector>

#include "bittimer/calc/IBitTimer.h"

class BitTimerResultItemCANFDGeneral : public IBitTimerResultItem {
public:
    BitTimerResultItemCANFDGeneral(int sjw, int brp, int tseg1, int tseg2, int clock, int actualRate,
                                   double diffPercent)
        : sjw_(sjw), brp_(brp), tseg1_(tseg1), tseg2_(tseg2), clock_(clock), actualRate_(actualRate),
          diffPercent_(diffPercent) {}

    std::unique_ptr<IBitTimerResultItem> Clone() const override;
    std::string GetRegisterText() const override;
    int GetTseg1() const override { return tseg1_; }
    int GetTseg2() const override { return tseg2_; }
    int GetBrp() const override { return brp_; }
    int GetSjw() const override { return sjw_; }
    int GetClock() const override { return clock_; }
    double GetSamplePoint() const override;
    int GetActualRate() const override { return actualRate_; }
    double GetDiffPercent() const override { return diffPercent_; }

private:
    int sjw_;
    int brp_;
    int tseg1_;
    int tseg2_;
    int clock_;
    int actualRate_;
    double diffPercent_;
};

class BitTimerCANFDGeneral : public BitTimerWithResults<BitTimerResultItemCANFDGeneral> {
public:
    explicit BitTimerCANFDGeneral(bool dataPhase) : dataPhase_(dataPhase) {}

    bool Calc(const BitTimingParams& params) override;

protected:
    // Largest values per phase.
    struct Limits {
        int sjw, tseg2, tseg1, brp;
    };
    void Search(const BitTimingParams& params, const Limits& nominal, const Limits& data);

    bool dataPhase_;
};

class BitTimerCANFDGeneralVELMIX : public BitTimerCANFDGeneral {
public:
    using BitTimerCANFDGeneral::BitTimerCANFDGeneral;
    bool Calc(const BitTimingParams& params) override;
};

class BitTimerTERVIXFD : public BitTimerCANFDGeneral {
public:
    using BitTimerCANFDGeneral::BitTimerCANFDGeneral;
    bool Calc(const BitTimingParams& params) override;
};
