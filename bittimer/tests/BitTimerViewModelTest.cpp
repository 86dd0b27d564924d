// The calculator view model and its result tables without a window: the start
// state, parameter properties, device adoption, filters, the result text of
// each device family and the copy command.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <string>
#include <vector>

#include "bittimer/BitTimerApp.h"
#include "bittimer/calc/BitTimerFactory.h"
#include "bittimer/common/CommandLine.h"
#include "bittimer/common/view_model/BaudResultTableViewModel.h"
#include "bittimer/common/view_model/BitTimerViewModel.h"
#include "bittimer/common/view_model/CANBaud.h"
#include "testkit/QtTestApp.h"

namespace {

// The same factory singleton that the code under test can reach, so a test can run a calculator
// directly and compare its results with the table's.
const BitTimerFactory& Calculators() { return BitTimerFactory::Instance(); }

// Reads a property as the text a bound control would show. An unknown property is only a non-fatal
// failure: the test goes on with a default value. A null from ToStr becomes an empty string.
std::string Text(vm::IModel* m, const char* prop) {
    base::Value v;
    EXPECT_TRUE(m->GetPropW(prop, v)) << prop;
    // ToStr may format into this buffer, so the text is copied into the returned std::string
    // before the buffer goes out of scope.
    char buffer[64];
    const char* t = v.ToStr(buffer, sizeof buffer);
    return t ? t : "";
}

bool Flag(vm::IModel* m, const char* prop) {
    base::Value v;
    EXPECT_TRUE(m->GetPropW(prop, v)) << prop;
    return v.Bool();
}

// Sets the process-wide command line that a view model reads when it is created. The by-value
// vector supplies the writable strings argv needs, and the loop must take them by reference: a
// copy would leave argv pointing at a destroyed string.
void StartModelWith(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    CommandLine::Instance().Set(static_cast<int>(argv.size()), argv.data());
}

// A view model over the device of the given type id, bound to no window.
struct Calculator {
    // The type id reaches the model only through the command line, so it has to be set before
    // Create() runs. The first entry takes the place of the program name.
    explicit Calculator(const char* typeId) {
        StartModelWith({"bittimer", typeId});
        root = BitTimerViewModel::Create();
    }
    // Gives back the one reference held since Create(). A Calculator must therefore not be copied,
    // or the reference would be dropped twice.
    ~Calculator() { root->Unref(); }
    BaudResultTableViewModel* A() const { return root->NominalTable(); }
    BaudResultTableViewModel* D() const { return root->DataTable(); }
    // Reads the property anew on each call, so it follows the tables' current rows, their modified
    // flags and the language.
    std::string Output() const { return Text(root, "bit_timer_output_"); }
    bool CanCopy() const { return root->CanExecuteCommand("copy_bit_timer_output_", ""); }
    BitTimerViewModel* root;
};

// Replaces a table's rows with one row of the given values.
void OneRow(BaudResultTableViewModel* t, unsigned rate, double smp, const char* reg, int brp = 1, int clock = 40) {
    // Bypasses the calculators so that a result text can be checked against chosen numbers. The
    // parameters are not touched, so the table does not count as modified and the output shows the
    // row, not the prompt.
    t->Reset();
    auto* row = new CANBaud();
    row->actual_value = rate;
    row->smp_point = smp;
    row->outputstring = reg;
    row->brp = brp;
    row->clock = clock;
    t->Add(new ViewModelItemEx(row), -1);
    // Leaves the table as a calculation does, with row 0 current.
    t->SetCurrent(0);
}

class BitTimerViewModelTest : public ::testing::Test {
protected:
    // The application object has to exist before a translation is installed and before the
    // clipboard is used. The language is set again for each test because some switch to en_US,
    // while others compare Chinese texts.
    void SetUp() override {
        testkit::EnsureQtApp();
        bittimer::InstallTranslation("zh_CN");
    }
};

}  // namespace

TEST_F(BitTimerViewModelTest, TablesStartWithTheDefaultParameters) {
    Calculator c("12345");  // no such type id: row 0, a classic device
    EXPECT_EQ(c.root->DeviceRow(), 0);
    for (BaudResultTableViewModel* t : {c.A(), c.D()}) {
        SCOPED_TRACE(t->IsDataPhase());
        // Params() holds the rate in bit/s, while the property is in kbit/s: 500000 reads as "500"
        // and 4000000 as "4000".
        EXPECT_EQ(t->Params().desiredRate, t->IsDataPhase() ? 4000000 : 500000);
        EXPECT_EQ(Text(t, "canclockvalue_"), "16");
        EXPECT_EQ(Text(t, "sjw_"), "0");
        EXPECT_FALSE(Flag(t, "triplesmp_"));
        EXPECT_TRUE(Flag(t, "match_tseg2gtsjw_rule_"));
        EXPECT_DOUBLE_EQ(t->Params().allowedErrorPercent, 0.05);
        EXPECT_FALSE(Flag(t, "parammodified"));
        EXPECT_EQ(t->Size(), 0);  // nothing is calculated before the window is bound
    }
    // The rate reads as its option's text, so the rate box shows it as its choice.
    EXPECT_EQ(Text(c.A(), "bauddesired_"), "500");
    EXPECT_EQ(Text(c.D(), "bauddesired_"), "4000");
}

TEST_F(BitTimerViewModelTest, StartFromTheCommandLineCalculatesUnmodified) {
    // logstudio starts the calculator with "909"; the first results come from
    // the default parameters, and the controls' texts match their option lists.
    Calculator c("909");
    // Binding the window runs the first calculation; until then both tables are empty.
    ASSERT_TRUE(c.root->InitWindow());
    EXPECT_EQ(c.root->DeviceRow(), 5);
    EXPECT_EQ(Text(c.root, "devtypeindex_"), "5");
    for (BaudResultTableViewModel* t : {c.A(), c.D()}) {
        SCOPED_TRACE(t->IsDataPhase());
        EXPECT_FALSE(Flag(t, "parammodified"));
        EXPECT_GT(t->Size(), 0);
        EXPECT_EQ(t->GetCurrent(), 0);
        // Taken over from the adopted device; the device at row 0 gives 16.
        EXPECT_EQ(Text(t, "canclockvalue_"), "40");
        // This kind counts SJW from 1: the list's first entry stands in for 0.
        EXPECT_EQ(Text(t, "sjw_"), "1");
        // The option list is one string with its entries separated by line feeds.
        EXPECT_EQ(Text(t, "sjwoptions_").substr(0, 2), "1\n");
    }
    EXPECT_EQ(Text(c.A(), "bauddesired_"), "500");
    EXPECT_EQ(Text(c.D(), "bauddesired_"), "4000");
    // rfind with position 0 tests for a prefix. The sample point and register text after it are
    // left open.
    EXPECT_EQ(c.Output().rfind("500Kbps(", 0), 0u) << c.Output();
    EXPECT_TRUE(c.CanCopy());
}

// Runs a second calculator with the table's own parameters and expects the same items in the same
// order, so the table may neither sort nor drop rows.
TEST_F(BitTimerViewModelTest, RowsAreTheEnginesResultsInOrder) {
    const struct {
        const char* typeId;
        bool data;
    } cases[] = {{"909", false}, {"909", true}, {"6", false}, {"39", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.typeId) + (k.data ? " data" : " nominal"));
        Calculator c(k.typeId);
        c.root->InitWindow();
        BaudResultTableViewModel* t = k.data ? c.D() : c.A();
        BitTimerResultList list;
        auto calc = Calculators().CreateCalculator(c.root->DeviceRow(), k.data);
        // The && chain keeps the order: a calculator must exist, then Calc() must succeed before
        // GetResults() fills the list.
        ASSERT_TRUE(calc && calc->Calc(t->Params()) && calc->GetResults(list));
        ASSERT_GT(list.Size(), 0u);
        // Has to be an ASSERT, since the loop below uses the table's index in the list.
        ASSERT_EQ(t->Size(), static_cast<int>(list.Size()));
        for (int i = 0; i < t->Size(); ++i) {
            const IBitTimerResultItem* item = list.At(static_cast<size_t>(i));
            auto* row = dynamic_cast<CANBaud*>(t->Get(i)->GetModel());
            ASSERT_TRUE(row);
            EXPECT_EQ(row->outputstring, item->GetRegisterText());
            EXPECT_EQ(row->brp, item->GetBrp());
            EXPECT_EQ(row->tseg1, item->GetTseg1());
            EXPECT_EQ(row->tseg2, item->GetTseg2());
            EXPECT_EQ(row->sjw, item->GetSjw());
            EXPECT_EQ(row->clock, item->GetClock());
            EXPECT_EQ(static_cast<int>(row->actual_value), item->GetActualRate());
            EXPECT_DOUBLE_EQ(row->smp_point, item->GetSamplePoint());
            EXPECT_DOUBLE_EQ(row->diff_percent, item->GetDiffPercent());
        }
        // The cells are converted by the table's converters.
        base::Value cell;
        ASSERT_TRUE(t->Get(0)->Convert("converter_baud", base::Value(500000), cell));
        EXPECT_STREQ(cell.Str(), "500000 bps");
    }
}

// A write sets the flag only if the stored value really changes, but SetPropW returns true either
// way.
TEST_F(BitTimerViewModelTest, ParameterWritesMarkTheTableModified) {
    Calculator c("6");
    BaudResultTableViewModel* t = c.A();
    // The cases run in order on one table, each starting from the value the previous one left.
    // After "250", for example, "250.0004" is 250000.4 bit/s, stored as 250000, so nothing
    // changes. Likewise 12.0 is limited to 10, and 10.0000005 then counts as equal. Reordering the
    // cases changes the expected flags.
    const struct {
        const char* prop;
        base::Value value;
        bool modifies;
        const char* readBack;
    } cases[] = {
        {"bauddesired_", base::Value("500"), false, "500"},
        {"bauddesired_", base::Value("250"), true, "250"},
        {"bauddesired_", base::Value("250.0004"), false, "250"},  // 250000 bit/s already
        {"bauddesired_", base::Value("333"), true, "333.000"},     // no such option
        {"bauddesired_", base::Value("1e12"), true, "2147483.647"},  // saturates
        {"allowdiffpercent_", base::Value(12.0), true, "10.000000"},
        {"allowdiffpercent_", base::Value(10.0000005), false, "10.000000"},
        {"allowdiffpercent_", base::Value("0.5"), true, "0.500000"},
        {"canclockvalue_", base::Value("16"), false, "16"},
        {"canclockvalue_", base::Value("24"), true, "24"},
        {"sjw_", base::Value("2"), true, "2"},
        {"triplesmp_", base::Value(true), true, "1"},
        {"match_tseg2gtsjw_rule_", base::Value(true), false, "1"},
        {"match_tseg2gtsjw_rule_", base::Value(false), true, "0"},
    };
    for (const auto& k : cases) {
        char shown[64];
        SCOPED_TRACE(std::string(k.prop) + " <- " + k.value.ToStr(shown, sizeof shown));
        // Without this the flag from an earlier case would hide whether the current write sets it.
        t->Calculate("");  // clears the flag
        ASSERT_FALSE(Flag(t, "parammodified"));
        EXPECT_TRUE(t->SetPropW(k.prop, k.value));
        EXPECT_EQ(Flag(t, "parammodified"), k.modifies);
        EXPECT_EQ(Text(t, k.prop), k.readBack);
    }
    // No case after "1e12" writes the rate, so the largest 32-bit int is still stored here.
    EXPECT_EQ(t->Params().desiredRate, 2147483647);
}

TEST_F(BitTimerViewModelTest, DeviceAdoptionSetsClockFlagsAndSjwLimits) {
    Calculator c("6");
    // 40 lies above both limits of the device adopted next, so each table must cut it to its own:
    // 32 for the nominal phase, 8 for the data phase.
    c.A()->SetPropW("sjw_", base::Value("40"));
    c.D()->SetPropW("sjw_", base::Value("40"));
    c.root->SetPropW("devtypeindex_", base::Value(5));
    EXPECT_EQ(c.A()->Params().clockMHz, 40);
    EXPECT_EQ(c.A()->Params().sjw, 32);
    EXPECT_EQ(c.D()->Params().sjw, 8);
    EXPECT_TRUE(Flag(c.A(), "devisfd_"));
    EXPECT_FALSE(Flag(c.A(), "devshowsjwplus1_"));
    EXPECT_FALSE(Flag(c.A(), "devsupporttriplesmp_"));
    EXPECT_EQ(Text(c.A(), "group_title_"), "CANFD 仲裁域");
    EXPECT_EQ(Text(c.D(), "group_title_"), "CANFD 数据域");

    // Going back to a classic device must reset each flag and cut the nominal SJW again, from 32
    // to 3.
    c.root->SetPropW("devtypeindex_", base::Value(0));
    EXPECT_FALSE(Flag(c.A(), "devisfd_"));
    EXPECT_TRUE(Flag(c.A(), "devshowsjwplus1_"));
    EXPECT_TRUE(Flag(c.A(), "devsupporttriplesmp_"));
    EXPECT_EQ(Text(c.A(), "sjw_"), "3");  // kept within the classic limit
    EXPECT_EQ(Text(c.D(), "group_title_"), "CAN");

    // The title is read after another adoption, which must pick it up in the new language.
    bittimer::InstallTranslation("en_US");
    c.root->SetPropW("devtypeindex_", base::Value(5));
    EXPECT_EQ(Text(c.D(), "group_title_"), "CANFD Data Field");
}

TEST_F(BitTimerViewModelTest, HeaderFiltersKeepMatchingRowsAcrossCalculations) {
    Calculator c("909");
    c.root->InitWindow();
    BaudResultTableViewModel* t = c.A();
    // The default tolerance of 0.05 % is widened to get enough rows for the filters to split.
    c.A()->SetPropW("allowdiffpercent_", base::Value(1.0));
    c.root->ExecuteCommand("btncalc_", "");
    const int all = t->Size();
    ASSERT_GT(all, 10);

    // A filter matches part of the number's text, so "1" also lets 10 or 21 through. Both filters
    // must match for a row to stay, and they act at once, without a calculation.
    t->SetPropW("brp_filter", base::Value("1"));
    t->SetPropW("tseg2_filter", base::Value("2"));
    ASSERT_GT(t->Size(), 0);
    // Proves that the filters removed something; otherwise the loop below could pass on an
    // unfiltered table.
    ASSERT_LT(t->Size(), all);
    for (int i = 0; i < t->Size(); ++i) {
        auto* row = dynamic_cast<CANBaud*>(t->Get(i)->GetModel());
        EXPECT_NE(std::to_string(row->brp).find('1'), std::string::npos);
        EXPECT_NE(std::to_string(row->tseg2).find('2'), std::string::npos);
    }
    const int filtered = t->Size();
    c.root->ExecuteCommand("btncalc_", "");  // new rows are filtered as they come
    EXPECT_EQ(t->Size(), filtered);

    t->SetPropW("brp_filter", base::Value(""));
    t->SetPropW("tseg2_filter", base::Value(""));
    // Clearing the filters brings the hidden rows back without calculating again, so filtering
    // must not discard them.
    EXPECT_EQ(t->Size(), all);
}

// Values are cut, not rounded: 999999 gives 999Kbps and 87.9 gives 87%. The unit changes at
// exactly 1000 and 1000000, and only Mbps shows a decimal.
TEST_F(BitTimerViewModelTest, RateTexts) {
    const struct {
        unsigned rate;
        double smp;
        const char* text;
    } cases[] = {
        {999, 50.0, "999bps(50%)"},          {1000, 75.0, "1Kbps(75%)"},
        {999999, 87.9, "999Kbps(87%)"},      {1000000, 75.0, "1.0Mbps(75%)"},
        {500000, 87.5, "500Kbps(87%)"},      {2500000, 80.0, "2.5Mbps(80%)"},
    };
    for (const auto& k : cases) {
        CANBaud row;
        row.actual_value = k.rate;
        row.smp_point = k.smp;
        EXPECT_EQ(BitTimerViewModel::RateText(row), k.text);
    }
}

TEST_F(BitTimerViewModelTest, ClassicResultTextAndCopy) {
    Calculator c("6");
    c.root->InitWindow();
    OneRow(c.A(), 500000, 87.5, "00,1C");
    EXPECT_EQ(c.Output(), "500Kbps(87%),(00,1C)");
    EXPECT_TRUE(c.CanCopy());
    ASSERT_TRUE(c.root->ExecuteCommand("copy_bit_timer_output_", ""));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "500Kbps(87%),(00,1C)");

    // The parameters are unchanged, so the empty table gives the no-result message and not the
    // prompt to calculate.
    c.A()->Reset();  // no row: the reason instead of a result, nothing to copy
    EXPECT_EQ(c.Output(), "没有在允许误差内的设置，请放宽允许误差或换一个时钟。");
    EXPECT_FALSE(c.CanCopy());
}

// The nominal row always has BRP 1 and clock 60. Type 39 requires equal BRPs, 41 and 900 equal
// clocks, and 909 neither, as its row with BRP 7 and clock 10 shows. The shared value leads the
// brackets: 1 for type 39, 60 for type 900.
TEST_F(BitTimerViewModelTest, CanFdResultTextsBySharedField) {
    const struct {
        const char* typeId;
        int brpD, clockD;
        const char* text;
    } cases[] = {
        {"39", 2, 80, "CANFD数据域和仲裁域波特率[分频值(BRP)]不一致!"},
        {"39", 1, 60, "500Kbps(80%),2.0Mbps(75%),(1,A1,D1)"},
        {"41", 1, 80, "CANFD数据域和仲裁域波特率[时钟]不一致!"},
        {"900", 3, 80, "CANFD数据域和仲裁域波特率[时钟]不一致!"},
        {"900", 3, 60, "500Kbps(80%),2.0Mbps(75%),(60,A1,D1)"},
        {"909", 7, 10, "500Kbps(80%),2.0Mbps(75%),(A1,D1)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typeId);
        Calculator c(k.typeId);
        c.root->InitWindow();
        OneRow(c.A(), 500000, 80.0, "A1", 1, 60);
        OneRow(c.D(), 2000000, 75.0, "D1", k.brpD, k.clockD);
        EXPECT_EQ(c.Output(), k.text);
        // Only the successful texts contain "Mbps", so its presence tells whether copying should
        // be allowed.
        EXPECT_EQ(c.CanCopy(), std::string(k.text).find("Mbps") != std::string::npos);
    }
}

TEST_F(BitTimerViewModelTest, EditedParametersShowThePromptUntilCalc) {
    // Editing either table alone must withdraw the combined result. Each pass uses a new model, so
    // the other table is unmodified.
    for (bool dataPhase : {false, true}) {
        SCOPED_TRACE(dataPhase);
        Calculator c("909");
        c.root->InitWindow();
        const std::string result = c.Output();
        ASSERT_FALSE(result.empty());
        (dataPhase ? c.D() : c.A())->SetPropW("allowdiffpercent_", base::Value(0.1));
        EXPECT_EQ(c.Output(), "请点击[计算]按钮计算波特率!");
        EXPECT_FALSE(c.CanCopy());
        // Calculating clears the modified flag, which brings back the result and the copy command.
        ASSERT_TRUE(c.root->ExecuteCommand("btncalc_", ""));
        EXPECT_NE(c.Output(), "请点击[计算]按钮计算波特率!");
        EXPECT_TRUE(c.CanCopy());
    }
}

TEST_F(BitTimerViewModelTest, LanguageCommand) {
    Calculator c("6");
    // The command is refused for the language already active, here the one SetUp installed.
    EXPECT_FALSE(c.root->CanExecuteCommand("SetLanguage", "zh_CN"));
    EXPECT_TRUE(c.root->CanExecuteCommand("SetLanguage", "en_US"));
    ASSERT_TRUE(c.root->ExecuteCommand("SetLanguage", "en_US"));
    EXPECT_FALSE(c.root->CanExecuteCommand("SetLanguage", "en_US"));
    // Changing SJW marks the table modified, so the output becomes the prompt, now expected in
    // English.
    c.A()->SetPropW("sjw_", base::Value("2"));
    EXPECT_EQ(c.Output(), "Please click [Calc] button to get calculate result!");
    EXPECT_EQ(Text(c.root, "bit_timer_prompt_").rfind("1.BRP recommend use smaller value", 0), 0u);
}
