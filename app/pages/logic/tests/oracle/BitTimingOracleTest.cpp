// The calculator program's searches walk the same register spaces as the
// channel pages' calculators but keep only sample points from 60 % and take an
// inclusive window. Where both apply, their rows must be the same, in the same order.
#include "app/pages/logic/BitTimingSearch.h"
#include "app/pages/logic/CanFdChannelRules.h"

#include "app/config/CANFDJson.h"
#include "app/config/JsonParseLock.h"
#include "bittimer/calc/BitTimerFactory.h"
#include "bittimer/calc/BitTimerNxpArm.h"
#include "bittimer/calc/BitTimerTERVIX.h"
#include "bittimer/common/CommandLine.h"
#include "bittimer/common/view_model/BaudResultTableViewModel.h"
#include "bittimer/common/view_model/BitTimerViewModel.h"
#include "bittimer/common/view_model/CANBaud.h"
#include "bittimer/common/view_model/OptionText.h"
#include "testkit/QtTestApp.h"

#include <cjson/cJSON.h>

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

// The CAN FD loggers' calculators: the device kind each channel page starts
// bittimer for, and what a row of it becomes once the page has taken its text.
struct LoggerKind {
    int model;  // 15: network models, 40 MHz; 22: USB models, 80 MHz
    int row;    // in the calculator's device table
    int clockMHz;
};

std::vector<LoggerKind> LoggerKinds() {
    const BitTimerFactory& factory = BitTimerFactory::Instance();
    std::vector<LoggerKind> kinds;
    for (int model : {15, 22}) {
        const int row = factory.RowOfTypeId(std::stoi(CanFdCalculatorArgument(model)));
        kinds.push_back({model, row, factory.GetFixedClock(row)});
    }
    return kinds;
}

std::vector<int> Options(const base::Value& text) {
    std::vector<int> out;
    for (const std::string& s : SplitOptions(text)) out.push_back(std::stoi(s));
    return out;
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

bool Held(const IBitTimerResultItem& it) {
    return it.GetTseg1() >= 0 && it.GetTseg1() <= kCanFdSegmentMax && it.GetTseg2() >= 0 &&
           it.GetTseg2() <= kCanFdSegmentMax && it.GetSjw() >= 0 && it.GetSjw() <= kCanFdSegmentMax &&
           it.GetBrp() >= 1 && it.GetBrp() <= kCanFdPrescalerMax;
}

CANFDBitTiming TimingOf(const CANBaud& row) {
    return {static_cast<std::uint8_t>(row.tseg1), static_cast<std::uint8_t>(row.tseg2),
            static_cast<std::uint8_t>(row.sjw), static_cast<std::uint16_t>(row.brp)};
}

// The channel as its file holds it: written and read back through the document's channel object.
CANFDChannelCfg ThroughTheFile(const CANFDChannelCfg& ch) {
    JsonDocPtr written(JsonWrite(CanChannelDesc(), ch));
    char* printed = cJSON_Print(written.get());
    const std::string text = printed ? printed : "";
    cJSON_free(printed);
    JsonDocPtr parsed = ParseJsonLocked(text);
    CANFDChannelCfg back;
    JsonRead(parsed.get(), CanChannelDesc(), back);
    return back;
}

// One calculation of a result table, as the user sets it up.
void Calculate(BaudResultTableViewModel* table, int kbps, int sjw, bool rule) {
    table->SetPropW("bauddesired_", base::Value(std::to_string(kbps).c_str()));
    table->SetPropW("sjw_", base::Value(std::to_string(sjw).c_str()));
    table->SetPropW("match_tseg2gtsjw_rule_", base::Value(rule ? "1" : "0"));
    table->Calculate(std::string());
}

// Every row the calculator started for a logger offers, over every bit rate
// of both phases and the ends of the SJW list, is one the channel record holds:
// the text the user copies is taken by the page at the logger's clock, and the
// channel saved and read back runs the same timing at the same rates.
TEST(BitTimingOracleTest, EveryRowALoggersCalculatorOffersIsStoredAsItself) {
    testkit::EnsureQtApp();
    const BitTimerFactory& factory = BitTimerFactory::Instance();
    for (const LoggerKind& kind : LoggerKinds()) {
        SCOPED_TRACE(testing::Message() << "model " << kind.model);
        ASSERT_EQ(kind.clockMHz, CanFdModelClockMHz(kind.model));
        char arg0[] = "bittimer";
        std::string typeId = CanFdCalculatorArgument(kind.model) == L"77" ? "77" : "909";
        char* argv[] = {arg0, typeId.data()};
        CommandLine::Instance().Set(2, argv);
        BitTimerViewModel* calc = BitTimerViewModel::Create();
        calc->InitWindow();
        ASSERT_EQ(calc->DeviceRow(), kind.row);
        size_t rows = 0;
        for (bool data : {false, true}) {
            BaudResultTableViewModel* own = data ? calc->DataTable() : calc->NominalTable();
            base::Value rateText, sjwText;
            factory.GetRateOptions(kind.row, data, rateText);
            factory.GetSjwOptions(kind.row, data, sjwText);
            const std::vector<int> sjws = Options(sjwText);
            for (int kbps : Options(rateText))
                for (const auto& [sjw, rule] : {std::pair{sjws.front(), true}, std::pair{sjws.back(), false}}) {
                    SCOPED_TRACE(testing::Message() << (data ? "data " : "nominal ") << kbps << " kbit/s, SJW " << sjw);
                    Calculate(own, kbps, sjw, rule);
                    const int count = own->Size();
                    for (int i = 0; i < count; ++i) {
                        own->SetCurrent(i);
                        base::Value out;
                        calc->GetOutput(out);
                        const std::wstring text = Wide(out.Str());
                        const CANBaud& a = *calc->NominalTable()->CurrentRowOrNull();
                        const CANBaud& d = *calc->DataTable()->CurrentRowOrNull();
                        const CustomTiming read = ReadCanFdCustomTiming(text, kind.clockMHz, kind.clockMHz, L"");
                        ASSERT_EQ(read.result, CustomTimingResult::Taken) << std::string(out.Str());
                        ASSERT_EQ(read.nominal, TimingOf(a)) << std::string(out.Str());
                        ASSERT_EQ(read.data, TimingOf(d)) << std::string(out.Str());
                        ASSERT_EQ(read.clockMHz, kind.clockMHz);
                        CANFDChannelCfg ch;
                        ch.Clk = read.clockMHz;
                        ch.NominalBaud = read.nominal;
                        ch.DataBaud = read.data;
                        const CANFDChannelCfg back = ThroughTheFile(ch);
                        ASSERT_EQ(back.Clk, ch.Clk) << std::string(out.Str());
                        ASSERT_EQ(back.NominalBaud, ch.NominalBaud) << std::string(out.Str());
                        ASSERT_EQ(back.DataBaud, ch.DataBaud) << std::string(out.Str());
                        // Opened again, the page states the rates the calculator stated.
                        const std::wstring shown = CanFdTimingText(back.NominalBaud, back.DataBaud,
                                                                   static_cast<std::int64_t>(back.Clk) * 1000000);
                        ASSERT_EQ(ReadCanFdCustomTiming(shown, kind.clockMHz, kind.clockMHz, L"").textClockMHz,
                                  kind.clockMHz);
                        ASSERT_EQ(ReadCanFdCustomTiming(text, back.Clk, kind.clockMHz, L"").textClockMHz, back.Clk);
                        ++rows;
                    }
                }
        }
        calc->Unref();
        EXPECT_GT(rows, 1000u);
    }
}

// The widest window the calculator allows (10 %), the TSEG2 rule off and the
// largest SJW: every setting any choice of a logger's calculator can list.
TEST(BitTimingOracleTest, EverySettingALoggersCalculatorCanListFitsTheRecord) {
    const BitTimerFactory& factory = BitTimerFactory::Instance();
    for (const LoggerKind& kind : LoggerKinds()) {
        for (bool data : {false, true}) {
            base::Value rateText, sjwText;
            factory.GetRateOptions(kind.row, data, rateText);
            factory.GetSjwOptions(kind.row, data, sjwText);
            for (int kbps : Options(rateText)) {
                SCOPED_TRACE(testing::Message() << "model " << kind.model << (data ? " data " : " nominal ") << kbps);
                auto calc = factory.CreateCalculator(kind.row, data);
                ASSERT_TRUE(calc);
                BitTimingParams p;
                p.clockMHz = kind.clockMHz;
                p.desiredRate = kbps * 1000;
                p.sjw = Options(sjwText).back();
                p.tseg2NotBelowSjw = false;
                p.allowedErrorPercent = 10.0;
                ASSERT_TRUE(calc->Calc(p));
                BitTimerResultList list;
                calc->GetResults(list);
                size_t unheld = 0;
                std::string first;
                for (size_t i = 0; i < list.Size(); ++i)
                    if (!Held(*list.At(i)) && !unheld++) first = list.At(i)->GetRegisterText();
                EXPECT_EQ(unheld, 0u) << "first: " << first;
            }
        }
    }
}

}  // namespace
