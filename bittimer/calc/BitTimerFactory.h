#pragma once
// The device kinds the calculator knows, the option lists built from them and
// the calculator for a kind and phase. Everything is a pure function of one
// constant table; the row number is the device's position in the device list.
#include <memory>

#include "bindery/base/Value.h"
#include "bittimer/calc/IBitTimer.h"

struct DeviceKindRow {
    int typeId;
    const char* modelName;
    int calcKind;  // 1 to 9, see CreateCalculator
    int isFd;
    int tripleSampling;
    int maxSjwNominal;
    int maxSjwData;
    int fixedClock;  // the clock is fixed at clockMHz
    int clockMHz;
};

class BitTimerFactory {
public:
    static const BitTimerFactory& Instance();

    static constexpr int kRowCount = 65;
    // The table row itself, null outside 0..64.
    static const DeviceKindRow* Row(int row);

    // A new calculator for the row's kind; null for a row without one.
    std::unique_ptr<IBitTimer> CreateCalculator(int row, bool dataPhase) const;
    int GetMaxSjw(int row, bool dataPhase) const;
    // The SJW options of the row are register values from 0 (the length is
    // one more: "+1" stands beside them), not lengths from 1.
    bool ShowSjwPlusOne(int row) const;
    int GetFixedClock(int row) const;
    int RowOfTypeId(int typeId) const;
    bool IsFd(int row) const;
    bool SupportsTripleSampling(int row) const;
    bool IsTypeIdIn38To40(int row) const;
    bool IsTypeIdIn41To43(int row) const;
    bool IsTypeId900(int row) const;

    // Option texts, one entry per line, stored into out as a string; each returns 1.
    int GetDeviceNames(base::Value& out) const;
    int GetSjwOptions(int row, bool dataPhase, base::Value& out) const;
    int GetClockOptions(int row, base::Value& out) const;
    // kbit/s.
    int GetRateOptions(int row, bool dataPhase, base::Value& out) const;

private:
    BitTimerFactory() = default;
};
