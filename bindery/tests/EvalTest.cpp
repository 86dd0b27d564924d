// The expression evaluator: tokens, precedence, strings, functions, variables
// and every status code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "bindery/vm/Eval.h"

namespace {

// "n:<number text>", "s:<text>" or "e<status>".
std::string Eval(const char* text, const EvalHooks* hooks = eval_default_hooks(), void* ctx = nullptr) {
    // Initialised before the call because the clear at the end runs on failure too, when the
    // evaluator may have stored nothing in it.
    _ExprValue r;
    expr_value_init(&r);
    int st = eval_execute(text, hooks, ctx, &r);
    std::string out;
    if (st != 0) {
        // The status is printed as it comes, so a code that a hook invents reads the same way as
        // one of the evaluator's own: 42 becomes "e42".
        out = "e" + std::to_string(st);
    } else if (r.type == 1) {
        out = "s:" + std::string(r.str.text, static_cast<size_t>(r.str.length));
        // The stored length and the terminator have to agree, because other callers read the text
        // as a plain C string. It is a soft check, so the result is still returned and compared.
        EXPECT_EQ(strlen(r.str.text), static_cast<size_t>(r.str.length)) << text;
    } else {
        char buf[64];
        // Expected numbers are compared as text, so a fraction is only as exact as its six printed
        // decimals. A whole number prints without a point.
        number_to_string(r.number, buf, sizeof buf);
        out = "n:" + std::string(buf);
    }
    expr_value_clear(&r);
    return out;
}

}  // namespace

TEST(EvalTest, Expressions) {
    // One string operand turns +, -, *, | and & into joining: + joins directly, the others keep
    // their sign, so "x" * 2 gives x*2. Comparisons and logic still give 0 or 1, and only the
    // empty string counts as false, which is why !"0" is 0. Numbers become text first:
    // strlen(-12.5) is 10 because the text is -12.500000. Nesting has a fixed depth: seven open
    // brackets or calls pass, the eighth gives status 7.
    const struct {
        const char* text;
        // For bit operators the operand saturates to a signed 64-bit value before its low 32 bits
        // are kept. 1e300 becomes the largest value, whose low bits are all ones, so & 6 leaves 6.
        // Minus infinity becomes the smallest value, whose low 32 bits are zero, so | 0 gives 0.
        const char* expected;
    } cases[] = {
        {"", "e6"},
        {"   ", "e6"},
        {"2 * 3 + 4", "n:10"},
        {"2 + 3 * 4", "n:14"},
        {"1 + 2 > 1", "n:2"},  // comparisons bind like *
        {"-3 + 1", "n:-2"},
        {"10 - 2 - 3", "n:5"},
        {"2 * 3 > 5", "n:1"},  // one level, left to right: (2*3)>5
        {"6 / 2", "e5"},       // the slash starts a name
        {"\"a\" + 1", "s:a1"},
        {"\"x\" * 2", "s:x*2"},
        {"\"a\" - \"b\"", "s:a-b"},
        {"1 | \"b\"", "s:1|b"},
        {"\"abc\" > \"abd\"", "n:0"},
        {"\"abc\" < \"abd\"", "n:1"},
        {"\"a\" == \"a\"", "n:1"},
        {"\"a\" != \"a\"", "n:0"},
        {"\"\" || \"x\"", "n:1"},
        {"\"\" && \"x\"", "n:0"},
        {"!\"\"", "n:1"},
        {"!\"0\"", "n:0"},
        {"-\"s\"", "s:s"},
        {"5 | 2", "n:7"},
        {"6 & 3", "n:2"},
        {"-1 | 0", "n:4294967295"},
        {"~1", "n:4294967294"},
        {"~0", "n:4294967295"},
        // Operands beyond 64 bits saturate and NaN reads 0 before the low 32 bits
        // are taken: a plain conversion would be undefined.
        {"$INFINITY | 0", "n:4294967295"},
        {"1e300 & 6", "n:6"},
        {"~$INFINITY", "n:0"},
        {"-$INFINITY | 0", "n:0"},
        {"$NAN | 1", "n:1"},
        {"~$NAN", "n:4294967295"},
        {"--5", "n:5"},
        {"!!7", "n:7"},  // prefix operators toggle: a doubled one cancels
        {"!0", "n:1"},
        {"-!0", "n:1"},  // minus first, then not: !(-0)
        {"3 >= 3", "n:1"},
        {"3 <= 2", "n:0"},
        {"1 = 1", "n:1"},
        {"1 == 2", "n:0"},
        {"0 || 0", "n:0"},
        {"2 && 3", "n:1"},
        {"+5", "e6"},
        {"string(2.5)", "s:2.500000"},
        {"string(3)", "s:3"},
        {"string(-4)", "s:-4"},
        {"string(\"q\")", "s:q"},
        {"path(\"a/b\")", "s:a/b"},  // Linux has no other separator (backslashes: HooksAndResults)
        {"path(\"a\\\\b\")", "s:ab"},  // a backslash typed in a literal is dropped
        {"path(1)", "n:0"},
        {"\"say \\\"hi\\\"\"", "s:say \"hi\""},
        {"\"open", "e2"},
        {"number(\"2.5x\") * 2", "n:5"},
        {"strlen(\"abcd\")", "n:4"},
        {"strlen(-12.5)", "n:10"},
        {"toupper(\"aBc1\")", "s:ABC1"},
        {"tolower(\"AbC\")", "s:abc"},
        {"toupper(12)", "s:12"},
        {"sqrt(16)", "n:4"},
        {"sqrt(\"9\")", "n:3"},
        {"int(2.7)", "n:2"},
        {"int(-2.5)", "n:-3"},
        {"round(2.5)", "n:3"},
        {"ceil(2.1) + floor(2.9)", "n:5"},
        {"exp(0) + log(1) + log10(100)", "n:3"},
        {"cos(0) + sin(0) + tan(0) + acos(1) + asin(0) + atan(0)", "n:1"},
        {"foo(1)", "e8"},
        {"sqrt 4", "e10"},
        {"sqrt(4", "e11"},
        {"(1", "e11"},
        {"((((((( 1 )))))))", "n:1"},
        {"(((((((( 1 ))))))))", "e7"},
        {"sqrt(sqrt(sqrt(sqrt(sqrt(sqrt(sqrt(1)))))))", "n:1"},
        {"sqrt(sqrt(sqrt(sqrt(sqrt(sqrt(sqrt(sqrt(1))))))))", "e7"},
        {"1 2", "e5"},
        {"1 )", "e5"},
        {"1,", "e1"},
        {"1 # 2", "e1"},
        {"1.", "e2"},
        {"1e", "e2"},
        {"1e+", "e2"},
        {".5 * 4", "n:2"},
        {"1.5e1", "n:15"},
        {"2E-1 * 10", "n:2"},
        {"$PI", "n:3.141593"},
        {"$INFINITY > 1", "n:1"},
        {"$NAN = $NAN", "n:0"},
        {"$NAN != $NAN", "n:1"},
        {"!$NAN", "n:0"},
        {"$nothing", "e9"},
        {"$", "e9"},
        {"1 +\x01\xC3\xA9 2", "n:3"},  // control and high bytes are skipped
    };
    // The expression is added to the failure message, since a mismatch alone would not tell which
    // row broke. The loop goes on to the remaining rows.
    for (const auto& c : cases) EXPECT_EQ(Eval(c.text), c.expected) << c.text;
}

TEST(EvalTest, NamesAndPi) {
    // Two statuses mark the limit: 63 letters are accepted as a name and fail only at the lookup
    // with 8, while one letter more is refused for its length with 4.
    std::string name63 = std::string(63, 'a') + "(1)";
    std::string name64 = std::string(64, 'a') + "(1)";
    EXPECT_EQ(Eval(name63.c_str()), "e8");
    EXPECT_EQ(Eval(name64.c_str()), "e4");
    // The length check comes before the variable lookup, otherwise this unknown name would give 9
    // as $nothing does.
    std::string var64 = "$" + std::string(64, 'v');
    EXPECT_EQ(Eval(var64.c_str()), "e4");

    _ExprValue r;
    expr_value_init(&r);
    ASSERT_EQ(eval_execute("$PI", eval_default_hooks(), nullptr, &r), 0);
    // The constant is pi in single precision widened to double. The printed form 3.141593 is the
    // same for both precisions, so only this exact comparison pins the value down.
    EXPECT_EQ(r.number, 3.1415927410125732);
    expr_value_clear(&r);
}

TEST(EvalTest, HooksAndResults) {
    // Without hooks nothing resolves.
    EXPECT_EQ(Eval("sqrt(4)", nullptr), "e8");
    EXPECT_EQ(Eval("$PI", nullptr), "e9");
    // A table whose entries are null is a separate case from no table at all, and both have to end
    // as an undefined name.
    EvalHooks none = {nullptr, nullptr};
    EXPECT_EQ(Eval("$PI", &none), "e9");

    // A hook's status ends the evaluation; the context passes through.
    EvalHooks custom = {
        [](const char* name, void* ctx) -> EvalFunc {
            // The lookup only picks a function, which the evaluator then calls with the argument.
            // These lambdas capture nothing because they must convert to plain function pointers,
            // so any state has to come in through the context.
            if (strcmp(name, "twice") == 0)
                return [](const _ExprValue* a, void* c, _ExprValue* r) {
                    // The context is read as an int without a check, so an expression using twice
                    // must be run with one. For twice(3) with a bonus of 1 this gives 3 * 2 + 1 =
                    // 7.
                    expr_value_set_number(r, expr_value_get_number(a) * 2 + *static_cast<int*>(c));
                    return 0;
                };
            // 42 lies outside the evaluator's own codes, 0 to 11, so seeing it come back shows
            // that the status was not translated.
            if (strcmp(name, "fail") == 0) return [](const _ExprValue*, void*, _ExprValue*) { return 42; };
            // Names the hook does not know go on to the default lookup. That keeps sqrt working
            // below, since a custom table replaces the default one.
            return default_get_func(name, ctx);
        },
        [](const char* name, void* ctx, _ExprValue* r) {
            // The status of storing the string is also the hook's answer, so 0 tells the evaluator
            // that the variable was found.
            if (strcmp(name, "who") == 0) return expr_value_set_string(r, "me", 2);
            // Backslashes have to come from a variable because the evaluator drops them from
            // literals. The length counts the ten characters after C++ escaping.
            if (strcmp(name, "win") == 0) return expr_value_set_string(r, "c:\\d\\f.txt", 10);
            return default_get_variable(name, ctx, r);
        },
    };
    int bonus = 1;
    EXPECT_EQ(Eval("twice(3)", &custom, &bonus), "n:7");
    EXPECT_EQ(Eval("fail(3)", &custom, &bonus), "e42");
    EXPECT_EQ(Eval("$who + \"!\"", &custom, &bonus), "s:me!");
    // Linux has no other separator: the backslashes of a path written on Windows become '/'.
    EXPECT_EQ(Eval("path($win)", &custom, &bonus), "s:c:/d/f.txt");
    EXPECT_EQ(Eval("sqrt(9)", &custom, &bonus), "n:3");

    // On failure the caller's value stays as it was.
    _ExprValue r;
    expr_value_init(&r);
    expr_value_set_number(&r, 5);
    // The 1 has already been read when the missing term is found, so this catches a partial result
    // being written to the caller's value.
    EXPECT_EQ(eval_execute("1 +", eval_default_hooks(), nullptr, &r), 6);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.number, 5);
    // The same rule for a value that owns text: a failed evaluation must neither release nor
    // overwrite the string.
    expr_value_set_string(&r, "keep", 4);
    EXPECT_EQ(eval_execute("(", eval_default_hooks(), nullptr, &r), 6);
    EXPECT_STREQ(expr_value_get_string(&r), "keep");
    expr_value_clear(&r);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(expr_value_get_string(&r), nullptr);
}

TEST(EvalTest, StatusTextsAndNumberText) {
    // The position in this list is the status code, so a new text has to go exactly where its
    // number falls.
    const char* texts[] = {"ok", "illegal character", "invalid literal", "literal out-of-range", "name too long",
                           "unexpected character", "expected term", "stack overflow", "undefined function",
                           "undefined variable", "expected open bracket", "expected close bracket"};
    for (int i = 0; i < 12; ++i) EXPECT_STREQ(eval_result_to_string(i), texts[i]);
    EXPECT_STREQ(eval_result_to_string(12), "undefined error");
    EXPECT_STREQ(eval_result_to_string(-1), "undefined error");

    const struct {
        // Whole numbers of moderate size print all their digits, and negative zero loses its sign.
        // 1e300 is too large for that and prints with 17 significant digits, which show that the
        // nearest double is not exactly 1e300.
        double v;
        const char* text;
    } numbers[] = {
        {1.5, "1.500000"}, {-0.0, "0"}, {1e15, "1000000000000000"}, {-9.2e18, "-9200000000000000000"},
        {1e300, "1.0000000000000001e+300"}, {INFINITY, "inf"}, {-INFINITY, "-inf"},
    };
    for (const auto& n : numbers) {
        char buf[64];
        number_to_string(n.v, buf, sizeof buf);
        EXPECT_STREQ(buf, n.text);
    }
    // Four bytes hold three digits and the terminator, so a longer number is cut off and the text
    // still ends properly.
    char small[4];
    number_to_string(12345, small, sizeof small);
    EXPECT_STREQ(small, "123");
}

TEST(EvalTest, StringStorageGrows) {
    _ExprValue v;
    expr_value_init(&v);
    ASSERT_EQ(expr_value_set_string(&v, "short", 5), 0);
    // Even a five-character text gets this starting capacity. The next text, 100 characters long,
    // exceeds it and forces the storage to grow.
    EXPECT_EQ(v.str.capacity, 31);
    std::string longText(100, 'x');
    ASSERT_EQ(expr_value_set_string(&v, longText.data(), 100), 0);
    EXPECT_EQ(v.str.length, 100);
    EXPECT_GE(v.str.capacity, 100);
    // Setting a value from its own text is safe.
    ASSERT_EQ(expr_value_set_string(&v, v.str.text + 50, 10), 0);
    EXPECT_STREQ(expr_value_get_string(&v), std::string(10, 'x').c_str());
    // Text made of letters reads as 0 when a number is asked for.
    EXPECT_EQ(expr_value_get_number(&v), 0.0);
    expr_value_set_number(&v, 3);
    EXPECT_EQ(expr_value_get_number(&v), 3);
    expr_value_clear(&v);
}
