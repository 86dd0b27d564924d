// The device-kind table's queries, option texts and calculator choice.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "bittimer/calc/BitTimerBORDIXFDBitTiming.h"
#include "bittimer/calc/BitTimerCANFDGeneral.h"
#include "bittimer/calc/BitTimerFactory.h"
#include "bittimer/calc/BitTimerNxpArm.h"
#include "bittimer/calc/BitTimerORBUSFDBitTiming.h"
#include "bittimer/calc/BitTimerResultList.h"
#include "bittimer/calc/BitTimerSJA1000.h"
#include "bittimer/calc/BitTimerTERVIX.h"

namespace {

const BitTimerFactory& F() { return BitTimerFactory::Instance(); }

// Runs one query that fills a Value and returns its text. The checks are non-fatal, so a wrong
// return code or type is reported and the text is still read.
template <class Query>
std::string Text(Query q) {
    base::Value v;
    EXPECT_EQ(q(v), 1);
    EXPECT_EQ(v.Type(), base::Value::TYPE_STRING);
    return v.Str();
}

// Names the class the factory picked. typeid on a dereferenced reference gives the dynamic type
// and matches it exactly, so a derived calculator is not taken for its base and the order of the
// tests does not matter. The null check must come first, as rows outside the table yield no
// calculator.
std::string CalcName(int row, bool data) {
    auto c = F().CreateCalculator(row, data);
    if (!c) return "null";
    const IBitTimer& ref = *c;
    if (typeid(ref) == typeid(BitTimerSJA1000)) return "SJA1000";
    if (typeid(ref) == typeid(BitTimerNxpArm)) return "NxpArm";
    if (typeid(ref) == typeid(BitTimerTERVIX)) return "TERVIX";
    if (typeid(ref) == typeid(BitTimerTERVIXMini)) return "TERVIXMini";
    if (typeid(ref) == typeid(BitTimerBORDIXFDABitTiming)) return "BORDIXFDA";
    if (typeid(ref) == typeid(BitTimerBORDIXFDDBitTiming)) return "BORDIXFDD";
    if (typeid(ref) == typeid(BitTimerORBUSFDABitTiming)) return "ORBUSFDA";
    if (typeid(ref) == typeid(BitTimerORBUSFDDBitTiming)) return "ORBUSFDD";
    if (typeid(ref) == typeid(BitTimerCANFDGeneral)) return "General";
    if (typeid(ref) == typeid(BitTimerCANFDGeneralVELMIX)) return "VELMIX";
    if (typeid(ref) == typeid(BitTimerTERVIXFD)) return "TERVIXFD";
    return "other";
}

}  // namespace

TEST(BitTimerFactoryTest, RowQueries) {
    EXPECT_EQ(F().RowOfTypeId(909), 5);
    EXPECT_EQ(F().RowOfTypeId(62), 52);
    EXPECT_EQ(F().RowOfTypeId(77), 64);
    // Ids without a row of their own fall back to row 0, which is also a real device, so the
    // result alone does not tell the two apart.
    EXPECT_EQ(F().RowOfTypeId(12345), 0);
    EXPECT_EQ(F().RowOfTypeId(0), 0);

    EXPECT_EQ(F().GetMaxSjw(64, true), 16);
    EXPECT_EQ(F().GetMaxSjw(64, false), 128);
    // Rows outside the table, on either side, get the limit 3, which agrees with the 0 to 3 that
    // GetSjwOptions lists for them.
    EXPECT_EQ(F().GetMaxSjw(-1, false), 3);
    EXPECT_EQ(F().GetMaxSjw(65, true), 3);

    EXPECT_FALSE(F().ShowSjwPlusOne(23));
    EXPECT_FALSE(F().ShowSjwPlusOne(5));
    EXPECT_FALSE(F().ShowSjwPlusOne(64));  // counts SJW in time quanta, as 5 and 23
    EXPECT_TRUE(F().ShowSjwPlusOne(70));

    EXPECT_EQ(F().GetFixedClock(8), 60);
    EXPECT_EQ(F().GetFixedClock(49), 80);
    EXPECT_EQ(F().GetFixedClock(65), 0);
    EXPECT_TRUE(F().IsFd(5));
    EXPECT_FALSE(F().IsFd(0));
    EXPECT_FALSE(F().IsFd(-3));
    EXPECT_TRUE(F().SupportsTripleSampling(0));
    EXPECT_FALSE(F().SupportsTripleSampling(64));
    EXPECT_FALSE(F().SupportsTripleSampling(99));

    // Runs one row past each end of the table, so the outside rows must answer false too.
    for (int row = -1; row <= 65; ++row) {
        EXPECT_EQ(F().IsTypeIdIn38To40(row), row == 49) << row;
        EXPECT_EQ(F().IsTypeIdIn41To43(row), row >= 60 && row <= 62) << row;
        EXPECT_EQ(F().IsTypeId900(row), row == 8) << row;
    }
    // Rows sharing a type id answer alike.
    EXPECT_EQ(*BitTimerFactory::Row(52)->modelName, 'B');
    // Wrapped in std::string so that the characters are compared, not two pointers.
    EXPECT_EQ(std::string(BitTimerFactory::Row(54)->modelName), "BORDIXFD-D");
    EXPECT_EQ(BitTimerFactory::Row(65), nullptr);
}

TEST(BitTimerFactoryTest, OptionTexts) {
    struct Case {
        const char* what;
        std::string actual, expected;
    };
    // The queries run while this array is built, so a failure inside Text is reported before the
    // loop and without the case's name.
    const Case cases[] = {
        {"clocks of row 61", Text([](base::Value& v) { return F().GetClockOptions(61, v); }), "90\n60\n30\n20\n12"},
        {"clocks of row 8", Text([](base::Value& v) { return F().GetClockOptions(8, v); }), "90\n60\n30\n20\n12"},
        {"clocks of row 2", Text([](base::Value& v) { return F().GetClockOptions(2, v); }), "24"},
        {"clocks of row 64", Text([](base::Value& v) { return F().GetClockOptions(64, v); }), "80"},
        {"clocks of a row outside", Text([](base::Value& v) { return F().GetClockOptions(65, v); }),
         "90\n80\n60\n48\n36\n30\n24\n20\n16\n12"},
        {"rates of row 8, data phase", Text([](base::Value& v) { return F().GetRateOptions(8, true, v); }),
         "8000\n5000\n4000\n2000\n1000\n800\n500\n250\n125\n100\n50\n40"},
        {"rates of row 0", Text([](base::Value& v) { return F().GetRateOptions(0, false, v); }),
         "1000\n800\n500\n250\n125\n100\n50\n40\n25\n20\n10\n5"},
        {"SJW of row 5, nominal",
         Text([](base::Value& v) { return F().GetSjwOptions(5, false, v); }).substr(0, 6), "1\n2\n3\n"},
        {"SJW of row 64, data", Text([](base::Value& v) { return F().GetSjwOptions(64, true, v); }),
         "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16"},
        {"SJW of a row outside", Text([](base::Value& v) { return F().GetSjwOptions(-5, true, v); }), "0\n1\n2\n3"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;

    const std::string sjw5 = Text([](base::Value& v) { return F().GetSjwOptions(5, false, v); });
    // The last five characters are "31\n32": the list ends at 32 with no newline after it.
    EXPECT_EQ(sjw5.substr(sjw5.size() - 5), "31\n32");
    const std::string names = Text([](base::Value& v) { return F().GetDeviceNames(v); });
    EXPECT_EQ(names.substr(0, 12), "SERRA\nZENTRA");
    EXPECT_EQ(names.substr(names.size() - 21), "ORBUSFD-C\nTERVIXFD_PA");
    // Newlines stand between names and not after the last, so n names hold n - 1 of them and the
    // count starts at 1.
    size_t lines = 1;
    for (char ch : names) lines += ch == '\n';
    EXPECT_EQ(lines, static_cast<size_t>(BitTimerFactory::kRowCount));
}

TEST(BitTimerFactoryTest, CalculatorPerKindAndPhase) {
    struct Case {
        int row;
        const char* nominal;
        const char* data;
    };
    // Only the rows with separate A and D classes change class with the phase. Row 54 is named
    // BORDIXFD-D yet uses the ORBUSFD calculators, so the choice cannot be read off the model
    // name.
    const Case cases[] = {
        {0, "SJA1000", "SJA1000"},         {6, "NxpArm", "NxpArm"},         {2, "TERVIX", "TERVIX"},
        {4, "TERVIXMini", "TERVIXMini"},   {49, "BORDIXFDA", "BORDIXFDD"},  {8, "ORBUSFDA", "ORBUSFDD"},
        {54, "ORBUSFDA", "ORBUSFDD"},      {5, "General", "General"},       {23, "VELMIX", "VELMIX"},
        {64, "TERVIXFD", "TERVIXFD"},      {65, "null", "null"},            {-1, "null", "null"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CalcName(c.row, false), c.nominal) << c.row;
        EXPECT_EQ(CalcName(c.row, true), c.data) << c.row;
    }
    // The general kinds take the phase from the factory: row 5's data phase stops at TSEG2 8.
    auto data = F().CreateCalculator(5, true);
    BitTimingParams p;
    p.clockMHz = 40;
    p.desiredRate = 2000000;
    p.sjw = 1;
    ASSERT_TRUE(data->Calc(p));
    BitTimerResultList list;
    ASSERT_TRUE(data->GetResults(list));
    // 40 MHz / 2 Mbit/s leaves BRP times quanta = 20. With the sample point at 60 % or later, BRP
    // 1, 2, 4 and 5 allow 8, 4, 2 and 1 splits, 15 in all. The assertion also guards At(14) below.
    ASSERT_EQ(list.Size(), 15u);
    // The text reads TSEG1, TSEG2, SJW, BRP: 1 + 11 + 8 = 20 quanta at BRP 1, sampled at 12/20 =
    // 60 %. Results ascend by TSEG2, so the largest comes last.
    EXPECT_EQ(list.At(14)->GetRegisterText(), "11,8,1,1");
}

namespace {

// The SJW a result uses, in time quanta: the register calculators (kinds 1 to
// 6) hold the register value, one less than the length; the general CAN FD
// ones (kinds 7 to 9) hold the length itself.
int SjwQuanta(int kind, const IBitTimerResultItem& item) { return kind <= 6 ? item.GetSjw() + 1 : item.GetSjw(); }

}  // namespace

// What the SJW box shows (its value, one more where "+1" stands beside it) is
// the SJW every result of that choice uses, for a device of every kind.
TEST(BitTimerFactoryTest, TheSjwShownIsTheSjwUsed) {
    // One row for each calculator kind. The kind is written out here and decides how SjwQuanta
    // reads the result, so it must stay in step with the factory's table.
    const struct {
        int row, kind;
    } devices[] = {{0, 1}, {6, 2}, {2, 3}, {4, 4}, {49, 5}, {8, 6}, {5, 7}, {23, 8}, {64, 9}};
    for (const auto& d : devices) {
        for (bool data : {false, true}) {
            if (data && !F().IsFd(d.row)) continue;
            const std::string options = Text([&](base::Value& v) { return F().GetSjwOptions(d.row, data, v); });
            std::vector<int> values;
            for (size_t at = 0; at < options.size();) {
                // On the last line find returns npos, which min cuts to the text's length; at then
                // passes the end and the loop stops. "1\n2" gives 1 with at = 2, then 2 with at =
                // 4.
                const size_t end = std::min(options.find('\n', at), options.size());
                values.push_back(std::stoi(options.substr(at, end - at)));
                at = end + 1;
            }
            ASSERT_GE(values.size(), 2u);
            int checked = 0;
            // The first two options and the last cover both ends of the list; the size check above
            // makes values[1] valid.
            for (int shown : {values[0], values[1], values.back()}) {
                SCOPED_TRACE(::testing::Message() << "row " << d.row << (data ? " data" : " nominal") << " SJW " << shown);
                BitTimingParams p;
                p.clockMHz = F().GetFixedClock(d.row);
                p.desiredRate = data ? 2000000 : 500000;
                p.sjw = shown;
                // With the rule on, long SJWs would list nothing: at 80 MHz and 500 kbit/s a bit
                // has at most 160 quanta, and a TSEG2 of 128 would sample it at 20 %.
                p.tseg2NotBelowSjw = false;
                p.allowedErrorPercent = 1;
                auto calc = F().CreateCalculator(d.row, data);
                ASSERT_TRUE(calc);
                BitTimerResultList results;
                // A choice without any setting is skipped here; the count after the loop keeps a
                // whole phase from passing that way.
                if (!calc->Calc(p)) continue;
                calc->GetResults(results);
                // A shown 1 means 2 quanta on row 0, where "+1" stands beside it, but 1 quantum on
                // row 5.
                const int quanta = shown + (F().ShowSjwPlusOne(d.row) ? 1 : 0);
                for (size_t i = 0; i < results.Size(); ++i) ASSERT_EQ(SjwQuanta(d.kind, *results.At(i)), quanta) << i;
                // Adds 1 per SJW choice that listed something, not per result.
                checked += results.Size() > 0;
            }
            EXPECT_GT(checked, 0) << d.row;
        }
    }
}
