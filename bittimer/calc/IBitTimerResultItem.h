#pragma once
// One bit-timing setting found by a calculator. Whether TSEG1, TSEG2, BRP and
// SJW are register values or lengths in time quanta depends on the item class.
#include <memory>
#include <string>

class IBitTimerResultItem {
public:
    virtual ~IBitTimerResultItem() = 0;

    // A heap copy owned by the caller; null from the base.
    virtual std::unique_ptr<IBitTimerResultItem> Clone() const { return nullptr; }
    // The register value(s) as the controller's own text.
    virtual std::string GetRegisterText() const { return std::string(); }
    virtual int GetTseg1() const { return 0; }
    virtual int GetTseg2() const { return 0; }
    // Time quanta per bit, where the item class reports it.
    virtual int GetBitTimeCycles() const { return 0; }
    virtual int GetBrp() const { return 0; }
    virtual int GetSjw() const { return 0; }
    virtual int GetTripleSampling() const { return 0; }
    // Controller clock in MHz that the calculation used.
    virtual int GetClock() const { return 0; }
    // Sample point in percent of the bit time.
    virtual double GetSamplePoint() const { return 0.0; }
    // Bit rate the setting yields, bit/s.
    virtual int GetActualRate() const { return 0; }
    // (actual - desired) * 100 / desired.
    virtual double GetDiffPercent() const { return 0.0; }
};

inline IBitTimerResultItem::~IBitTimerResultItem() = default;
