// The formula evaluator: operators, precedence, brackets, the imaginary unit, functions,
// variables and every error text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/a2l/A2lStringEvaluate.h"

namespace {

// The arc cosine of -1 is pi; M_PI is not part of standard C++.
const double kPi = std::acos(-1.0);
const std::string kMore = "More operators or functions, or fewer numbers than expected";

struct Case {
    const char* expression;
    double re;
    double im;
    std::string error;  // empty: success
};

}  // namespace

TEST(A2lStringEvaluate, Table) {
    // A minus sign works as a sign at the start or after an opening bracket, but not after an
    // operator: "2*(-3)" is -6 while "2*-3" lacks a number. Division by zero gives 0 without an
    // error, and "1.2.3" is read as 1.2. The principal cube root of -8 has modulus 2 and angle
    // pi/3, hence 1 + sqrt(3)i.
    const Case cases[] = {
        {"1+2*3", 7, 0, ""},
        {"2^3^2", 64, 0, ""},  // left-associative
        {"(1+2)*[3+4]", 21, 0, ""},
        {"{2}", 2, 0, ""},
        {"-3+5", 2, 0, ""},
        {"2*(-3)", -6, 0, ""},
        {"2*-3", 0, 0, kMore},
        {" 1 +\t2 ", 3, 0, ""},
        {"8/2/2", 2, 0, ""},
        {"2+3^2*2", 20, 0, ""},
        {"sqrt(-4)", 0, 2, ""},
        {"SQRT(16)", 4, 0, ""},
        {"i*i", -1, 0, ""},
        {"2i", 0, 2, ""},
        {"2I^2", -2, 0, ""},  // the power applies to the unit alone
        {"(1+1)i", 0, 2, ""},
        {"J", 0, 1, ""},
        {"abs(3+4i)", 5, 0, ""},
        {"fabs(-2)", 2, 0, ""},
        {"10/0", 0, 0, ""},
        {"1/i", 0, -1, ""},
        {"log10(1000)", 3, 0, ""},
        {"ln(1)", 0, 0, ""},
        {"exp(0)+square(3)", 10, 0, ""},
        {"real(2+3i)+imag(2+3i)", 5, 0, ""},
        {"sin(0)+cos(0)+tan(0)", 1, 0, ""},
        {"sinh(0)+cosh(0)+tanh(0)", 1, 0, ""},
        {"hex(5)+phy(1)", 6, 0, ""},
        {"(-8)^(1/3)", 1, std::sqrt(3.0), ""},  // principal value
        // The angle of a complex number: 0 for a positive real one, not the pi/2 that
        // atan2 with its arguments swapped would give.
        {"arg(1)", 0, 0, ""},
        {"arg(i)", kPi / 2, 0, ""},
        {"arg(-1)", kPi, 0, ""},
        {"1.2.3", 1.2, 0, ""},
        {".5+1", 1.5, 0, ""},
        {"x+1", 0, 0, kMore},
        {"foo(1)", 0, 0, "Unknown function name: foo"},
        {"(1+2", 0, 0, "Mismatch of brackets"},
        {"[1+2)", 0, 0, "Mismatch of brackets"},
        {"1+2)", 0, 0, "Mismatch of brackets"},
        {"", 0, 0, "Empty string"},
        {" ", 0, 0, kMore},
        {".", 0, 0, "Illegal input of number"},
        {"(1)(2)", 0, 0, "Fewer operators or functions, or more numbers than expected"},
        {"sin()", 0, 0, kMore},
        {"$v+1", 0, 0, "Undefined variable: v"},
        {"1+\xC3\xA9", 0, 0, "Not ASCII characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        std::string error;
        const std::complex<double> v = string_evaluate(c.expression, error);
        EXPECT_EQ(error, c.error);
        // The value is compared only on success; the zeros in the failing rows are fillers.
        if (c.error.empty()) {
            EXPECT_NEAR(v.real(), c.re, 1e-12);
            EXPECT_NEAR(v.imag(), c.im, 1e-12);
        }
    }
}

TEST(A2lStringEvaluate, Variables) {
    std::string error;
    // Names and values are paired by position, and a number directly before a variable multiplies
    // it: 2*3 + i*3 = 6+3i.
    std::complex<double> v =
        string_evaluate("2$a+$bb*$a", error, {"a", "bb"}, {std::complex<double>(3, 0), std::complex<double>(0, 1)});
    EXPECT_EQ(error, "");
    EXPECT_NEAR(v.real(), 6, 1e-12);
    EXPECT_NEAR(v.imag(), 3, 1e-12);

    error.clear();
    // One name without a value is refused before evaluation, and the result is zero.
    v = string_evaluate("$a", error, {"a"}, {});
    EXPECT_EQ(error, "Unequal number of variables and their values");
    EXPECT_EQ(v, std::complex<double>());
}

TEST(A2lStringEvaluate, DiagnosticNamesMessageAndPlace) {
    // The evaluator also writes its diagnostic to stderr, so capturing has to start before the
    // call; reading the captured text ends it.
    testing::internal::CaptureStderr();
    std::string error;
    string_evaluate("", error);
    // The path and the line number are part of the expected text, so they must match to the
    // character, as must the final newline.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: Empty string\nAt \"util/a2l/string_evaluate.cpp\" Line 434\n");
}
