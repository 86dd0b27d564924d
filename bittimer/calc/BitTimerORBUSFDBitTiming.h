#pragma once
// The ORBUSFD adapters' CAN FD timing word, the same layout for both phases:
// bits 0-7 TSEG1, 8-14 TSEG2, 15-21 SJW, 22-31 prescaler, all register values.
// A bit lasts TSEG1 + TSEG2 + 3 quanta of BRP + 1 clock cycles. These adapters
// compare the exact quotient clock / divisor with the window, not its truncation.
#include <cstdint>
#include <vector>

#include "bittimer/calc/BitTimerRegisterResultItem.h"
#include "bittimer/calc/IBitTimer.h"

class BitTimerResultItemORBUSFDABit : public BitTimerRegisterResultItem {
public:
    BitTimerResultItemORBUSFDABit(std::uint32_t word, int actualRate, double diffPercent, int clock)
        : BitTimerRegisterResultItem(actualRate, diffPercent, clock), word_(word) {}

    std::unique_ptr<IBitTimerResultItem> Clone() const override;
    std::string GetRegisterText() const override;
    int GetTseg1() const override { return static_cast<int>(word_ & 0xFF); }
    int GetTseg2() const override { return static_cast<int>((word_ >> 8) & 0x7F); }
    int GetBrp() const override { return static_cast<int>((word_ >> 22) & 0x3FF); }
    int GetSjw() const override { return static_cast<int>((word_ >> 15) & 0x7F); }

private:
    std::uint32_t word_;
};

class BitTimerResultItemORBUSFDDBit : public BitTimerResultItemORBUSFDABit {
public:
    using BitTimerResultItemORBUSFDABit::BitTimerResultItemORBUSFDABit;
    std::unique_ptr<IBitTimerResultItem> Clone() const override;
};

class BitTimerORBUSFDABitTiming : public BitTimerWithResults<BitTimerResultItemORBUSFDABit> {
public:
    bool Calc(const BitTimingParams& params) override;
};

class BitTimerORBUSFDDBitTiming : public BitTimerWithResults<BitTimerResultItemORBUSFDDBit> {
public:
    bool Calc(const BitTimingParams& params) override;
};
