#pragma once
// The 32-bit bit-timing register of the LPC family: bits 0-9 prescaler register
// value, 14-15 SJW, 16-19 TSEG1, 20-22 TSEG2, 23 triple sampling, the rest zero.
// A bit lasts TSEG1 + TSEG2 + 3 quanta of BRP + 1 clock cycles. The mini data
// loggers carry the same register and show it in decimal.
#include <cstdint>
#include <vector>

#include "bittimer/calc/BitTimerRegisterResultItem.h"
#include "bittimer/calc/IBitTimer.h"

class BitTimerResultItemNxpArm : public BitTimerRegisterResultItem {
public:
    BitTimerResultItemNxpArm(std::uint32_t word, int actualRate, int clock, double diffPercent)
        : BitTimerRegisterResultItem(actualRate, diffPercent, clock), word_(word) {}

    std::unique_ptr<IBitTimerResultItem> Clone() const override;
    std::string GetRegisterText() const override;
    int GetTseg1() const override { return static_cast<int>((word_ >> 16) & 0x0F); }
    int GetTseg2() const override { return static_cast<int>((word_ >> 20) & 0x07); }
    int GetBrp() const override { return static_cast<int>(word_ & 0x3FF); }
    int GetSjw() const override { return static_cast<int>((word_ >> 14) & 0x03); }
    int GetTripleSampling() const override { return static_cast<int>((word_ >> 23) & 0x01); }

protected:
    std::uint32_t word_;
};

class BitTimerResultItemTERVIXMini : public BitTimerResultItemNxpArm {
public:
    using BitTimerResultItemNxpArm::BitTimerResultItemNxpArm;
    std::unique_ptr<IBitTimerResultItem> Clone() const override;
    std::string GetRegisterText() const override;
};

class BitTimerNxpArm : public BitTimerWithResults<BitTimerResultItemNxpArm> {
public:
    bool Calc(const BitTimingParams& params) override;
};

class BitTimerTERVIXMini : public BitTimerWithResults<BitTimerResultItemTERVIXMini> {
public:
    bool Calc(const BitTimingParams& params) override;
};
