#pragma once
// The BORDIXFD cards' CAN FD timing words, one per phase. The word holds TSEG1,
// TSEG2 and SJW as register values (the data word repeats TSEG1 in bits 24-29);
// the prescaler is a register of its own, kept beside the word. A bit lasts
// TSEG1 + TSEG2 + 3 quanta of BRP + 1 clock cycles.
#include <cstdint>
#include <vector>

#include "bittimer/calc/BitTimerRegisterResultItem.h"
#include "bittimer/calc/IBitTimer.h"

// Nominal word: bits 0-7 TSEG1, 8-14 TSEG2, 16-22 SJW.
class BitTimerResultItemBORDIXFDABit : public BitTimerRegisterResultItem {
public:
    BitTimerResultItemBORDIXFDABit(std::uint32_t word, int brpReg, int actualRate, int clock, double diffPercent)
        : BitTimerRegisterResultItem(actualRate, diffPercent, clock), word_(word), brpReg_(brpReg) {}

    std::unique_ptr<IBitTimerResultItem> Clone() const override;
    std::string GetRegisterText() const override;
    int GetTseg1() const override { return static_cast<int>(word_ & 0xFF); }
    int GetTseg2() const override { return static_cast<int>((word_ >> 8) & 0x7F); }
    int GetBrp() const override { return brpReg_; }
    int GetSjw() const override { return static_cast<int>((word_ >> 16) & 0x7F); }

protected:
    std::uint32_t word_;
    int brpReg_;
};

// Data word: bits 0-4 TSEG1, 8-11 TSEG2, 16-19 SJW, 24-29 TSEG1 again.
class BitTimerResultItemBORDIXFDDBit : public BitTimerResultItemBORDIXFDABit {
public:
    using BitTimerResultItemBORDIXFDABit::BitTimerResultItemBORDIXFDABit;
    std::unique_ptr<IBitTimerResultItem> Clone() const override;
    int GetTseg1() const override { return static_cast<int>(word_ & 0x1F); }
    int GetTseg2() const override { return static_cast<int>((word_ >> 8) & 0x0F); }
    int GetSjw() const override { return static_cast<int>((word_ >> 16) & 0x0F); }
};

class BitTimerBORDIXFDABitTiming : public BitTimerWithResults<BitTimerResultItemBORDIXFDABit> {
public:
    bool Calc(const BitTimingParams& params) override;
};

class BitTimerBORDIXFDDBitTiming : public BitTimerWithResults<BitTimerResultItemBORDIXFDDBit> {
public:
    bool Calc(const BitTimingParams& params) override;
};
