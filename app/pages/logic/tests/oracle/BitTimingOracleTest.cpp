// The calculator program's searches walk the same register spaces as the
// channel pages' calculators but keep only sample points from 60 % and take an
// inclusive window. Where both apply, their rows must be the same, in the same order.
#include "app/pages/logic/BitTimingSearch.h"
#include "app/pages/logic/CanFdChannelRules.h"

#include "bittimer/calc/BitTimerFactory.h"
#include "bittimer/calc/BitTimerNxpArm.h"
#include "bittimer/calc/BitTimerTERVIX.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

// prescaler, TSEG1, TSEG2 in quanta, SJW, triple.
using Row = std::tuple<int, int, int, int, int>;

std::vector<Row> Ours(BitTimerKind kind, int clockMHz, int desired, int sjwSel, bool rule, bool triple) {
    BitTimingQuery q;
    q.clockHz = static_cast<std::int64_t>(clockMHz) * 1000000;
    q.desired = desired;
    q.sjwSel = sjwSel;
    q.rule = rule;
    q.triple = triple;
    std::vector<Row> rows;
    for (const BitTimingSetting& s : SearchBitTimings(kind, q))
        if ((1.0 + s.tseg1) * 100.0 / (1 + s.tseg1 + s.tseg2) >= 60.0)
            rows.emplace_back(s.prescaler, s.tseg1, s.tseg2, s.sjw, s.triple ? 1 : 0);
    return rows;
}

std::vector<Row> Theirs(IBitTimer& calc, bool lengths, int clockMHz, int desired, int sjwSel, bool rule, bool triple) {
    BitTimingParams p;
    p.clockMHz = clockMHz;
    p.desiredRate = desired;
    p.sjw = sjwSel;
    p.tripleSampling = triple;
    p.tseg2NotBelowSjw = rule;
    p.allowedErrorPercent = 0.5;
    EXPECT_TRUE(calc.Calc(p));
    BitTimerResultList list;
    calc.GetResults(list);
    const std::int64_t lo = static_cast<std::int64_t>(desired) * 995 / 1000;
    const std::int64_t hi = static_cast<std::int64_t>(desired) * 1005 / 1000;
    std::vector<Row> rows;
    for (std::size_t i = 0; i < list.Size(); ++i) {
        const IBitTimerResultItem* item = list.At(i);
        if (!(lo < item->GetActualRate() && item->GetActualRate() < hi)) continue;
        // The USB loggers' items report lengths; the register items report register fields.
        const int add = lengths ? 0 : 1;
        rows.emplace_back(item->GetBrp() + add, item->GetTseg1() + add, item->GetTseg2() + add,
                          item->GetSjw() + 1, item->GetTripleSampling());
    }
    return rows;
}

TEST(BitTimingOracleTest, RowsFromSixtyPercentMatchTheCalculatorProgram) {
    const int clocks[] = {8, 16, 24, 40, 48};
    const int rates[] = {5000, 10000, 33333, 50000, 83333, 125000, 250000, 500000, 800000, 1000000};
    BitTimerTERVIX tervix;
    BitTimerTERVIXMini mini;
    size_t compared = 0;
    for (int clock : clocks)
        for (int rate : rates)
            for (int sjwSel = 0; sjwSel < 4; ++sjwSel)
                for (bool rule : {true, false}) {
                    const bool triple = (rate / 1000 + sjwSel) % 2 == 1;
                    SCOPED_TRACE(testing::Message() << clock << " MHz " << rate << " sjw " << sjwSel << " rule " << rule);
                    const auto ourUsb = Ours(BitTimerKind::Tervix, clock, rate, sjwSel, rule, triple);
                    EXPECT_EQ(ourUsb, Theirs(tervix, true, clock, rate, sjwSel, rule, triple));
                    const auto ourMini = Ours(BitTimerKind::Lpc, clock, rate, sjwSel, rule, triple);
                    EXPECT_EQ(ourMini, Theirs(mini, false, clock, rate, sjwSel, rule, triple));
                    compared += ourUsb.size() + ourMini.size();
                }
    EXPECT_GT(compared, 1000u);  // the grid is not trivially empty
}

// The CAN FD channel page starts the calculator for the model's device kind;
// what the user copies from it, read back by the page, must show the rate the
// user asked for at the clock the page stores.
TEST(BitTimingOracleTest, CanFdCalculatorTimingsReadBackAtTheirRate) {
    const BitTimerFactory& factory = BitTimerFactory::Instance();
    for (int model = 15; model <= 24; ++model) {
        SCOPED_TRACE(model);
        const int row = factory.RowOfTypeId(std::stoi(CanFdCalculatorArgument(model)));
        const int clockMHz = factory.GetFixedClock(row);
        ASSERT_EQ(static_cast<std::int64_t>(clockMHz) * 1000000, CanFdModelClockHz(model));
        std::string registers[2];
        for (bool data : {false, true}) {
            auto calc = factory.CreateCalculator(row, data);
            ASSERT_TRUE(calc);
            BitTimingParams p;
            p.clockMHz = clockMHz;
            p.desiredRate = data ? 4000000 : 500000;
            p.sjw = 1;
            ASSERT_TRUE(calc->Calc(p));
            BitTimerResultList list;
            calc->GetResults(list);
            for (std::size_t i = 0; i < list.Size() && registers[data].empty(); ++i)
                if (list.At(i)->GetActualRate() == p.desiredRate) registers[data] = list.At(i)->GetRegisterText();
            ASSERT_FALSE(registers[data].empty());
        }
        CANFDBitTiming nominal, data;
        ASSERT_TRUE(ParseCanFdTimingText(L"(" + std::wstring(registers[0].begin(), registers[0].end()) + L"," +
                                             std::wstring(registers[1].begin(), registers[1].end()) + L")",
                                         &nominal, &data));
        // After a paste the page stores the model's clock and shows the rates at it.
        const std::int64_t hz = CanFdTextClockHz(model, CanFdModelClockMHz(model));
        EXPECT_EQ(CanFdRateText(nominal, hz).rfind(L"500Kbps(", 0), 0u);
        EXPECT_EQ(CanFdRateText(data, hz).rfind(L"4.0Mbps(", 0), 0u);
    }
}

}  // namespace
