#pragma once
// A plain, unpruned search written straight from the register formulas, used as
// the reference for the calculators: every TSEG2, TSEG1 and prescaler value is
// tried. One pass serves several (rate, allowed error) windows at once, because
// the candidates' rates do not depend on them; the SJW-dependent parts (the
// TSEG2 start of the rule, the SJW field, constraint tables) are applied after.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bittimer/calc/IBitTimer.h"

namespace oracle {

enum class Calc {
    SJA1000, NxpArm, TERVIX, TERVIXMini, BORDIXFDA, BORDIXFDD, ORBUSFDA, ORBUSFDD,
    GeneralA, GeneralD, VELMIXA, VELMIXD, TERVIXFDA, TERVIXFDD,
};

inline bool IsExact(Calc c) { return c == Calc::ORBUSFDA || c == Calc::ORBUSFDD; }

struct Window {
    int rate;
    double error;
};

// One candidate that reached a window, before SJW is applied.
struct Candidate {
    int t2, t1, reg;  // reg: prescaler register value, or BRP for the general kinds
    std::int64_t rate;
    double exact;     // clk / divisor, for the exact kinds
};

// What an item should report.
struct Expected {
    std::string text;
    int rate, tseg1, tseg2, brp, sjw, triple, btl, clock;
    double diff, sp;
};

inline std::string Fmt(const char* f, long long a = 0, long long b = 0, long long c = 0, long long d = 0,
                       long long e = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, a, b, c, d, e);
    return buf;
}

struct GeneralLimits {
    int sjwNominal, sjwData, t2, t1, brp;
};
inline GeneralLimits LimitsOf(Calc c) {
    switch (c) {
    case Calc::GeneralA: return {32, 8, 32, 64, 256};
    case Calc::GeneralD: return {32, 8, 8, 32, 256};
    case Calc::VELMIXA: return {128, 16, 128, 256, 512};
    case Calc::VELMIXD: return {128, 16, 16, 16, 32};
    // The USB CAN FD logger keeps TSEG1 in one byte of its configuration.
    case Calc::TERVIXFDA: return {128, 16, 128, 255, 256};
    default: return {128, 16, 16, 16, 256};  // TERVIXFDD
    }
}
inline bool IsGeneral(Calc c) { return c >= Calc::GeneralA; }
inline bool IsDataPhase(Calc c) {
    return c == Calc::BORDIXFDD || c == Calc::ORBUSFDD || c == Calc::GeneralD || c == Calc::VELMIXD ||
           c == Calc::TERVIXFDD;
}

// Every candidate of the whole register space (rule off) whose sample point is
// at least 60 % and whose rate lies in windows[w], into out[w].
inline void SearchAll(Calc c, int clockMHz, const std::vector<Window>& windows,
                      std::vector<std::vector<Candidate>>& out) {
    out.assign(windows.size(), {});
    const std::int64_t clk = static_cast<std::int64_t>(clockMHz) * 1000000;
    std::vector<std::int64_t> lo, hi;
    std::vector<double> loX, hiX;
    for (const Window& w : windows) {
        lo.push_back(static_cast<std::int64_t>(w.rate - w.rate * w.error / 100));
        hi.push_back(static_cast<std::int64_t>(w.rate + w.rate * w.error / 100));
        loX.push_back(w.rate - w.rate * w.error / 100);
        hiX.push_back(w.rate + w.rate * w.error / 100);
    }
    // Loop bounds: t2, t1 start offset, t1 end, register end, quanta added, cycles per quantum.
    int t2a = 0, t2b = 0, t1off = 0, t1b = 0, regA = 0, regB = 0, extra = 3, twice = 1;
    switch (c) {
    case Calc::SJA1000: t2a = 1; t2b = 7; t1b = 15; regB = 63; twice = 2; break;
    case Calc::NxpArm:
    case Calc::TERVIXMini: t2b = 7; t1b = 15; regB = 1023; break;
    case Calc::TERVIX: t2a = 2; t2b = 8; t1off = 1; t1b = 16; regB = 255; extra = 1; break;
    case Calc::BORDIXFDA: t2b = 127; t1b = 255; regB = 255; break;
    case Calc::BORDIXFDD: t2b = 15; t1b = 31; regB = 255; break;
    case Calc::ORBUSFDA: t2b = 127; t1b = 255; regB = 511; break;
    case Calc::ORBUSFDD: t2b = 15; t1b = 15; regB = 31; break;
    default: {
        const GeneralLimits l = LimitsOf(c);
        t2a = 1; t2b = l.t2; t1b = l.t1; regA = 1; regB = l.brp; extra = 1;
    }
    }
    const bool exact = IsExact(c);
    const bool general = IsGeneral(c);
    for (int t2 = t2a; t2 <= t2b; ++t2) {
        for (int t1 = t2 + t1off; t1 <= t1b; ++t1) {
            const int quanta = t1 + t2 + extra;
            // TSEG1 + 2 (register kinds) or TSEG1 + 1 (length kinds) quanta before the sample point.
            const int before = (c == Calc::TERVIX || general) ? t1 + 1 : t1 + 2;
            if (100.0 * before / quanta < 60.0) continue;
            const auto divisor = [&](int reg) { return twice * (general ? reg : reg + 1) * std::int64_t{quanta}; };
            const auto rate = [&](int reg) { return clk / divisor(reg); };
            const auto x = [&](int reg) { return static_cast<double>(clk) / static_cast<double>(divisor(reg)); };
            // The rate falls as the register grows: the registers of a window are
            // one run, from the first whose rate is no longer above it.
            for (size_t w = 0; w < windows.size(); ++w) {
                const auto belowTop = [&](int reg) { return exact ? x(reg) <= hiX[w] : rate(reg) <= hi[w]; };
                const auto aboveBottom = [&](int reg) { return exact ? loX[w] <= x(reg) : lo[w] <= rate(reg); };
                int from = regA, to = regB + 1;
                while (from < to) {
                    const int mid = from + (to - from) / 2;
                    if (belowTop(mid)) to = mid;
                    else from = mid + 1;
                }
                for (int reg = from; reg <= regB && aboveBottom(reg); ++reg) out[w].push_back({t2, t1, reg, rate(reg), x(reg)});
            }
        }
    }
}

inline bool TervixAllows(int t1, int t2, int sjwPlusOne) {
    static const int rows[7][5] = {{2, 5, 10, 1, 2}, {3, 4, 11, 1, 3}, {4, 5, 12, 1, 4}, {5, 6, 13, 1, 4},
                                   {6, 7, 14, 1, 4}, {7, 8, 15, 1, 4}, {8, 9, 16, 1, 4}};
    for (const auto& r : rows)
        if (r[0] == t2) return r[1] <= t1 && t1 <= r[2] && r[3] <= sjwPlusOne && sjwPlusOne <= r[4];
    return false;
}

// The candidates of one window as items for the given SJW, rule and triple sampling.
inline std::vector<Expected> Expect(Calc c, const std::vector<Candidate>& cands, const BitTimingParams& p) {
    std::vector<Expected> out;
    const int sjw = p.sjw;
    const int triple = p.tripleSampling ? 1 : 0;
    const double D = p.desiredRate;
    int first = -1000000;  // smallest TSEG2 the rule lets through
    int sjwShown = sjw;
    switch (c) {
    case Calc::SJA1000: if (p.tseg2NotBelowSjw) { if (sjw + 1 > 7) return out; first = sjw + 1; } break;
    case Calc::NxpArm:
    case Calc::TERVIXMini: if (p.tseg2NotBelowSjw) { if (sjw + 1 > 8) return out; first = sjw; } break;
    case Calc::TERVIX: if (p.tseg2NotBelowSjw) { if (sjw + 1 > 8) return out; first = sjw + 1; } break;
    case Calc::BORDIXFDA:
    case Calc::ORBUSFDA: if (p.tseg2NotBelowSjw) { if (sjw > 127) return out; first = sjw; } break;
    case Calc::BORDIXFDD:
    case Calc::ORBUSFDD: if (p.tseg2NotBelowSjw) { if (sjw > 15) return out; first = sjw; } break;
    default: {
        const GeneralLimits l = LimitsOf(c);
        sjwShown = sjw <= 0 ? 1 : sjw;
        if (sjwShown > l.sjwNominal) sjwShown = l.sjwNominal;
        if (IsDataPhase(c) && sjwShown > l.sjwData) sjwShown = l.sjwData;
        if (p.tseg2NotBelowSjw) first = sjwShown;
    }
    }
    for (const Candidate& k : cands) {
        if (k.t2 < first) continue;
        if (c == Calc::TERVIX && !TervixAllows(k.t1, k.t2, sjw + 1)) continue;
        Expected e{};
        e.clock = p.clockMHz;
        e.rate = IsExact(c) ? static_cast<int>(k.exact) : static_cast<int>(k.rate);
        e.diff = IsExact(c) ? (k.exact - D) * 100 / D : static_cast<double>(k.rate - p.desiredRate) * 100 / D;
        e.tseg1 = k.t1;
        e.tseg2 = k.t2;
        e.brp = k.reg;
        e.sjw = sjwShown;
        e.btl = k.t1 + k.t2 + 3;
        e.sp = 100.0 * (k.t1 + 2) / (k.t1 + k.t2 + 3);
        unsigned word = 0;
        switch (c) {
        case Calc::SJA1000:
            e.sjw = sjw & 3;
            e.triple = triple;
            e.text = Fmt("%02llX,%02llX", (k.reg | (sjw << 6)) & 0xFF, k.t1 | (k.t2 << 4) | (triple << 7));
            break;
        case Calc::NxpArm:
        case Calc::TERVIXMini:
            e.sjw = sjw & 3;
            e.triple = triple;
            word = k.reg | ((sjw & 3) << 14) | (k.t1 << 16) | (k.t2 << 20) | (triple << 23);
            e.text = c == Calc::NxpArm ? Fmt("%08llX", word) : Fmt("%lld", static_cast<int>(word));
            break;
        case Calc::TERVIX:
            e.triple = triple;
            e.brp = k.reg + 1;
            e.btl = 0;
            e.sp = 100.0 * (k.t1 + 1) / (k.t1 + k.t2 + 1);
            e.text = Fmt("%lld,%lld,%lld,%lld,%lld", k.t1 - 2, k.t2 - 1, sjw, triple, k.reg);
            break;
        case Calc::BORDIXFDA:
            e.sjw = sjw & 127;
            e.text = Fmt("%08llX", k.t1 | (k.t2 << 8) | ((sjw & 127) << 16));
            break;
        case Calc::BORDIXFDD:
            e.sjw = sjw & 15;
            e.text = Fmt("%08llX", k.t1 | (k.t2 << 8) | ((sjw & 15) << 16) | (k.t1 << 24));
            break;
        case Calc::ORBUSFDA:
        case Calc::ORBUSFDD:
            e.sjw = sjw & 127;
            word = k.t1 | (k.t2 << 8) | ((sjw & 127) << 15) | (static_cast<unsigned>(k.reg) << 22);
            e.text = Fmt("%08llX", word);
            break;
        default:
            e.btl = 0;
            e.sp = 100.0 * (k.t1 + 1) / (k.t1 + k.t2 + 1);
            e.text = Fmt("%lld,%lld,%lld,%lld", k.t1, k.t2, sjwShown, k.reg);
        }
        out.push_back(e);
        if (out.size() == IBitTimer::kMaxResults) break;
    }
    return out;
}

// One window, every SJW-dependent rule applied: the whole unpruned search.
inline std::vector<Expected> Search(Calc c, const BitTimingParams& p) {
    std::vector<std::vector<Candidate>> cands;
    SearchAll(c, p.clockMHz, {{p.desiredRate, p.allowedErrorPercent}}, cands);
    return Expect(c, cands[0], p);
}

}  // namespace oracle
