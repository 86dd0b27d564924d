// Every device row, phase, clock and rate option against the plain search of
// BitTimingOracle.h, with the TSEG2 rule on and off, triple sampling where the
// row offers it and several allowed errors; each list must also hold on its own:
// register texts decode to the reported fields, rates lie in the window, sample
// points reach 60 %, and the order is TSEG2, TSEG1, BRP ascending.
//
// Long SJW lists (up to 129 options) are covered across the rates and errors
// rather than crossed with all of them: each (rate, error) takes every k-th
// option from a rotating offset, plus the first and last, so every option meets
// both rule settings while the test stays within seconds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "BitTimingOracle.h"
#include "bittimer/calc/BitTimerFactory.h"
#include "testkit/TestUtil.h"

namespace {

using oracle::Calc;

Calc CalcOf(int kind, bool data) {
    switch (kind) {
    case 1: return Calc::SJA1000;
    case 2: return Calc::NxpArm;
    case 3: return Calc::TERVIX;
    case 4: return Calc::TERVIXMini;
    case 5: return data ? Calc::BORDIXFDD : Calc::BORDIXFDA;
    case 6: return data ? Calc::ORBUSFDD : Calc::ORBUSFDA;
    case 7: return data ? Calc::GeneralD : Calc::GeneralA;
    case 8: return data ? Calc::VELMIXD : Calc::VELMIXA;
    default: return data ? Calc::TERVIXFDD : Calc::TERVIXFDA;
    }
}

std::vector<int> Lines(const base::Value& v) {
    std::vector<int> out;
    std::istringstream in(v.Str());
    for (std::string s; std::getline(in, s);) out.push_back(std::stoi(s));
    return out;
}

const double kErrors[] = {0.0, 0.05, 0.5};
constexpr size_t kSjwPerWindow = 4;

// One calculation of the grid, reached from some device row.
struct Point {
    Calc calc;
    int row, clock, rate, sjw;
    double error;
    bool rule, triple, data;
    auto Key() const { return std::make_tuple(static_cast<int>(calc), clock, rate, error, sjw, rule, triple); }
};

// Reads a register text back into the fields its item reports; empty when they agree.
std::string Decode(Calc c, const IBitTimerResultItem& it, const std::string& t) {
    int a[5] = {};
    bool ok = true;
    switch (c) {
    case Calc::SJA1000: {
        unsigned b0 = 0, b1 = 0;
        if (std::sscanf(t.c_str(), "%2X,%2X", &b0, &b1) != 2) return "unreadable";
        ok = it.GetBrp() == static_cast<int>(b0 & 0x3F) && it.GetSjw() == static_cast<int>(b0 >> 6) &&
             it.GetTseg1() == static_cast<int>(b1 & 0x0F) && it.GetTseg2() == static_cast<int>((b1 >> 4) & 7) &&
             it.GetTripleSampling() == static_cast<int>(b1 >> 7) &&
             it.GetBitTimeCycles() == it.GetTseg1() + it.GetTseg2() + 3;
        break;
    }
    case Calc::NxpArm:
    case Calc::TERVIXMini: {
        const unsigned long w = std::strtoul(t.c_str(), nullptr, c == Calc::NxpArm ? 16 : 10);
        ok = (w & 0xFF003C00ul) == 0 &&  // bits 10-13 and 24-31 stay clear
             it.GetBrp() == static_cast<int>(w & 0x3FF) && it.GetSjw() == static_cast<int>((w >> 14) & 3) &&
             it.GetTseg1() == static_cast<int>((w >> 16) & 0xF) && it.GetTseg2() == static_cast<int>((w >> 20) & 7) &&
             it.GetTripleSampling() == static_cast<int>((w >> 23) & 1);
        break;
    }
    case Calc::TERVIX:
        if (std::sscanf(t.c_str(), "%d,%d,%d,%d,%d", &a[0], &a[1], &a[2], &a[3], &a[4]) != 5) return "unreadable";
        ok = it.GetTseg1() == a[0] + 2 && it.GetTseg2() == a[1] + 1 && it.GetSjw() == a[2] &&
             it.GetTripleSampling() == a[3] && it.GetBrp() == a[4] + 1 &&
             it.GetActualRate() == it.GetClock() * 1000000LL / (it.GetBrp() * (1 + it.GetTseg1() + it.GetTseg2()));
        break;
    case Calc::BORDIXFDA:
    case Calc::BORDIXFDD: {
        const unsigned long w = std::strtoul(t.c_str(), nullptr, 16);
        const bool data = c == Calc::BORDIXFDD;
        ok = (w & (data ? 0xC0F0E0E0ul : 0xFF808000ul)) == 0 && (!data || ((w >> 24) & 0x3F) == (w & 0x1F)) &&
             it.GetTseg1() == static_cast<int>(w & (data ? 0x1F : 0xFF)) &&
             it.GetTseg2() == static_cast<int>((w >> 8) & (data ? 0xF : 0x7F)) &&
             it.GetSjw() == static_cast<int>((w >> 16) & (data ? 0xF : 0x7F)) &&
             it.GetActualRate() ==
                 it.GetClock() * 1000000LL / ((it.GetBrp() + 1) * (it.GetTseg1() + it.GetTseg2() + 3));
        break;
    }
    case Calc::ORBUSFDA:
    case Calc::ORBUSFDD: {
        const unsigned long w = std::strtoul(t.c_str(), nullptr, 16);
        ok = it.GetTseg1() == static_cast<int>(w & 0xFF) && it.GetTseg2() == static_cast<int>((w >> 8) & 0x7F) &&
             it.GetSjw() == static_cast<int>((w >> 15) & 0x7F) && it.GetBrp() == static_cast<int>(w >> 22);
        break;
    }
    default:
        if (std::sscanf(t.c_str(), "%d,%d,%d,%d", &a[0], &a[1], &a[2], &a[3]) != 4) return "unreadable";
        ok = it.GetTseg1() == a[0] && it.GetTseg2() == a[1] && it.GetSjw() == a[2] && it.GetBrp() == a[3] &&
             it.GetBitTimeCycles() == 0;
    }
    return ok ? std::string() : "text does not decode to the fields";
}

// Field-by-field comparison without an assertion per field: the grid holds
// hundreds of thousands of items. Returns the first difference, empty when none.
std::string Compare(const Point& pt, const BitTimerResultList& list, const std::vector<oracle::Expected>& want) {
    if (list.Size() != want.size())
        return "size " + std::to_string(list.Size()) + ", plain search " + std::to_string(want.size());
    const double D = pt.rate;
    const bool exact = oracle::IsExact(pt.calc);
    for (size_t i = 0; i < list.Size(); ++i) {
        const IBitTimerResultItem& it = *list.At(i);
        const oracle::Expected& e = want[i];
        const std::string text = it.GetRegisterText();
        const auto at = [&] { return "result " + std::to_string(i) + " " + text + ": "; };
        if (text != e.text) return at() + "plain search has " + e.text;
        if (it.GetActualRate() != e.rate || it.GetDiffPercent() != e.diff) return at() + "rate or difference";
        if (it.GetSamplePoint() != e.sp) return at() + "sample point";
        if (it.GetTseg1() != e.tseg1 || it.GetTseg2() != e.tseg2 || it.GetBrp() != e.brp || it.GetSjw() != e.sjw ||
            it.GetTripleSampling() != e.triple || it.GetBitTimeCycles() != e.btl || it.GetClock() != pt.clock)
            return at() + "fields";
        // The list on its own terms, without the plain search.
        if (it.GetSamplePoint() < 60.0) return at() + "samples before 60 %";
        if (exact) {
            if (std::fabs(it.GetDiffPercent()) > pt.error * (1 + 1e-12) + 1e-12) return at() + "outside the error";
        } else {
            if (it.GetActualRate() < static_cast<long long>(std::trunc(D - D * pt.error / 100)) ||
                it.GetActualRate() > static_cast<long long>(std::trunc(D + D * pt.error / 100)) ||
                it.GetDiffPercent() != (it.GetActualRate() - D) * 100 / D)
                return at() + "outside the error";
        }
        if (pt.rule) {
            // TSEG2 register from SJW (LPC and CAN FD words) or SJW + 1 (SJA1000; TERVIX counts
            // the length, one more than its register); the general kinds compare lengths.
            const bool plusOne = pt.calc == Calc::SJA1000 || pt.calc == Calc::TERVIX;
            const int floor = oracle::IsGeneral(pt.calc) ? it.GetSjw() : pt.sjw + (plusOne ? 1 : 0);
            if (it.GetTseg2() < floor) return at() + "TSEG2 below SJW";
        }
        if (i > 0) {
            const IBitTimerResultItem& prev = *list.At(i - 1);
            if (std::make_tuple(prev.GetTseg2(), prev.GetTseg1(), prev.GetBrp()) >=
                std::make_tuple(it.GetTseg2(), it.GetTseg1(), it.GetBrp()))
                return at() + "out of order";
        }
        if (std::string d = Decode(pt.calc, it, text); !d.empty()) return at() + d;
    }
    return {};
}

}  // namespace

TEST(BitTimerGridTest, EveryRowMatchesThePlainSearch) {
    const BitTimerFactory& f = BitTimerFactory::Instance();
    std::vector<Point> points;
    std::set<decltype(Point{}.Key())> seen;
    for (int row = 0; row < BitTimerFactory::kRowCount; ++row) {
        for (bool data : {false, true}) {
            base::Value clocks, rates, sjws;
            f.GetClockOptions(row, clocks);
            f.GetRateOptions(row, data, rates);
            f.GetSjwOptions(row, data, sjws);
            const std::vector<int> sjwList = Lines(sjws);
            const size_t step = (sjwList.size() + kSjwPerWindow - 1) / kSjwPerWindow;
            const Calc calc = CalcOf(BitTimerFactory::Row(row)->calcKind, data);
            const std::vector<int> rateList = Lines(rates);
            for (int clock : Lines(clocks)) {
                for (size_t r = 0; r < rateList.size(); ++r) {
                    for (size_t e = 0; e < std::size(kErrors); ++e) {
                        const size_t offset = (r * std::size(kErrors) + e) % step;
                        for (size_t s = 0; s < sjwList.size(); ++s) {
                            if (s % step != offset && s != 0 && s + 1 != sjwList.size()) continue;
                            for (bool rule : {true, false}) {
                                for (bool triple : {false, true}) {
                                    if (triple && !f.SupportsTripleSampling(row)) continue;
                                    Point pt{calc, row, clock, rateList[r] * 1000, sjwList[s], kErrors[e], rule, triple,
                                             data};
                                    // ctest runs the points in parts (LS_GRID_PART of LS_GRID_PARTS),
                                    // dealt by a scrambled count: neighbours differ in the rule alone.
                                    if (seen.insert(pt.Key()).second &&
                                        testkit::InEnvPart("LS_GRID_PARTS", "LS_GRID_PART",
                                                           (seen.size() * 0x9E3779B97F4A7C15ull) >> 40))
                                        points.push_back(pt);
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // One plain pass per calculator and clock serves all its windows.
    std::map<std::pair<int, int>, std::vector<oracle::Window>> windows;
    for (const Point& pt : points) {
        auto& w = windows[{static_cast<int>(pt.calc), pt.clock}];
        bool have = false;
        for (const auto& x : w) have |= x.rate == pt.rate && x.error == pt.error;
        if (!have) w.push_back({pt.rate, pt.error});
    }
    std::map<std::tuple<int, int, int, double>, std::vector<oracle::Candidate>> candidates;
    for (const auto& [key, w] : windows) {
        std::vector<std::vector<oracle::Candidate>> out;
        oracle::SearchAll(static_cast<Calc>(key.first), key.second, w, out);
        for (size_t i = 0; i < w.size(); ++i)
            candidates[{key.first, key.second, w[i].rate, w[i].error}] = std::move(out[i]);
    }

    size_t nonEmpty = 0;
    for (const Point& pt : points) {
        BitTimingParams p;
        p.clockMHz = pt.clock;
        p.desiredRate = pt.rate;
        p.sjw = pt.sjw;
        p.tripleSampling = pt.triple;
        p.tseg2NotBelowSjw = pt.rule;
        p.allowedErrorPercent = pt.error;
        const auto want =
            oracle::Expect(pt.calc, candidates[{static_cast<int>(pt.calc), pt.clock, pt.rate, pt.error}], p);
        auto calc = f.CreateCalculator(pt.row, pt.data);
        ASSERT_TRUE(calc);
        ASSERT_TRUE(calc->Calc(p));
        BitTimerResultList list;
        ASSERT_TRUE(calc->GetResults(list));
        const std::string diff = Compare(pt, list, want);
        // One broken point says enough.
        ASSERT_EQ(diff, "") << "row " << pt.row << (pt.data ? " data" : " nominal") << ", " << pt.clock << " MHz, "
                            << pt.rate << " bit/s, SJW " << pt.sjw << (pt.rule ? ", rule on" : ", rule off")
                            << (pt.triple ? ", triple" : "") << ", error " << pt.error;
        nonEmpty += list.Size() > 0;
    }
    RecordProperty("points", static_cast<int>(points.size()));
    RecordProperty("points_with_results", static_cast<int>(nonEmpty));
}
