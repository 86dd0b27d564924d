#pragma once
// The SJA1000's two bit-timing registers. BTR0: bits 0-5 prescaler register
// value, bits 6-7 SJW. BTR1: bits 0-3 TSEG1, bits 4-6 TSEG2, bit 7 triple
// sampling. A bit lasts TSEG1 + TSEG2 + 3 quanta of 2 x (BRP + 1) clock cycles.
#include <cstdint>
#include <vector>

#include "bittimer/calc/BitTimerRegisterResultItem.h"
#include "bittimer/calc/IBitTimer.h"

class BitTimerResultItemSJA1000 : public BitTimerRegisterResultItem {
public:
    BitTimerResultItemSJA1000(std::uint8_t btr0, std::uint8_t btr1, int actualRate, double diffPercent, int clock)
        : BitTimerRegisterResultItem(actualRate, diffPercent, clock), btr0_(btr0), btr1_(btr1) {}

    std::unique_ptr<IBitTimerResultItem> Clone() const override;
    std::string GetRegisterText() const override;
    int GetTseg1() const override { return btr1_ & 0x0F; }
    int GetTseg2() const override { return (btr1_ >> 4) & 0x07; }
    int GetBrp() const override { return btr0_ & 0x3F; }
    int GetSjw() const override { return (btr0_ >> 6) & 0x03; }
    int GetTripleSampling() const override { return (btr1_ >> 7) & 0x01; }

private:
    std::uint8_t btr0_;
    std::uint8_t btr1_;
};

class BitTimerSJA1000 : public BitTimerWithResults<BitTimerResultItemSJA1000> {
public:
    bool Calc(const BitTimingParams& params) override;
};
