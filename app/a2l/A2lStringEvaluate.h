#pragma once
// Evaluator of the arithmetic texts of FORM conversions. It works on complex numbers: the
// four basic operators and "^", (), [] and {}, the imaginary unit (i, I, j, J), "$" variables
// and a fixed set of functions (sqrt, exp, log, sin, abs, arg, ...). Nothing survives a call.
#include <complex>
#include <string>
#include <vector>

// One token of the postfix form.
struct EvalToken {
    std::string text;           // empty for an operand; the operator character; a function name
    std::complex<double> value; // the number, or for a variable its position in the variable list
    bool isVariable = false;
};

// Computes `expression`. The caller passes an empty `error` and treats a non-empty one after
// the call as failure (it then holds the last problem met, and the value is not to be used;
// it is 0 whenever the problem stopped the work). Each problem is also written to stderr.
// `names[k]` (written "$name" in the text) stands for `values[k]`.
std::complex<double> string_evaluate(const std::string& expression, std::string& error,
                                     const std::vector<std::string>& names = {},
                                     const std::vector<std::complex<double>>& values = {});
