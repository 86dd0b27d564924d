// The SJA1000 register pairs that Debian's can-calc-bit-timing chooses must be
// among ours for the same clock and rate. can-calc counts the SJA1000's CAN
// clock (half the oscillator) and prescaler factors from 1; our clock is the
// oscillator, so it is given half of it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "bittimer/calc/BitTimerSJA1000.h"
#include "testkit/TestUtil.h"

namespace {

bool HaveCanCalc() { return testkit::RunCommand("command -v can-calc-bit-timing >/dev/null 2>&1").exitCode == 0; }

struct Reference {
    bool found = false;
    long realRate = 0;
    unsigned btr0 = 0, btr1 = 0;
};

Reference Ask(int clockMHz, int rate) {
    const auto r = testkit::RunCommand("can-calc-bit-timing -q -c " + std::to_string(clockMHz * 500000) + " -b " +
                                       std::to_string(rate) + " sja1000 2>/dev/null");
    std::istringstream lines(r.out);
    std::string line;
    Reference ref;
    while (std::getline(lines, line)) {
        if (line.find("0x") == std::string::npos) continue;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.size() < 14) continue;
        ref.found = true;
        ref.realRate = std::stol(w[7]);
        ref.btr0 = std::stoul(w[w.size() - 2], nullptr, 16);
        ref.btr1 = std::stoul(w[w.size() - 1], nullptr, 16);
    }
    return ref;
}

}  // namespace

TEST(CanUtilsReferenceTest, Sja1000PairsAreAmongOurs) {
    ASSERT_TRUE(HaveCanCalc()) << "can-utils is missing: scripts/setup.sh installs it";
    const int rates[] = {1000000, 800000, 500000, 250000, 125000, 100000, 50000, 40000, 25000, 20000, 10000, 5000};
    int compared = 0;
    for (int clock : {16, 24}) {
        for (int rate : rates) {
            SCOPED_TRACE(std::to_string(clock) + " MHz, " + std::to_string(rate));
            const Reference ref = Ask(clock, rate);
            if (!ref.found) continue;
            BitTimingParams p;
            p.clockMHz = clock;
            p.desiredRate = rate;
            p.sjw = ref.btr0 >> 6;
            p.allowedErrorPercent = 0.05;
            // Only settings inside our own search can be expected: the rate in the
            // window, TSEG2 from SJW + 1, TSEG1 not below TSEG2, sampling at 60 % or later.
            const int tseg1 = ref.btr1 & 0x0F, tseg2 = (ref.btr1 >> 4) & 0x07;
            const long delta = static_cast<long>(rate * 0.05 / 100);
            if (ref.realRate < rate - delta || ref.realRate > rate + delta) continue;
            if (tseg2 < p.sjw + 1 || tseg1 < tseg2 || BitTimerResultItemSJA1000::SamplePointOf(tseg1, tseg2) < 60)
                continue;
            BitTimerSJA1000 calc;
            ASSERT_TRUE(calc.Calc(p));
            BitTimerResultList list;
            calc.GetResults(list);
            char want[8];
            std::snprintf(want, sizeof want, "%02X,%02X", ref.btr0, ref.btr1 & 0x7F);
            bool present = false;
            for (size_t i = 0; i < list.Size(); ++i) {
                if (list.At(i)->GetRegisterText() != want) continue;
                present = true;
                EXPECT_EQ(list.At(i)->GetActualRate(), ref.realRate);
            }
            EXPECT_TRUE(present) << want;
            ++compared;
        }
    }
    RecordProperty("compared", compared);
    // Guards against a silently changed output format of the tool.
    EXPECT_GT(compared, 0);
}
