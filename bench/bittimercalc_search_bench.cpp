// The heaviest bit-timing searches: the largest register spaces (ORBUSFD and
// VELMIX nominal phase, about 12 million candidates) at the loosest error the
// dialog allows, once as the plain loop over every register value and once as
// the calculators run it, with the prescaler range narrowed to the divisors that
// can reach the window. Both must give the identical list.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bittimer/calc/BitTimerCANFDGeneral.h"
#include "bittimer/calc/BitTimerORBUSFDBitTiming.h"
#include "bittimer/tests/BitTimingOracle.h"

namespace {

BitTimingParams Loosest(int clockMHz, int rate) {
    BitTimingParams p;
    p.clockMHz = clockMHz;
    p.desiredRate = rate;
    p.sjw = 1;
    p.tseg2NotBelowSjw = true;
    p.allowedErrorPercent = 10.0;  // the dialog's largest
    return p;
}

std::vector<std::string> Texts(IBitTimer& calc, const BitTimingParams& p) {
    calc.Calc(p);
    BitTimerResultList list;
    calc.GetResults(list);
    std::vector<std::string> t;
    for (size_t i = 0; i < list.Size(); ++i) t.push_back(list.At(i)->GetRegisterText());
    return t;
}

std::vector<std::string> Texts(const std::vector<oracle::Expected>& rows) {
    std::vector<std::string> t;
    for (const auto& r : rows) t.push_back(r.text);
    return t;
}

struct Case {
    oracle::Calc calc;
    std::unique_ptr<IBitTimer> (*make)();
    int clockMHz;
};

Case CaseOf(int which) {
    if (which == 0)
        return {oracle::Calc::ORBUSFDA, [] { return std::unique_ptr<IBitTimer>(new BitTimerORBUSFDABitTiming); }, 60};
    return {oracle::Calc::VELMIXA, [] { return std::unique_ptr<IBitTimer>(new BitTimerCANFDGeneralVELMIX(false)); },
            60};
}

// Arguments: 0 ORBUSFD, 1 VELMIX; desired rate in bit/s.
void BM_PlainSearch(benchmark::State& state) {
    const Case c = CaseOf(static_cast<int>(state.range(0)));
    const BitTimingParams p = Loosest(c.clockMHz, static_cast<int>(state.range(1)));
    size_t n = 0;
    for (auto _ : state) {
        auto rows = oracle::Search(c.calc, p);
        n = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["results"] = static_cast<double>(n);
}

void BM_PrunedSearch(benchmark::State& state) {
    const Case c = CaseOf(static_cast<int>(state.range(0)));
    const BitTimingParams p = Loosest(c.clockMHz, static_cast<int>(state.range(1)));
    auto calc = c.make();
    if (Texts(*calc, p) != Texts(oracle::Search(c.calc, p))) {
        state.SkipWithError("the pruned search differs from the plain one");
        return;
    }
    size_t n = 0;
    for (auto _ : state) {
        calc->Calc(p);
        BitTimerResultList list;
        calc->GetResults(list);
        n = list.Size();
        benchmark::DoNotOptimize(list.At(0));
    }
    state.counters["results"] = static_cast<double>(n);
}

void Args(benchmark::internal::Benchmark* b) {
    for (int which : {0, 1})
        for (int rate : {500000, 5000}) b->Args({which, rate});
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_PlainSearch)->Apply(Args);
BENCHMARK(BM_PrunedSearch)->Apply(Args);
