// The calculators on their worked examples, their edge cases and the inputs
// that must not run away (zero clock or rate, 64-bit clocks, the result cap).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bittimer/calc/BitTimerBORDIXFDBitTiming.h"
#include "bittimer/calc/BitTimerCANFDGeneral.h"
#include "bittimer/calc/BitTimerNxpArm.h"
#include "bittimer/calc/BitTimerORBUSFDBitTiming.h"
#include "bittimer/calc/BitTimerSJA1000.h"
#include "bittimer/calc/BitTimerTERVIX.h"

namespace {

using Maker = std::function<std::unique_ptr<IBitTimer>()>;

// T is named by the caller, the constructor arguments are deduced. They are captured by value, so
// a Maker can be stored in a table and called later, and each call builds a calculator with no
// leftovers of an earlier run.
template <class T, class... A>
Maker Make(A... a) {
    return [=] { return std::unique_ptr<IBitTimer>(new T(a...)); };
}

// The defaults are the plain case: SJW 0, single sampling, TSEG2 held to SJW. The error is in
// percent, so 0.05 at 500000 bit/s lets a result be off by 250 bit/s.
BitTimingParams Params(int clockMHz, int rate, int sjw = 0, bool triple = false, bool rule = true,
                       double error = 0.05) {
    BitTimingParams p;
    p.clockMHz = clockMHz;
    p.desiredRate = rate;
    p.sjw = sjw;
    p.tripleSampling = triple;
    p.tseg2NotBelowSjw = rule;
    p.allowedErrorPercent = error;
    return p;
}

// Runs one calculation the way the result table does and keeps the copies.
struct Calculated {
    BitTimerResultList list;
    Calculated(const Maker& make, const BitTimingParams& p) {
        // The calculator dies at the end of this constructor while the list lives on, so every
        // later look at a result also shows that the list does not depend on it.
        auto calc = make();
        // Both calls must answer true even when nothing is found: "no results" is an empty list,
        // not a failure. The tests of empty results below rely on this.
        EXPECT_TRUE(calc->Calc(p));
        EXPECT_TRUE(calc->GetResults(list));
    }
    size_t size() const { return list.Size(); }
    // At gives null past the end and this dereferences it, so the index must be below size().
    // Tests check the size with ASSERT first.
    const IBitTimerResultItem& operator[](size_t i) const { return *list.At(i); }
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (size_t i = 0; i < list.Size(); ++i) t.push_back(list.At(i)->GetRegisterText());
        return t;
    }
};

struct Example {
    const char* what;
    Maker make;
    BitTimingParams params;
    size_t count;
    // An empty "last" leaves the final row unchecked.
    std::string first, last;
};

}  // namespace

TEST(BitTimerCalcTest, WorkedExamples) {
    // The first row traced: "01,14" holds prescaler 1 and, in the second byte, TSEG2 1 and TSEG1
    // 4, each stored one less than its value. With the synchronisation quantum that makes 1 + 5 +
    // 2 = 8 quanta, and 16 MHz / (2 * 2 * 8) = 500 kbit/s. The decimal row "65543" is 0x00010007,
    // the same word as in the row above it.
    const Example examples[] = {
        {"SJA1000 16 MHz 500k", Make<BitTimerSJA1000>(), Params(16, 500000), 7, "01,14", "00,58"},
        {"LPC word 16 MHz 500k", Make<BitTimerNxpArm>(), Params(16, 500000), 10, "00010007", ""},
        {"mini word in decimal", Make<BitTimerTERVIXMini>(), Params(16, 500000), 10, "65543", ""},
        {"TERVIX 24 MHz 500k", Make<BitTimerTERVIX>(), Params(24, 500000), 9, "3,1,0,0,5", "13,7,0,0,1"},
        {"BORDIXFD nominal 80 MHz 500k", Make<BitTimerBORDIXFDABitTiming>(), Params(80, 500000), 148, "00000001",
         "00003F5E"},
        {"BORDIXFD data 80 MHz 2M", Make<BitTimerBORDIXFDDBitTiming>(), Params(80, 2000000), 28, "01000001", ""},
        {"ORBUSFD nominal 60 MHz 500k", Make<BitTimerORBUSFDABitTiming>(), Params(60, 500000), 140, "09C00000",
         "00002F46"},
        {"ORBUSFD data 60 MHz 2M", Make<BitTimerORBUSFDDBitTiming>(), Params(60, 2000000), 15, "02400000",
         "00400507"},
        {"general nominal 40 MHz 500k", Make<BitTimerCANFDGeneral>(false), Params(40, 500000, 1), 58, "2,1,1,20",
         "47,32,1,1"},
        {"general data 40 MHz 2M", Make<BitTimerCANFDGeneral>(true), Params(40, 2000000, 1), 15, "2,1,1,5",
         "11,8,1,1"},
        {"VELMIX nominal 60 MHz 500k", Make<BitTimerCANFDGeneralVELMIX>(false), Params(60, 500000, 1), 140,
         "1,1,1,40", ""},
        {"VELMIX data 60 MHz 2M", Make<BitTimerCANFDGeneralVELMIX>(true), Params(60, 2000000, 1), 15, "1,1,1,10",
         "8,6,1,2"},
        {"TERVIXFD nominal 80 MHz 500k, SJW 0 taken as 1", Make<BitTimerTERVIXFD>(false), Params(80, 500000, 0), 148,
         "2,1,1,40", "95,64,1,1"},
        {"TERVIXFD data 80 MHz 2M", Make<BitTimerTERVIXFD>(true), Params(80, 2000000, 0), 16, "2,1,1,10", ""},
    };
    for (const Example& e : examples) {
        SCOPED_TRACE(e.what);
        Calculated r(e.make, e.params);
        // This has to stop the test: with no results, r[0] below would dereference null.
        ASSERT_EQ(r.size(), e.count);
        EXPECT_EQ(r[0].GetRegisterText(), e.first);
        if (!e.last.empty()) {
            EXPECT_EQ(r[r.size() - 1].GetRegisterText(), e.last);
        }
    }
}

TEST(BitTimerCalcTest, ExampleDetails) {
    Calculated sja(Make<BitTimerSJA1000>(), Params(16, 500000));
    // The order is part of the contract: TSEG2 rises and, within one TSEG2, the prescaler falls.
    // "01,14" and "00,1C" share TSEG2 1, and the one with the larger prescaler comes first.
    EXPECT_EQ(sja.Texts(), (std::vector<std::string>{"01,14", "00,1C", "01,23", "00,2B", "00,3A", "00,49", "00,58"}));
    // The sample point is the part of the bit before TSEG2. For "00,1C" that is (1 + 13) / 16 =
    // 87.5 %, for "01,23" it is (1 + 4) / 8 = 62.5 %.
    const double sp[] = {75, 87.5, 62.5, 81.25, 75, 68.75, 62.5};
    for (size_t i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(sja[i].GetSamplePoint(), sp[i]) << i;
    // TSEG2 6, TSEG1 7 reaches the rate but samples at 56.25 %.
    for (const std::string& t : sja.Texts()) EXPECT_NE(t, "00,67");

    Calculated lpc(Make<BitTimerNxpArm>(), Params(16, 500000));
    // "00050003" means prescaler 4, TSEG1 6 and TSEG2 1, so 8 quanta with the sample after 7 of
    // them; "000D0001" means prescaler 2 and 16 quanta with the sample after 15. Both give 500
    // kbit/s from 16 MHz.
    EXPECT_EQ(lpc[1].GetRegisterText(), "00050003");
    EXPECT_EQ(lpc[2].GetRegisterText(), "000D0001");
    EXPECT_DOUBLE_EQ(lpc[0].GetSamplePoint(), 75);
    EXPECT_DOUBLE_EQ(lpc[1].GetSamplePoint(), 87.5);
    EXPECT_DOUBLE_EQ(lpc[2].GetSamplePoint(), 93.75);
    Calculated mini(Make<BitTimerTERVIXMini>(), Params(16, 500000));
    // Both kinds must find the same words in the same order; they differ in notation alone, hence
    // base 16 for one and the default base 10 for the other.
    for (size_t i = 0; i < lpc.size(); ++i)
        EXPECT_EQ(std::stoul(lpc[i].GetRegisterText(), nullptr, 16), std::stoul(mini[i].GetRegisterText()));

    Calculated tervix(Make<BitTimerTERVIX>(), Params(24, 500000));
    // This kind's getters give real values while its text "3,1,0,0,5" holds reduced ones: TSEG1 5
    // is written as 3, TSEG2 2 as 1 and prescaler 6 as 5. The rate is 24 MHz / (6 * (1 + 5 + 2)) =
    // 500 kbit/s.
    EXPECT_EQ(tervix[0].GetTseg1(), 5);
    EXPECT_EQ(tervix[0].GetTseg2(), 2);
    EXPECT_EQ(tervix[0].GetBrp(), 6);
    EXPECT_DOUBLE_EQ(tervix[0].GetSamplePoint(), 75);

    Calculated bordixA(Make<BitTimerBORDIXFDABitTiming>(), Params(80, 500000));
    // Here the getter gives the register value, one less than the divider: 39 stands for 40, and
    // 80 MHz / 40 / 4 quanta = 500 kbit/s. The value 0 in the last row likewise means a divider of
    // 1.
    EXPECT_EQ(bordixA[0].GetBrp(), 39);
    EXPECT_DOUBLE_EQ(bordixA[0].GetSamplePoint(), 75);
    EXPECT_EQ(bordixA[bordixA.size() - 1].GetBrp(), 0);
    // Exactly 60 % is still offered.
    EXPECT_EQ(bordixA[bordixA.size() - 1].GetSamplePoint(), 60.0);
    Calculated bordixD(Make<BitTimerBORDIXFDDBitTiming>(), Params(80, 2000000));
    // Register value 9 divides by 10, and TSEG1 1 stands for 2 quanta: 80 MHz / 10 / (1 + 2 + 1) =
    // 2 Mbit/s.
    EXPECT_EQ(bordixD[0].GetBrp(), 9);
    EXPECT_EQ(bordixD[0].GetTseg1(), 1);

    Calculated orbus(Make<BitTimerORBUSFDABitTiming>(), Params(60, 500000));
    // Divider 40 leaves 1.5 MHz, so a bit has just 3 quanta: one for synchronisation and one for
    // each segment. The sample falls after two of the three, which has no exact decimal form,
    // hence the tolerance.
    EXPECT_EQ(orbus[0].GetBrp(), 39);
    EXPECT_EQ(orbus[0].GetTseg1(), 0);
    EXPECT_NEAR(orbus[0].GetSamplePoint(), 66.67, 0.005);
    Calculated velmix(Make<BitTimerCANFDGeneralVELMIX>(false), Params(60, 500000, 1));
    EXPECT_NEAR(velmix[0].GetSamplePoint(), 66.67, 0.005);
    Calculated general(Make<BitTimerCANFDGeneral>(false), Params(40, 500000, 1));
    EXPECT_DOUBLE_EQ(general[0].GetSamplePoint(), 75);
}

TEST(BitTimerCalcTest, SjwAndTseg2Rule) {
    // SJA1000, SJW 3: TSEG2 register values 4 to 7 only, SJW bits set.
    Calculated sja3(Make<BitTimerSJA1000>(), Params(16, 500000, 3));
    // Guards the loop below, which would pass without checking anything if the list were empty.
    ASSERT_GT(sja3.size(), 0u);
    for (size_t i = 0; i < sja3.size(); ++i) {
        EXPECT_GE(sja3[i].GetTseg2(), 4);
        EXPECT_EQ(sja3[i].GetSjw(), 3);
    }
    // TSEG2 has to lie above SJW here, so SJW 7 would need a register value of 8, and the
    // three-bit field ends at 7.
    EXPECT_EQ(Calculated(Make<BitTimerSJA1000>(), Params(16, 500000, 7)).size(), 0u);
    // The rule off brings TSEG2 below SJW back.
    Calculated sja3off(Make<BitTimerSJA1000>(), Params(16, 500000, 3, false, false));
    // Seven is the count that SJW 0 gives for the same clock and rate in the worked examples.
    EXPECT_EQ(sja3off.size(), 7u);

    // TERVIX, SJW 2: the t2 = 2 row allows SJW + 1 only up to 2.
    Calculated tervix2(Make<BitTimerTERVIX>(), Params(24, 500000, 2));
    ASSERT_GT(tervix2.size(), 0u);
    for (size_t i = 0; i < tervix2.size(); ++i) EXPECT_GT(tervix2[i].GetTseg2(), 2);

    // SJW 16: nothing in the data phase, TSEG2 from 16 in the nominal one.
    EXPECT_EQ(Calculated(Make<BitTimerBORDIXFDDBitTiming>(), Params(80, 2000000, 16)).size(), 0u);
    EXPECT_EQ(Calculated(Make<BitTimerORBUSFDDBitTiming>(), Params(60, 2000000, 16)).size(), 0u);
    const Maker nominal[] = {Make<BitTimerBORDIXFDABitTiming>(), Make<BitTimerORBUSFDABitTiming>()};
    for (const Maker& m : nominal) {
        Calculated r(m, Params(80, 500000, 16));
        ASSERT_GT(r.size(), 0u);
        // The first row has the smallest TSEG2 allowed. In these kinds it may equal SJW, whereas
        // the SJA1000 above starts at SJW + 1.
        EXPECT_EQ(r[0].GetTseg2(), 16);
        EXPECT_EQ(r[0].GetSjw(), 16);
    }

    // General kinds: SJW 40 is used as 32 (nominal) or 8 (data) and shown so.
    Calculated gA(Make<BitTimerCANFDGeneral>(false), Params(40, 500000, 40));
    Calculated gD(Make<BitTimerCANFDGeneral>(true), Params(40, 2000000, 40));
    // The limited SJW must still leave results, and they must report the value used, 32 or 8, not
    // the 40 asked for.
    ASSERT_GT(gA.size(), 0u);
    ASSERT_GT(gD.size(), 0u);
    for (size_t i = 0; i < gA.size(); ++i) EXPECT_EQ(gA[i].GetSjw(), 32);
    for (size_t i = 0; i < gD.size(); ++i) EXPECT_EQ(gD[i].GetSjw(), 8);
}

TEST(BitTimerCalcTest, TripleSamplingBits) {
    Calculated sja(Make<BitTimerSJA1000>(), Params(16, 500000, 0, true));
    Calculated lpc(Make<BitTimerNxpArm>(), Params(16, 500000, 0, true));
    Calculated tervix(Make<BitTimerTERVIX>(), Params(24, 500000, 0, true));
    // The counts are those of the worked examples: triple sampling sets a bit in the text but
    // neither adds nor removes a timing.
    ASSERT_EQ(sja.size(), 7u);
    ASSERT_EQ(lpc.size(), 10u);
    ASSERT_EQ(tervix.size(), 9u);
    for (size_t i = 0; i < sja.size(); ++i) {
        // substr(3) skips the first byte and the comma, as in "01,14"; the sampling flag is the
        // top bit of the second byte.
        EXPECT_TRUE(std::stoul(sja[i].GetRegisterText().substr(3), nullptr, 16) & 0x80);
        EXPECT_EQ(sja[i].GetTripleSampling(), 1);
    }
    for (size_t i = 0; i < lpc.size(); ++i) EXPECT_TRUE(std::stoul(lpc[i].GetRegisterText(), nullptr, 16) & (1u << 23));
    // Compared with "3,1,0,0,5" in the worked examples, just the fourth field has changed.
    EXPECT_EQ(tervix[0].GetRegisterText(), "3,1,0,1,5");
}

TEST(BitTimerCalcTest, LpcSjwStaysInItsBits) {
    // An SJW wider than its two bits must not change the TSEG1 field of the word.
    Calculated r(Make<BitTimerNxpArm>(), Params(16, 500000, 5, false, false));
    Calculated plain(Make<BitTimerNxpArm>(), Params(16, 500000, 1, false, false));
    ASSERT_EQ(r.Texts(), plain.Texts());
}

TEST(BitTimerCalcTest, ErrorBounds) {
    // Error 0: only exact rates; an unreachable rate: true and nothing.
    Calculated exact(Make<BitTimerNxpArm>(), Params(16, 500000, 0, false, true, 0.0));
    ASSERT_GT(exact.size(), 0u);
    for (size_t i = 0; i < exact.size(); ++i) EXPECT_EQ(exact[i].GetActualRate(), 500000);
    // The largest rate is far below the one asked for: with a fixed division by 2 and at least 3
    // quanta in a bit, 16 MHz gives at most about 2.67 Mbit/s.
    EXPECT_EQ(Calculated(Make<BitTimerSJA1000>(), Params(16, 7777777)).size(), 0u);
    // The exact-quotient kinds accept a rate just below the desired one and show it truncated.
    Calculated orbus(Make<BitTimerORBUSFDDBitTiming>(), Params(60, 1999990, 0, false, true, 0.001));
    ASSERT_GT(orbus.size(), 0u);
    EXPECT_EQ(orbus[0].GetActualRate(), 2000000);
    // The difference is taken relative to the desired rate: (2000000 - 1999990) / 1999990 is about
    // 0.0005 %, positive because the actual rate is higher, and within the allowed 0.001 %.
    EXPECT_NEAR(orbus[0].GetDiffPercent(), 0.0005, 1e-6);
}

TEST(BitTimerCalcTest, InputsThatMustNotRunAway) {
    const Maker all[] = {Make<BitTimerSJA1000>(), Make<BitTimerNxpArm>(), Make<BitTimerTERVIX>(),
                         Make<BitTimerTERVIXMini>(), Make<BitTimerBORDIXFDABitTiming>(),
                         Make<BitTimerBORDIXFDDBitTiming>(), Make<BitTimerORBUSFDABitTiming>(),
                         Make<BitTimerORBUSFDDBitTiming>(), Make<BitTimerCANFDGeneral>(false),
                         Make<BitTimerCANFDGeneralVELMIX>(false), Make<BitTimerTERVIXFD>(true)};
    // Every ordered comparison with NaN is false, so a test written as "reject when the difference
    // exceeds the allowed error" would let all timings through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        BitTimingParams p;
    };
    // Large errors are used so that the tolerance alone cannot hide a bad input. With clock 0 the
    // actual rate is 0, which is 100 % off and so inside an allowed 200 %; the clock itself must
    // be refused. A rate of 0 would make the percentage a division by zero.
    const Case empties[] = {
        {"clock 0, rate 0", Params(0, 0)},
        {"clock 0, rate 0, huge error", Params(0, 0, 0, false, true, 1e9)},
        {"clock 0, any rate, error beyond 100 %", Params(0, 500000, 0, false, true, 200)},
        {"rate 0", Params(16, 0, 0, false, true, 10)},
        {"negative clock", Params(-16, 500000)},
        {"negative rate", Params(16, -500000, 0, false, true, 300)},
        {"error not a number", Params(60, 500000, 0, false, true, nan)},
        {"negative error", Params(60, 500000, 0, false, true, -1)},
    };
    for (const Case& c : empties)
        for (const Maker& m : all) EXPECT_EQ(Calculated(m, c.p).size(), 0u) << c.what;

    // An unbounded error on the largest spaces stops at the cap.
    for (const Maker& m : {Make<BitTimerORBUSFDABitTiming>(), Make<BitTimerCANFDGeneralVELMIX>(false)}) {
        // Infinity, unlike NaN, really accepts every timing. Reaching the cap must still count as
        // success, since Calculated expects true from Calc.
        Calculated r(m, Params(60, 500000, 0, false, true, std::numeric_limits<double>::infinity()));
        EXPECT_EQ(r.size(), IBitTimer::kMaxResults);
    }
}

TEST(BitTimerCalcTest, ClocksBeyondThirtyTwoBits) {
    // 3000 MHz is 3e9 Hz: 1 Mbit/s = 1500 quanta-prescaler products of 2 cycles.
    Calculated sja(Make<BitTimerSJA1000>(), Params(3000, 1000000, 0, false, true, 0.0));
    // 0x3B is prescaler 60 and 0x7F stands for 16 + 8 quanta, 25 with the synchronisation quantum:
    // 60 * 25 = 1500. It is the only split, because 24 does not divide 1500 and 23 or fewer quanta
    // would need a prescaler above 64.
    ASSERT_EQ(sja.Texts(), std::vector<std::string>{"3B,7F"});
    EXPECT_EQ(sja[0].GetActualRate(), 1000000);
    EXPECT_EQ(sja[0].GetClock(), 3000);

    // Rates near the 32-bit limit: every result stays representable and in the window.
    const Maker makers[] = {Make<BitTimerNxpArm>(), Make<BitTimerORBUSFDDBitTiming>(),
                            Make<BitTimerCANFDGeneral>(true)};
    for (const Maker& m : makers) {
        // The window reaches past INT_MAX on its upper side. 20000 MHz / 10 = 2e9 is 6.9 % low and
        // fits an int; divided by 9 it is about 2.22e9, just 3.5 % high, but no int can hold it,
        // so it must be left out. That is why no difference may be positive.
        Calculated r(m, Params(20000, INT_MAX, 0, false, false, 10));
        ASSERT_GT(r.size(), 0u);
        for (size_t i = 0; i < r.size(); ++i) {
            EXPECT_GE(r[i].GetActualRate(), static_cast<int>(INT_MAX * 0.9));
            EXPECT_LE(r[i].GetDiffPercent(), 0.0);
            EXPECT_GE(r[i].GetDiffPercent(), -10.0);
        }
    }
}

namespace {

// Counts its living objects. The copy constructor has to count too, because Clone goes through it;
// otherwise the destructors of the copies would drive the number below the truth.
struct Counted : IBitTimerResultItem {
    static int alive;
    Counted() { ++alive; }
    Counted(const Counted&) { ++alive; }
    ~Counted() override { --alive; }
    std::unique_ptr<IBitTimerResultItem> Clone() const override { return std::make_unique<Counted>(*this); }
};
int Counted::alive = 0;

// Keeps the base Clone, which gives nothing.
struct NoClone : IBitTimerResultItem {};

}  // namespace

TEST(BitTimerCalcTest, ResultListOwnsItsCopies) {
    {
        // The inner scope makes the list and both items end before the final count, so the list's
        // destructor is tested along with Destroy.
        BitTimerResultList list;
        Counted a;
        NoClone n;
        list.Append(a);
        list.Append(n);
        list.Append(a);
        // The object itself and two copies. The item without a Clone does not count here, but it
        // still takes a place in the list.
        EXPECT_EQ(Counted::alive, 3);
        ASSERT_EQ(list.Size(), 3u);
        EXPECT_NE(list.At(0), nullptr);
        // An item that cannot be copied leaves null in its place, so the later items keep their
        // index. Code that walks a list must allow for null below Size() as well as past the end.
        EXPECT_EQ(list.At(1), nullptr);
        EXPECT_EQ(list.At(3), nullptr);
        list.Destroy();
        EXPECT_EQ(list.Size(), 0u);
        // Destroy frees the copies and leaves the appended object alone. The list can be filled
        // again afterwards, and the copy added next is left for the destructor.
        EXPECT_EQ(Counted::alive, 1);
        list.Append(a);
    }
    EXPECT_EQ(Counted::alive, 0);
    // The base interface answers with its defaults.
    NoClone n;
    EXPECT_EQ(n.GetRegisterText(), "");
    EXPECT_EQ(n.GetSamplePoint(), 0.0);
}
