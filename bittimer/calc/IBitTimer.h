#pragma once
// The shape every bit-timing calculator shares: one set of parameters in, every
// register setting that reaches the rate within the allowed error (and samples
// at 60 % or later) out, in search order.
#include <cstddef>
#include <vector>

#include "bittimer/calc/BitTimerResultList.h"

struct BitTimingParams {
    int clockMHz = 16;
    int desiredRate = 500000;  // bit/s
    // SJW as chosen in the option list: a register value for the register
    // calculators, a length in time quanta for the general CAN FD ones.
    int sjw = 0;
    bool tripleSampling = false;
    bool tseg2NotBelowSjw = true;
    double allowedErrorPercent = 0.05;
};

class IBitTimer {
public:
    // A loose error on a large register space reaches hundreds of thousands of
    // settings; nobody reads that many rows and each costs memory in the table,
    // so a search stops once it holds this many.
    static constexpr std::size_t kMaxResults = 100000;

    virtual ~IBitTimer() = default;
    // True also when nothing is found.
    virtual bool Calc(const BitTimingParams& params) = 0;
    // Appends a copy of every result of the last Calc, in search order.
    virtual bool GetResults(BitTimerResultList& list) { return false; }
};

// A calculator holding its results by value in an array of its own item class.
template <class Item>
class BitTimerWithResults : public IBitTimer {
public:
    bool GetResults(BitTimerResultList& list) override {
        for (const Item& item : results_) list.Append(item);
        return true;
    }

protected:
    std::vector<Item> results_;
};
