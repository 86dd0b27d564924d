/*
 * Computes the value of an arithmetic text over complex numbers by way of a postfix token list.
 * string_evaluate checks the variable lists, then parse_expression validates the raw text, has it
 * rewritten into a plainer form and lets a Converter order the tokens. evaluate_postfix runs those
 * tokens on a value stack. A token's kind rests on the length of its text, which the converter and
 * the evaluator must read alike: empty is an operand, one character an operator, more a function
 * name. Problems travel through the shared error string, since some of them do not stop the work.
 */
#include "app/a2l/A2lStringEvaluate.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using Complex = std::complex<double>;

// Diagnostics name the evaluator's own source module and the place of each check.
constexpr const char* kSourceName = "util/a2l/string_evaluate.cpp";

// Overwrites the earlier message, so the last problem is the one the caller sees. The line number
// is a literal chosen at each call and does not follow edits to this file.
void report_error(std::string& error, int sourceLine, const std::string& message) {
    error = message;
    std::fprintf(stderr, "ERROR: %s\nAt \"%s\" Line %d\n", message.c_str(), kSourceName, sourceLine);
}

// strchr also finds the terminating NUL, so '\0' is ruled out first; prepare_expression uses it to
// mean "no neighbour".
bool IsOperatorChar(char c) { return c != '\0' && std::strchr("+-*/^()", c) != nullptr; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Must see the text before prepare_expression turns every bracket into a round one: afterwards (1]
// could no longer be told from (1).
bool check_brackets(const std::string& text) {
    std::string open;
    for (char c : text) {
        if (c == '(' || c == '[' || c == '{') {
            open.push_back(c);
        } else if (c == ')' || c == ']' || c == '}') {
            const char want = c == ')' ? '(' : c == ']' ? '[' : '{';
            if (open.empty() || open.back() != want) return false;
            open.pop_back();
        }
    }
    return open.empty();
}

// Works in two passes, so that the second sees true neighbours with no blanks between them. For
// example "-2$x + 3J" first becomes "-2$x+3i" and then "0-2*$x+3*@".
std::string prepare_expression(const std::string& expression) {
    std::string s;
    s.reserve(expression.size());
    for (char c : expression) {
        // Blanks vanish inside numbers too, so "1 2" is read as 12.
        if (IsWhite(c)) continue;
        if (c == '[' || c == '{') c = '(';
        else if (c == ']' || c == '}') c = ')';
        else if (c == 'I' || c == 'J' || c == 'j') c = 'i';
        s.push_back(c);
    }
    std::string out;
    // A character yields at most two in the output, as in "0-", "*$" or "*@".
    out.reserve(s.size() * 2);
    const std::size_t n = s.size();
    for (std::size_t k = 0; k < n; ++k) {
        const char c = s[k];
        const char prev = k > 0 ? s[k - 1] : '\0';
        const char next = k + 1 < n ? s[k + 1] : '\0';
        if (c == '+' || c == '-') {
            // A sign right after another operator gets no 0: 2*-3 ends up as 2 * 3 -, which
            // evaluate_postfix rejects, while 2*(-3) works.
            if (k == 0 || prev == '(') out.push_back('0');  // a leading sign subtracts from 0
            out.push_back(c);
        } else if (c == '$') {
            if (k > 0 && !IsOperatorChar(prev)) out.push_back('*');  // 2$x is 2*$x
            out.push_back(c);
        } else if (c == 'i' && (k == 0 || IsOperatorChar(prev) || IsDigit(prev)) &&
                   (k + 1 == n || IsOperatorChar(next))) {
            // The imaginary unit; after ")" or a number it is a factor (2i is 2*i, so 2i^2
            // squares the unit alone).
            if (k > 0 && (prev == ')' || IsDigit(prev))) out.push_back('*');
            // The marker keeps the unit apart from the letter i in names such as sin, so
            // to_postfix can recognise it by one character.
            out.push_back('@');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Orders tokens with an operator stack: operands go straight to the output, operators wait until
// the precedence table lets them out. The stack is not emptied when a conversion fails, so an
// instance serves one expression. It keeps references to the error string and the names, which
// must outlive it.
class Converter {
public:
    Converter(std::string& error, const std::vector<std::string>& names) : error_(error), names_(names) {}

    bool to_postfix(const std::string& s, std::vector<EvalToken>& output) {
        output_ = &output;
        const std::size_t n = s.size();
        std::size_t k = 0;
        while (k < n) {
            const char c = s[k];
            if (c == '$') {
                std::size_t j = k + 1;
                while (j < n && !IsOperatorChar(s[j])) ++j;
                // The name runs up to the next operator or bracket, so digits belong to it: $x2 is
                // the variable x2. With duplicate names the first one wins.
                const std::string name = s.substr(k + 1, j - k - 1);
                std::size_t pos = 0;
                while (pos < names_.size() && names_[pos] != name) ++pos;
                if (pos == names_.size()) {
                    report_error(error_, 326, "Undefined variable: " + name);
                    output.clear();
                    return false;
                }
                // The position in the list travels as the real part of the value; evaluate_postfix
                // turns it back into an index.
                output.push_back(EvalToken{"", Complex(static_cast<double>(pos), 0.0), true});
                k = j;
            } else if (c == '@') {
                output.push_back(EvalToken{"", Complex(0.0, 1.0), false});
                ++k;
            } else if (IsOperatorChar(c)) {
                push_operator(std::string(1, c));
                ++k;
            } else if (IsDigit(c) || c == '.') {
                std::size_t j = k;
                while (j < n && (IsDigit(s[j]) || s[j] == '.')) ++j;
                double value = 0.0;
                // No exponent form; the longest prefix that is a number counts (1.2.3 is 1.2).
                auto [end, ec] = std::from_chars(s.data() + k, s.data() + j, value, std::chars_format::fixed);
                // A lone "." ends up here, as it holds no digits to convert.
                if (ec != std::errc() && ec != std::errc::result_out_of_range) {
                    report_error(error_, 352, "Illegal input of number");
                    output.clear();
                    return false;
                }
                (void)end;
                output.push_back(EvalToken{"", Complex(value, 0.0), false});
                k = j;
            } else {
                // Whatever is left is taken as a function name. 1e3 therefore reads as the number
                // 1 followed by the name e3, which apply_function reports as unknown.
                std::size_t j = k;
                while (j < n && !IsOperatorChar(s[j])) ++j;
                push_operator(s.substr(k, j - k));
                k = j;
            }
        }
        // The top leaves first, so tighter operators come out before looser ones: 1+2*3 leaves +
        // and * waiting and gives 1 2 3 * +.
        while (!stack_.empty()) {
            output.push_back(EvalToken{stack_.back(), Complex(), false});
            stack_.pop_back();
        }
        return true;
    }

private:
    // Row/column of a token in the precedence table; -1 for a one-character token outside it.
    static int Class(const std::string& t, bool incoming) {
        if (t.size() != 1) return incoming ? 7 : 6;  // a function name
        // The row list has no ")" because a closing bracket is never put on the stack; function
        // names thus take row 6 but column 7.
        const char* cols = incoming ? "+-*/^()" : "+-*/^(";
        const char* at = std::strchr(cols, t[0]);
        return at && t[0] ? static_cast<int>(at - cols) : -1;
    }

    void push_operator(const std::string& c) {
        enum Action { P, O, R };  // push, move the top out, pair of brackets
        // Rows are the token on top of the stack, columns the incoming one. O for equal precedence
        // makes operators group from the left, ^ included: 2^3^2 becomes 2 3 ^ 2 ^, which is 64
        // and not 512.
        static const Action kTable[7][8] = {
            // incoming:  +  -  *  /  ^  (  )  F
            /* + */ {O, O, P, P, P, P, O, P},
            /* - */ {O, O, P, P, P, P, O, P},
            /* * */ {O, O, O, O, P, P, O, P},
            /* / */ {O, O, O, O, P, P, O, P},
            /* ^ */ {O, O, O, O, O, P, O, P},
            /* ( */ {P, P, P, P, P, P, R, P},
            /* F */ {O, O, O, O, O, P, O, O},
        };
        // After an O the same incoming token is compared with the new top, until it is pushed,
        // closes its bracket or finds the stack empty.
        for (;;) {
            if (stack_.empty()) {
                if (c != ")") stack_.push_back(c);
                return;
            }
            const int row = Class(stack_.back(), false);
            const int col = Class(c, true);
            if (row < 0 || col < 0) {
                // The token is dropped and the conversion goes on; the non-empty error is what
                // marks the result as failed.
                report_error(error_, 293, "Mismatch of brackets");
                return;
            }
            switch (kTable[row][col]) {
            case P:
                if (c != ")") stack_.push_back(c);
                return;
            case O:
                output_->push_back(EvalToken{stack_.back(), Complex(), false});
                stack_.pop_back();
                break;
            case R:
                stack_.pop_back();
                return;
            }
        }
    }

    std::string& error_;
    const std::vector<std::string>& names_;
    std::vector<std::string> stack_;
    std::vector<EvalToken>* output_ = nullptr;
};

bool parse_expression(const std::string& expression, std::string& error, const std::vector<std::string>& names,
                      std::vector<EvalToken>& output) {
    if (expression.empty()) {
        report_error(error, 434, "Empty string");
        return false;
    }
    if (!check_brackets(expression)) {
        report_error(error, 438, "Mismatch of brackets");
        return false;
    }
    for (char c : expression) {
        // char may be signed, so without the cast bytes from 0x80 up could compare as negative and
        // pass.
        if (static_cast<unsigned char>(c) >= 0x80) {
            report_error(error, 444, "Not ASCII characters");
            return false;
        }
    }
    Converter converter(error, names);
    return converter.to_postfix(prepare_expression(expression), output);
}

Complex apply_function(const std::string& name, const Complex& x, std::string& error) {
    // Folding the case here lets SIN, Sin and sin name one function.
    std::string n = name;
    for (char& c : n)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (n == "real") return Complex(x.real(), 0.0);
    if (n == "imag" || n == "imaginary") return Complex(x.imag(), 0.0);
    if (n == "exp") return std::exp(x);
    // The complex overloads accept negative reals: sqrt(-4) gives 2i instead of NaN.
    if (n == "sqrt") return std::sqrt(x);
    if (n == "square") return x * x;
    if (n == "log" || n == "ln") return std::log(x);
    // Change of base: both parts of the natural logarithm are scaled by 1/ln 10, so 100 gives
    // 4.60517 * 0.434294, about 2.
    if (n == "log10") {
        const Complex l = std::log(x);
        return Complex(l.real() * 0.4342944819032518, l.imag() * 0.4342944819032518);
    }
    if (n == "sin") return std::sin(x);
    if (n == "cos") return std::cos(x);
    if (n == "tan") return std::tan(x);
    if (n == "asin" || n == "arcsin") return std::asin(x);
    if (n == "acos" || n == "arccos") return std::acos(x);
    if (n == "atan" || n == "arctan") return std::atan(x);
    // The angle of x: atan2 of the imaginary over the real part, so that a positive real
    // number has the angle 0 (the arguments the other way round would give pi/2 for 1).
    if (n == "arg") return Complex(std::atan2(x.imag(), x.real()), 0.0);
    if (n == "abs" || n == "fabs") return Complex(std::hypot(x.real(), x.imag()), 0.0);
    if (n == "sinh") return std::sinh(x);
    if (n == "cosh") return std::cosh(x);
    if (n == "tanh") return std::tanh(x);
    if (n == "phy" || n == "hex") return x;
    // Evaluation continues with 0 in place of the result, so callers have to look at the error and
    // not at the value.
    report_error(error, 426, "Unknown function name: " + n);
    return Complex();
}

// A real base from 0 up with a real exponent uses the real pow, which keeps the imaginary part
// exactly 0. A negative base takes the complex route: (-8)^(1/3) gives about 1+1.732i, not -2.
Complex Power(const Complex& a, const Complex& b) {
    if (a.imag() == 0.0 && b.imag() == 0.0 && a.real() >= 0.0) return Complex(std::pow(a.real(), b.real()), 0.0);
    return std::pow(a, b);  // principal value through the principal logarithm
}

Complex evaluate_postfix(const std::vector<EvalToken>& tokens, std::string& error,
                         const std::vector<Complex>& values) {
    std::vector<Complex> stack;
    for (const EvalToken& token : tokens) {
        if (token.text.empty()) {
            // The index fits because it was found in names, and string_evaluate has made sure that
            // values is equally long.
            stack.push_back(token.isVariable ? values[static_cast<std::size_t>(token.value.real())] : token.value);
        } else if (token.text.size() == 1) {
            if (stack.size() < 2) {
                report_error(error, 479, "More operators or functions, or fewer numbers than expected");
                return Complex();
            }
            // The right operand was pushed last and comes off first; swapping the two would break
            // -, / and ^.
            const Complex b = stack.back();
            stack.pop_back();
            const Complex a = stack.back();
            stack.pop_back();
            switch (token.text[0]) {
            case '+': stack.push_back(a + b); break;
            case '-': stack.push_back(a - b); break;
            case '*': stack.push_back(a * b); break;
            case '/': stack.push_back(b == Complex() ? Complex() : a / b); break;  // x/0 gives 0
            case '^': stack.push_back(Power(a, b)); break;
            default:
                report_error(error, 504, "Undefined operator: " + token.text);
                return Complex();
            }
        } else {
            if (stack.empty()) {
                report_error(error, 469, "More operators or functions, or fewer numbers than expected");
                return Complex();
            }
            const Complex x = stack.back();
            stack.pop_back();
            stack.push_back(apply_function(token.text, x, error));
        }
    }
    // Reached when there were no tokens at all, as for "()" or a text of blanks, which the test
    // for an empty string lets through.
    if (stack.empty()) {
        report_error(error, 515, "More operators or functions, or fewer numbers than expected");
        return Complex();
    }
    // Products are implied before $ and the imaginary unit but not before a function: 2sin(1)
    // leaves both 2 and sin(1) here.
    if (stack.size() > 1) {
        report_error(error, 518, "Fewer operators or functions, or more numbers than expected");
        return Complex();
    }
    return stack.back();
}

}  // namespace

std::complex<double> string_evaluate(const std::string& expression, std::string& error,
                                     const std::vector<std::string>& names,
                                     const std::vector<std::complex<double>>& values) {
    // Must come before the evaluation, which indexes values with positions found in names.
    if (names.size() != values.size()) {
        report_error(error, 526, "Unequal number of variables and their values");
        return Complex();
    }
    std::vector<EvalToken> postfix;
    if (!parse_expression(expression, error, names, postfix)) return Complex();
    return evaluate_postfix(postfix, error, values);
}
