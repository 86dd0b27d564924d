// Binding rules: the grammar, both key tables, the text forms and the reads and
// writes of a data binding through converter and validator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bindery/vm/Binding.h"
#include "bindery/vm/ViewModel.h"
#include "LogCapture.h"

using base::Value;
using vm::CommandBinding;
using vm::CommandBindingParser;
using vm::DataBinding;
using vm::DataBindingParser;

namespace {

// Flattens the extras into one string so a table row can state them as a literal. The expected
// strings list keys in lower case and sorted, whatever the order in the rule: Title, Width,
// TitleWidget, TitleFilter comes out as title, titlefilter, titlewidget, width.
std::string Extras(const DataBinding* b) {
    std::string s;
    for (const auto& [k, v] : b->extras) s += "[" + k + "=" + v + "]";
    return s;
}

// The brackets keep empty entries visible: "a||b" becomes "[a][][b]", which a plain join could not
// tell from other splits.
std::string Triggers(const CommandBinding* b) {
    std::string s;
    for (const auto& t : b->triggers) s += "[" + t + "]";
    return s;
}

}  // namespace

// Modes are 0 TwoWay, 1 OneWay, 2 OneWayToModel, 3 Once; triggers are 0 Changed, 1 Changing, 2
// Explicit. A rule that names neither gets mode 0 and trigger 1. An unknown trigger word ends up
// as 2, and a repeated extra key keeps its last value. A quoted value keeps its quotes and may
// hold commas, braces and equals signs.
TEST(BindingTest, DataRules) {
    const struct {
        std::string text;
        std::string path;
        int mode;
        int trigger;
        std::string converter, validator, extras;
    } cases[] = {
        {"{bauddesired_, Trigger = Changed}", "bauddesired_", 0, 0, "", "", ""},
        {"{$devisfd_}", "$devisfd_", 0, 1, "", "", ""},
        {"{Path=tseg1, Title=TSEG1, Mode=OneWay, Width=0.1, TitleWidget=Edit, TitleFilter=tseg1_filter}", "tseg1", 1, 1,
         "", "", "[title=TSEG1][titlefilter=tseg1_filter][titlewidget=Edit][width=0.1]"},
        {"{Path=brp,   Title=BRP,   Mode=OneWay, Width=0.1, TitleWidget=Edit, TitleFilter=brp_filter }", "brp", 1, 1,
         "", "", "[title=BRP][titlefilter=brp_filter][titlewidget=Edit][width=0.1]"},
        {"{Binding Path=x}", "x", 0, 1, "", "", ""},
        {"{binding path=x, mode=ONEWAYTOMODEL}", "x", 2, 1, "", "", ""},
        {"{x, Mode=once}", "x", 3, 1, "", "", ""},
        {"{x, Mode=twoway}", "x", 0, 1, "", "", ""},
        {"{x, Mode=OneWay, Mode=twoway}", "x", 1, 1, "", "", ""},
        {"{x, Mode=OneWay, Mode=TwoWay}", "x", 0, 1, "", "", ""},
        {"{x, Trigger=Explicit}", "x", 0, 2, "", "", ""},
        {"{x, Trigger=whenever}", "x", 0, 2, "", "", ""},
        {"{x, Trigger=changed, Trigger=CHANGING}", "x", 0, 1, "", "", ""},
        {"{x, Converter=c, Validator=v}", "x", 0, 1, "c", "v", ""},
        {"{x, Title=\"a, b\"}", "x", 0, 1, "", "", "[title=\"a, b\"]"},
        {"{x, Title=\"say \\\"hi\\\", {x}=y\"}", "x", 0, 1, "", "", "[title=\"say \\\"hi\\\", {x}=y\"]"},
        {"{x, Title=\"never closed}", "x", 0, 1, "", "", ""},
        {"{Path=abc", "", 0, 1, "", "", ""},  // no closing brace: the last item is lost
        {"{Path}", "path", 0, 1, "", "", ""},
        {"{ }", "", 0, 1, "", "", "[=]"},
        {"{Path=a=b}", "a=b", 0, 1, "", "", ""},
        {"{x, Args=hello   world}", "x", 0, 1, "", "", "[args=hello   world]"},
        {"{x, Lonely, B=1}", "x", 0, 1, "", "", "[b=1]"},
        {"{x, Lonely}", "x", 0, 1, "", "", "[lonely=]"},
        {"{Path=a\tb}", "a\tb", 0, 1, "", "", ""},
        {"{x, title=1, TITLE=2}", "x", 0, 1, "", "", "[title=2]"},
        {"{Path, Mode=Once}", "Path", 3, 1, "", "", ""},
        {"no braces", "", 0, 1, "", "", ""},
        {"{a b c}", "a b c", 0, 1, "", "", ""},
    };
    for (const auto& c : cases) {
        DataBinding* b = DataBindingParser::FromString(c.text);
        // Has to be an ASSERT, because the lines below dereference the pointer.
        ASSERT_NE(b, nullptr) << c.text;
        EXPECT_EQ(b->path, c.path) << c.text;
        EXPECT_EQ(b->mode, c.mode) << c.text;
        EXPECT_EQ(b->trigger, c.trigger) << c.text;
        EXPECT_EQ(b->converter, c.converter) << c.text;
        EXPECT_EQ(b->validator, c.validator) << c.text;
        EXPECT_EQ(Extras(b), c.extras) << c.text;
        // The parser returns a binding with exactly one reference, and the caller owns it. The
        // Unref below gives it up, so the binding must not be used after that.
        EXPECT_EQ(b->RefCount(), 1);
        b->Unref();
    }
}

TEST(BindingTest, ShortTextsAndLines) {
    binderytest::LogCapture log;
    // Two characters fail the length check, which logs its own condition text. "{ }" has three, so
    // it passes and yields a binding with an empty path, as the table above expects.
    EXPECT_EQ(DataBindingParser::FromString("{}"), nullptr);
    EXPECT_NE(log.Take().find(" str.size() > 2\n"), std::string::npos);

    std::vector<DataBinding*> rules;
    // Both "\r\n" and "\n" end a rule and blank lines are skipped. The final "{}" adds no rule,
    // yet the call still returns true.
    EXPECT_TRUE(DataBindingParser::FromString("{a}\r\n{Path=b, Mode=Once}\n\n{c}\n{}", rules));
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0]->path, "a");
    EXPECT_EQ(rules[1]->mode, DataBinding::Once);
    EXPECT_EQ(rules[2]->path, "c");
    for (DataBinding* b : rules) b->Unref();
    // Unref leaves the raw pointers in the vector, so it is emptied before reuse. Otherwise the
    // empty() check below could not show that a text of bare line breaks adds nothing.
    rules.clear();
    EXPECT_TRUE(DataBindingParser::FromString("\r\n\n\r", rules));
    EXPECT_TRUE(rules.empty());
}

// Unlike data rules, unknown keys are dropped, and even an empty text yields a command with empty
// fields. Trigger and Triggers append to the same list. An empty entry between two bars is kept,
// but a trailing bar adds none: "a|b|" gives two triggers. Flags turn on for "true" in any case,
// while "yes" leaves them off.
TEST(BindingTest, CommandRules) {
    const struct {
        std::string text;
        std::string name, args, triggers;
        bool close, update;
    } cases[] = {
        {"{SetLanguage, Args=zh_CN}", "SetLanguage", "zh_CN", "", false, false},
        {"{Command Name=SetLanguage, Args=zh_CN}", "SetLanguage", "zh_CN", "", false, false},
        {"{command name=Go}", "Go", "", "", false, false},
        {"{Go, Triggers=a||b}", "Go", "", "[a][][b]", false, false},
        {"{Go, Triggers=a|b|}", "Go", "", "[a][b]", false, false},
        {"{Go, Trigger=x, Triggers=y}", "Go", "", "[x][y]", false, false},
        {"{Go, CloseWindow=TRUE, UpdateModel=yes}", "Go", "", "", true, false},
        {"{Go, closewindow=true, updatemodel=True}", "Go", "", "", true, true},
        {"{Go, Other=1}", "Go", "", "", false, false},
        {"{ }", "", "", "", false, false},
        {"{Go, Args=hello world}", "Go", "hello world", "", false, false},
        {"{Go, Args=a=b}", "Go", "a=b", "", false, false},
        {"", "", "", "", false, false},
    };
    for (const auto& c : cases) {
        CommandBinding* b = CommandBindingParser::FromString(c.text);
        ASSERT_NE(b, nullptr) << c.text;
        EXPECT_EQ(b->name, c.name) << c.text;
        EXPECT_EQ(b->args, c.args) << c.text;
        EXPECT_EQ(Triggers(b), c.triggers) << c.text;
        EXPECT_EQ(b->close_window, c.close) << c.text;
        EXPECT_EQ(b->update_model, c.update) << c.text;
        b->Unref();
    }
}

TEST(BindingTest, TextFormsRoundTrip) {
    DataBinding* bare = DataBindingParser::FromString("{x}");
    // The text form spells out trigger and mode even at their defaults, but leaves out an empty
    // converter and validator.
    EXPECT_EQ(DataBindingParser::ToString(bare), "{Binding Path=x, Trigger=Changing, Mode=TwoWay}");
    bare->Unref();

    // Covers 4 modes by 3 triggers, with and without converter and validator: 24 round trips.
    for (int mode = 0; mode < 4; ++mode) {
        for (int trigger = 0; trigger < 3; ++trigger) {
            for (int extra = 0; extra < 2; ++extra) {
                DataBinding* b = new DataBinding();
                b->path = "$a + 1";
                b->mode = mode;
                b->trigger = trigger;
                if (extra) {
                    b->converter = "conv";
                    b->validator = "val";
                }
                std::string text = DataBindingParser::ToString(b);
                DataBinding* back = DataBindingParser::FromString(text);
                ASSERT_NE(back, nullptr);
                EXPECT_EQ(back->path, b->path) << text;
                EXPECT_EQ(back->mode, b->mode) << text;
                EXPECT_EQ(back->trigger, b->trigger) << text;
                EXPECT_EQ(back->converter, b->converter) << text;
                EXPECT_EQ(back->validator, b->validator) << text;
                // Keys the parser does not know land in extras, so an empty map shows that it
                // recognised each key ToString wrote.
                EXPECT_TRUE(back->extras.empty()) << text;
                b->Unref();
                back->Unref();
            }
        }
    }

    CommandBinding* c = new CommandBinding();
    c->name = "Go";
    // Empty args, false flags and an empty trigger list are left out of the text.
    EXPECT_EQ(CommandBindingParser::ToString(c), "{Command Name=Go}");
    c->args = "one two";
    c->close_window = true;
    c->update_model = true;
    // The empty trigger stands in the middle, where parsing preserves it; at the end it would be
    // lost on the way back.
    c->triggers = {"clicked", "", "pressed"};
    std::string text = CommandBindingParser::ToString(c);
    EXPECT_EQ(text, "{Command Name=Go, Args=one two, CloseWindow=True, UpdateModel=True, Triggers=clicked||pressed}");
    CommandBinding* back = CommandBindingParser::FromString(text);
    EXPECT_EQ(back->name, c->name);
    EXPECT_EQ(back->args, c->args);
    EXPECT_EQ(back->close_window, true);
    EXPECT_EQ(back->update_model, true);
    EXPECT_EQ(back->triggers, c->triggers);
    c->Unref();
    back->Unref();

    DataBinding* once = new DataBinding();
    once->mode = DataBinding::Once;
    // AsOneWay leaves Once alone but turns OneWayToModel into OneWay.
    once->AsOneWay();
    EXPECT_EQ(once->mode, DataBinding::Once);
    once->mode = DataBinding::OneWayToModel;
    once->AsOneWay();
    EXPECT_EQ(once->mode, DataBinding::OneWay);
    once->Unref();
    EXPECT_TRUE(vm::RuleParser::IEqual("AbC", "aBc"));
    // Case is ignored but length counts, so a mere prefix does not match.
    EXPECT_FALSE(vm::RuleParser::IEqual("ab", "abc"));
    EXPECT_TRUE(vm::RuleParser::IsTrue("TRUE"));
    EXPECT_FALSE(vm::RuleParser::IsTrue("1"));
}

namespace {

// The property is installed with the address of val, so a write through a binding can be checked
// directly on the member.
struct Form : vm::ViewModel {
    int val = 4;
    Form() { InstallField("val", &val); }
};

// Reading halves and writing doubles, so a result shows which direction ran. The output is filled
// even when ok is false; only the return value signals failure.
struct Halver : vm::IConverter {
    bool ok;
    explicit Halver(bool ok) : ok(ok) {}
    bool Convert(const Value& in, Value& out) override {
        out.Int(in.Int() / 2);
        return ok;
    }
    bool ConvertBack(const Value& in, Value& out) override {
        out.Int(in.Int() * 2);
        return ok;
    }
};

// The limit is exclusive: 99 passes and 100 is refused. The error text is touched only on refusal.
struct Small : vm::IValidator {
    bool IsValid(const Value& v, std::string& error) override {
        if (v.Int() < 100) return true;
        error = "too big";
        return false;
    }
};

}  // namespace

TEST(BindingTest, ReadsAndWritesThroughConverterAndValidator) {
    auto* form = new Form();
    form->RegisterConverter("half", new Halver(true));
    // Found by name but fails when run, unlike the unregistered "nope", so the two failures can be
    // told apart.
    form->RegisterConverter("broken", new Halver(false));
    form->RegisterValidator("small", new Small());
    binderytest::LogCapture log;

    auto read = [&](const std::string& rule, Value& out) {
        DataBinding* b = DataBindingParser::FromString(rule);
        bool ok = b->GetPropW(form, out);
        b->Unref();
        return ok;
    };
    Value v;
    EXPECT_TRUE(read("{val}", v));
    EXPECT_EQ(v.Int(), 4);
    EXPECT_TRUE(read("{val, Converter=half}", v));
    EXPECT_EQ(v.Int(), 2);
    // The leading $ makes the path an expression. 4 * 3 comes back as a 64-bit integer, hence
    // I64() rather than Int().
    EXPECT_TRUE(read("{$val * 3}", v));
    EXPECT_EQ(v.Type(), Value::TYPE_INT64);
    EXPECT_EQ(v.I64(), 12);
    EXPECT_FALSE(read("{missing}", v));
    // Discards what earlier reads logged, so the next search concerns the missing converter alone.
    log.Take();
    EXPECT_FALSE(read("{val, Converter=nope}", v));
    EXPECT_NE(log.Take().find(" vm->HasConverter(this->converter)\n"), std::string::npos);
    EXPECT_FALSE(read("{val, Converter=broken}", v));
    EXPECT_NE(log.Take().find(" vm->Convert(this->converter, value, cvalue)\n"), std::string::npos);

    // The rows share one form, so their order matters: stored is val after that row, and refused
    // writes must leave the initial 4. Through "half", 60 becomes 120 and fails the limit of 100,
    // while 20 becomes 40 and is stored.
    const struct {
        std::string rule;
        int in;
        bool ok;
        std::string error;
        int stored;
    } writes[] = {
        {"{x}", 1, false, "no prop x", 4},
        {"{val, Converter=nope}", 1, false, "no converter nope", 4},
        {"{val, Converter=broken}", 1, false, "converter failed: broken", 4},
        {"{val, Validator=nope}", 1, false, "no validator nope", 4},
        {"{val, Validator=small}", 500, false, "too big", 4},
        {"{val, Converter=half, Validator=small}", 60, false, "too big", 4},  // validated after converting
        {"{val, Converter=half, Validator=small}", 20, true, "", 40},
        {"{val}", 9, true, "", 9},
    };
    for (const auto& w : writes) {
        DataBinding* b = DataBindingParser::FromString(w.rule);
        // Fresh for each row, so an empty error after a successful write cannot be confused with
        // text left by an earlier refusal.
        std::string error;
        EXPECT_EQ(b->SetPropW(form, Value(w.in), error), w.ok) << w.rule;
        EXPECT_EQ(error, w.error) << w.rule;
        EXPECT_EQ(form->val, w.stored) << w.rule;
        b->Unref();
    }
    form->Unref();
}
