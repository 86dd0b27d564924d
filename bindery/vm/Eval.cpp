/*
 * Evaluates an expression to a number or a text while parsing it, without building a tree.
 * eval_execute loads the first token with Next; Expression, Term, Unary and Primary then call one
 * another downward, and each returns with the first token it did not use in ps.tok. Functions and
 * variables come from the caller's EvalHooks, and a default set is provided. A status other than
 * EVAL_OK goes straight up, while Val frees the intermediate texts. Values of type 0 hold a
 * number, those of type 1 own a malloc'd text, which the expr_value functions manage.
 */
#include "bindery/vm/Eval.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "platform/NumText.h"

namespace {

constexpr int kMaxName = 63;
// Brackets and function calls each add a level, so seven nested brackets pass and the eighth gives
// EVAL_STACK_OVERFLOW.
constexpr int kMaxDepth = 8;  // the whole expression is the first level
constexpr double kTwo63 = 9223372036854775808.0;

enum Tok {
    T_END, T_NUMBER, T_NAME, T_VARIABLE, T_STRING,
    T_PLUS, T_MINUS, T_MUL, T_LPAREN, T_RPAREN, T_BNOT,
    T_NOT, T_NE, T_BAND, T_AND, T_BOR, T_OR, T_LT, T_LE, T_GT, T_GE, T_EQ,
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The slash counts as a letter: a/b is one name, and there is no division operator.
bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '/'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

// A value on the parser's stack that frees its text however the scope ends.
struct Val {
    _ExprValue v;
    Val() { expr_value_init(&v); }
    ~Val() { expr_value_clear(&v); }
    // A copy would give one text two owners, and it would be freed twice.
    Val(const Val&) = delete;
    Val& operator=(const Val&) = delete;
};

// Hands the text over without copying. src is reset so that its own clear does not free what dst
// now owns. The two must be different values, as clearing dst comes first.
void Move(_ExprValue* dst, _ExprValue* src) {
    expr_value_clear(dst);
    *dst = *src;
    expr_value_init(src);
}

// Truncation toward zero to 64 bits, then the low 32 bits; out-of-range and
// NaN inputs saturate or read 0 instead of being undefined.
uint32_t Low32(double d) {
    long long i;
    if (std::isnan(d)) i = 0;
    else if (d >= kTwo63) i = std::numeric_limits<long long>::max();
    else if (d < -kTwo63) i = std::numeric_limits<long long>::min();
    else i = static_cast<long long>(d);
    // Negative numbers keep their two's complement bits: -1 gives 4294967295, and 2^32 + 5 gives
    // 5.
    return static_cast<uint32_t>(static_cast<unsigned long long>(i));
}

std::string NumberText(double d) {
    char buf[64];
    number_to_string(d, buf, sizeof(buf));
    return buf;
}

std::string TextOf(const _ExprValue* v) {
    if (v->type == 1) return std::string(v->str.text ? v->str.text : "", v->str.text ? v->str.length : 0);
    return NumberText(v->number);
}

int SetText(_ExprValue* v, const std::string& s) {
    return expr_value_set_string(v, s.data(), static_cast<int>(s.size()));
}

// Holds one token of lookahead and its content. A later token of the same kind overwrites number,
// name or literal, so Primary uses them before it calls Next.
struct Parser {
    const char* p;
    const EvalHooks* hooks;
    void* context;
    int depth;
    Tok tok;
    double number;
    char name[kMaxName + 1];
    std::string literal;
};

int ReadName(Parser& ps, const char*& s) {
    int n = 0;
    while (IsNameChar(*s)) {
        // Refusing the 64th character leaves room in name for the closing zero.
        if (n == kMaxName) return EVAL_NAME_TOO_LONG;
        ps.name[n++] = *s++;
    }
    ps.name[n] = '\0';
    return EVAL_OK;
}

int Next(Parser& ps) {
    const char* s = ps.p;
    // Control characters, space and every byte above 0x7F are skipped.
    while (*s != '\0' && static_cast<signed char>(*s) <= 32) ++s;
    int st = EVAL_OK;
    char c = *s;
    if (c == '\0') {
        ps.tok = T_END;
    } else if (IsDigit(c) || c == '.') {
        // A number has no sign of its own; Unary applies the minus. .5 and 2e-3 pass, while 2. and
        // 2e give EVAL_INVALID_LITERAL.
        const char* start = s;
        while (IsDigit(*s)) ++s;
        if (*s == '.') {
            ++s;
            if (!IsDigit(*s)) return EVAL_INVALID_LITERAL;
            while (IsDigit(*s)) ++s;
        }
        if (*s == 'e' || *s == 'E') {
            ++s;
            if (*s == '+' || *s == '-') ++s;
            if (!IsDigit(*s)) return EVAL_INVALID_LITERAL;
            while (IsDigit(*s)) ++s;
        }
        ps.number = plat::ParseDoublePrefix(std::string_view(start, static_cast<size_t>(s - start)));
        ps.tok = T_NUMBER;
    } else if (IsNameStart(c)) {
        st = ReadName(ps, s);
        ps.tok = T_NAME;
    } else if (c == '$') {
        ++s;
        // After the dollar sign a digit may come first and the name may even be empty; the
        // get_variable hook decides whether it is known.
        st = ReadName(ps, s);
        ps.tok = T_VARIABLE;
    } else if (c == '"') {
        ++s;
        ps.literal.clear();
        bool escaped = false;
        for (;;) {
            char ch = *s;
            // A literal without its closing quote ends at the end of the text: invalid.
            if (ch == '\0') return EVAL_INVALID_LITERAL;
            ++s;
            // The backslash is not stored. It makes a following quote part of the text, and before
            // another character it just disappears: \n gives n.
            if (ch == '\\') {
                escaped = true;
                continue;
            }
            if (ch == '"' && !escaped) break;
            ps.literal.push_back(ch);
            escaped = false;
        }
        ps.tok = T_STRING;
    } else {
        ++s;
        switch (c) {
        case '+': ps.tok = T_PLUS; break;
        case '-': ps.tok = T_MINUS; break;
        case '*': ps.tok = T_MUL; break;
        case '(': ps.tok = T_LPAREN; break;
        case ')': ps.tok = T_RPAREN; break;
        case '~': ps.tok = T_BNOT; break;
        case '!':
            if (*s == '=') { ++s; ps.tok = T_NE; } else ps.tok = T_NOT;
            break;
        case '&':
            if (*s == '&') { ++s; ps.tok = T_AND; } else ps.tok = T_BAND;
            break;
        case '|':
            if (*s == '|') { ++s; ps.tok = T_OR; } else ps.tok = T_BOR;
            break;
        case '<':
            if (*s == '=') { ++s; ps.tok = T_LE; } else ps.tok = T_LT;
            break;
        case '>':
            if (*s == '=') { ++s; ps.tok = T_GE; } else ps.tok = T_GT;
            break;
        case '=':
            // = and == are the same comparison.
            if (*s == '=') ++s;
            ps.tok = T_EQ;
            break;
        default:
            return EVAL_ILLEGAL_CHARACTER;
        }
    }
    ps.p = s;
    return st;
}

// All binary operators except + and - share this one level and run from left to right. So 1 + 1 ==
// 2 is 1 + (1 == 2), which gives 1, and 1 || 0 && 0 gives 0.
bool IsTermOp(Tok t) {
    switch (t) {
    case T_GT: case T_GE: case T_LT: case T_LE: case T_NE: case T_EQ:
    case T_OR: case T_AND: case T_BOR: case T_BAND: case T_MUL:
        return true;
    default:
        return false;
    }
}

char OpChar(Tok op) {
    switch (op) {
    case T_MINUS: return '-';
    case T_MUL: return '*';
    case T_BOR: return '|';
    case T_BAND: return '&';
    default: return '?';
    }
}

int ApplyOp(_ExprValue* a, Tok op, const _ExprValue* b) {
    // Arithmetic needs two numbers; once one side is text, both sides are treated as text.
    if (a->type == 0 && b->type == 0) {
        double x = a->number, y = b->number, r = 0;
        switch (op) {
        case T_PLUS: r = x + y; break;
        case T_MINUS: r = x - y; break;
        case T_MUL: r = x * y; break;
        case T_GT: r = x > y; break;
        case T_GE: r = x >= y; break;
        case T_LT: r = x < y; break;
        case T_LE: r = x <= y; break;
        case T_NE: r = x != y; break;  // true for NaN
        case T_EQ: r = x == y; break;
        // Both sides are already evaluated, so an error on the right counts even when the left
        // settles the answer.
        case T_OR: r = (x != 0 || y != 0); break;
        case T_AND: r = (x != 0 && y != 0); break;
        // Bit operations work on 32 bits and give an unsigned result: -1 | 0 is 4294967295.
        case T_BOR: r = static_cast<double>(Low32(x) | Low32(y)); break;
        case T_BAND: r = static_cast<double>(Low32(x) & Low32(y)); break;
        default: break;
        }
        expr_value_set_number(a, r);
        return EVAL_OK;
    }
    std::string x = TextOf(a), y = TextOf(b);
    switch (op) {
    case T_PLUS:
        return SetText(a, x + y);
    case T_MINUS: case T_MUL: case T_BOR: case T_BAND:
        // For text these operators are written out between the operands: "a" * 2 gives "a*2".
        return SetText(a, x + OpChar(op) + y);
    default:
        break;
    }
    // Text is compared by bytes, not by numeric value: "10" < 9 is true because '1' sorts before
    // '9'.
    int c = strcmp(x.c_str(), y.c_str());
    double r = 0;
    switch (op) {
    case T_GT: r = c > 0; break;
    case T_GE: r = c >= 0; break;
    case T_LT: r = c < 0; break;
    case T_LE: r = c <= 0; break;
    case T_NE: r = c != 0; break;
    case T_EQ: r = c == 0; break;
    // Text is true when it is not empty. A number on the other side has become text too, so 0 is
    // "0" and counts as true here.
    case T_OR: r = (!x.empty() || !y.empty()); break;
    case T_AND: r = (!x.empty() && !y.empty()); break;
    default: break;
    }
    expr_value_set_number(a, r);
    return EVAL_OK;
}

// Primary calls this for brackets and arguments. Each such re-entry raises ps.depth first, which
// bounds the recursion.
int Expression(Parser& ps, _ExprValue* out);

int Primary(Parser& ps, _ExprValue* out) {
    int st;
    switch (ps.tok) {
    case T_NUMBER:
        expr_value_set_number(out, ps.number);
        return Next(ps);
    case T_STRING:
        if ((st = SetText(out, ps.literal)) != EVAL_OK) return st;
        return Next(ps);
    case T_LPAREN:
        // The error paths leave depth raised, since an error ends the whole evaluation.
        if (++ps.depth > kMaxDepth) return EVAL_STACK_OVERFLOW;
        if ((st = Next(ps)) != EVAL_OK) return st;
        if ((st = Expression(ps, out)) != EVAL_OK) return st;
        if (ps.tok != T_RPAREN) return EVAL_EXPECTED_CLOSE_BRACKET;
        --ps.depth;
        return Next(ps);
    case T_NAME: {
        // The lookup must come before Next, which may overwrite ps.name. An unknown name therefore
        // gives EVAL_UNDEFINED_FUNCTION even when no bracket follows.
        EvalFunc fn = (ps.hooks && ps.hooks->get_func) ? ps.hooks->get_func(ps.name, ps.context) : nullptr;
        if (!fn) return EVAL_UNDEFINED_FUNCTION;
        if ((st = Next(ps)) != EVAL_OK) return st;
        if (ps.tok != T_LPAREN) return EVAL_EXPECTED_OPEN_BRACKET;
        if (++ps.depth > kMaxDepth) return EVAL_STACK_OVERFLOW;
        if ((st = Next(ps)) != EVAL_OK) return st;
        Val arg;
        // A function takes exactly one argument; empty brackets end in EVAL_EXPECTED_TERM.
        if ((st = Expression(ps, &arg.v)) != EVAL_OK) return st;
        if (ps.tok != T_RPAREN) return EVAL_EXPECTED_CLOSE_BRACKET;
        --ps.depth;
        Val res;
        // The function writes into a fresh value, so out is replaced after success.
        if ((st = fn(&arg.v, ps.context, &res.v)) != EVAL_OK) return st;
        Move(out, &res.v);
        return Next(ps);
    }
    case T_VARIABLE: {
        if (!ps.hooks || !ps.hooks->get_variable) return EVAL_UNDEFINED_VARIABLE;
        Val res;
        if ((st = ps.hooks->get_variable(ps.name, ps.context, &res.v)) != EVAL_OK) return st;
        Move(out, &res.v);
        return Next(ps);
    }
    default:
        return EVAL_EXPECTED_TERM;
    }
}

int Unary(Parser& ps, _ExprValue* out) {
    // The flags toggle, so pairs cancel: --5 is 5, and !!5 stays 5 rather than becoming 1.
    bool neg = false, lnot = false, bnot = false;
    int st;
    while (ps.tok == T_MINUS || ps.tok == T_NOT || ps.tok == T_BNOT) {
        if (ps.tok == T_MINUS) neg = !neg;
        else if (ps.tok == T_NOT) lnot = !lnot;
        else bnot = !bnot;
        if ((st = Next(ps)) != EVAL_OK) return st;
    }
    if ((st = Primary(ps, out)) != EVAL_OK) return st;
    // Fixed order whatever the written one: minus, logical not, bitwise not.
    if (neg && out->type == 0) out->number = -out->number;
    if (lnot) {
        if (out->type == 0) expr_value_set_number(out, out->number == 0 ? 1 : 0);
        else expr_value_set_number(out, out->str.length == 0 ? 1 : 0);
    }
    // Because minus was applied first, -~5 is computed as ~(-5) and gives 4. Text passes through
    // minus and ~ unchanged.
    if (bnot && out->type == 0) expr_value_set_number(out, static_cast<double>(static_cast<uint32_t>(~Low32(out->number))));
    return EVAL_OK;
}

int Term(Parser& ps, _ExprValue* out) {
    int st;
    if ((st = Unary(ps, out)) != EVAL_OK) return st;
    while (IsTermOp(ps.tok)) {
        Tok op = ps.tok;
        if ((st = Next(ps)) != EVAL_OK) return st;
        Val rhs;
        if ((st = Unary(ps, &rhs.v)) != EVAL_OK) return st;
        if ((st = ApplyOp(out, op, &rhs.v)) != EVAL_OK) return st;
    }
    return EVAL_OK;
}

int Expression(Parser& ps, _ExprValue* out) {
    int st;
    if ((st = Term(ps, out)) != EVAL_OK) return st;
    while (ps.tok == T_PLUS || ps.tok == T_MINUS) {
        Tok op = ps.tok;
        if ((st = Next(ps)) != EVAL_OK) return st;
        // out gathers the result from left to right, so 10 - 4 - 3 is (10 - 4) - 3 = 3. rhs frees
        // its text at the end of each round.
        Val rhs;
        if ((st = Term(ps, &rhs.v)) != EVAL_OK) return st;
        if ((st = ApplyOp(out, op, &rhs.v)) != EVAL_OK) return st;
    }
    return EVAL_OK;
}

// ---- built-in functions --------------------------------------------------

double NumberOf(const _ExprValue* v) { return expr_value_get_number(v); }

int FnNumber(const _ExprValue* a, void*, _ExprValue* r) {
    expr_value_set_number(r, NumberOf(a));
    return EVAL_OK;
}
int FnStrlen(const _ExprValue* a, void*, _ExprValue* r) {
    // Text is measured in bytes, a number by its printed form: 2.5 prints as 2.500000 and gives 8.
    expr_value_set_number(r, a->type == 1 ? a->str.length : static_cast<double>(NumberText(a->number).size()));
    return EVAL_OK;
}
int FnPath(const _ExprValue* a, void*, _ExprValue* r) {
    if (a->type != 1) {
        expr_value_set_number(r, 0);
        return EVAL_OK;
    }
    // Paths here are '/'-separated, as Linux has no other separator: backslashes
    // of paths written on Windows become slashes.
    std::string s = TextOf(a);
    for (char& c : s)
        if (c == '\\') c = '/';
    return SetText(r, s);
}
int FnString(const _ExprValue* a, void*, _ExprValue* r) { return SetText(r, TextOf(a)); }
int FnToUpper(const _ExprValue* a, void*, _ExprValue* r) {
    std::string s = TextOf(a);
    // The text of a number stays as printed, so infinity remains "inf". In text, ASCII letters
    // change and other bytes pass through.
    if (a->type == 1)
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return SetText(r, s);
}
int FnToLower(const _ExprValue* a, void*, _ExprValue* r) {
    std::string s = TextOf(a);
    if (a->type == 1)
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return SetText(r, s);
}

template <double (*F)(double)>
int FnMath(const _ExprValue* a, void*, _ExprValue* r) {
    // Input outside a function's domain is not an error: sqrt(-1) gives NaN with EVAL_OK.
    expr_value_set_number(r, F(NumberOf(a)));
    return EVAL_OK;
}
double Cos(double x) { return std::cos(x); }
double Sin(double x) { return std::sin(x); }
double Tan(double x) { return std::tan(x); }
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Exp(double x) { return std::exp(x); }
double Ln(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Ceil(double x) { return std::ceil(x); }
double Floor(double x) { return std::floor(x); }
// Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2.
double Round(double x) { return std::floor(x + 0.5); }

// Names match by exact case. log is the natural logarithm, and int rounds down, so int(-1.5) is
// -2.
const struct {
    const char* name;
    EvalFunc fn;
} kFunctions[] = {
    {"number", FnNumber}, {"strlen", FnStrlen}, {"path", FnPath}, {"string", FnString},
    {"toupper", FnToUpper}, {"tolower", FnToLower},
    {"cos", FnMath<Cos>}, {"sin", FnMath<Sin>}, {"tan", FnMath<Tan>},
    {"acos", FnMath<Acos>}, {"asin", FnMath<Asin>}, {"atan", FnMath<Atan>},
    {"exp", FnMath<Exp>}, {"log", FnMath<Ln>}, {"log10", FnMath<Log10>},
    {"sqrt", FnMath<Sqrt>}, {"ceil", FnMath<Ceil>}, {"floor", FnMath<Floor>},
    {"int", FnMath<Floor>}, {"round", FnMath<Round>},
};

const EvalHooks kDefaultHooks = {default_get_func, default_get_variable};

}  // namespace

void number_to_string(double number, char* buffer, unsigned size) {
    // Size 0 must leave here, because the unsigned size - 1 below would wrap around.
    if (!buffer || size == 0) return;
    std::string t;
    // Whole numbers print without decimals, 3 rather than 3.000000; the bound keeps the cast to
    // long long in range.
    if (std::isfinite(number) && std::fabs(number) < kTwo63 && number == std::ceil(number))
        t = plat::Format("%lld", static_cast<long long>(number));
    else if (std::isfinite(number) && std::fabs(number) < kTwo63)
        t = plat::Format("%lf", number);
    else
        t = plat::Format("%.17g", number);  // short forms: inf, nan, 1e+300
    size_t limit = size - 1 < 63 ? size - 1 : 63;
    size_t n = t.size() < limit ? t.size() : limit;
    memcpy(buffer, t.data(), n);
    buffer[n] = '\0';
}

// Sets the fields without freeing, so it suits fresh values and those whose text was handed on. A
// value that still owns text needs expr_value_clear.
void expr_value_init(_ExprValue* v) {
    v->type = 0;
    v->str.text = nullptr;
    v->str.length = 0;
    v->str.capacity = 0;
    v->number = 0;
}

void expr_value_clear(_ExprValue* v) {
    if (v->type == 1) free(v->str.text);
    expr_value_init(v);
}

void expr_value_set_number(_ExprValue* v, double number) {
    expr_value_clear(v);
    v->number = number;
}

int expr_value_set_string(_ExprValue* v, const char* bytes, int length) {
    if (length < 0 || !bytes) length = 0;
    if (v->type != 1 || v->str.capacity < length) {
        // capacity excludes the closing zero, hence the + 1 in malloc. A value without text that
        // receives "abc" gets capacity 31, and later texts of up to 31 bytes reuse that buffer.
        // Text that outgrows its buffer gets its exact length.
        int capacity = (v->type != 1 && length <= 30) ? 31 : length;
        char* buf = static_cast<char*>(malloc(static_cast<size_t>(capacity) + 1));
        // v still has its old content at this point.
        if (!buf) return EVAL_OUT_OF_MEMORY;
        if (length) memcpy(buf, bytes, static_cast<size_t>(length));  // bytes may lie in the old text
        buf[length] = '\0';
        expr_value_clear(v);
        v->type = 1;
        v->str.text = buf;
        v->str.capacity = capacity;
        v->str.length = length;
        return EVAL_OK;
    }
    // memmove, because bytes may point into this same buffer.
    if (length) memmove(v->str.text, bytes, static_cast<size_t>(length));
    v->str.text[length] = '\0';
    v->str.length = length;
    return EVAL_OK;
}

double expr_value_get_number(const _ExprValue* v) {
    // The view is built from the pointer alone, so it ends at the first zero byte, whatever length
    // says.
    if (v->type == 1) return v->str.text ? plat::ParseDoublePrefix(std::string_view(v->str.text)) : 0.0;
    return v->number;
}

// The pointer is borrowed from v and is invalid once v is cleared or its buffer is replaced.
const char* expr_value_get_string(const _ExprValue* v) { return v->type == 1 ? v->str.text : nullptr; }

EvalFunc default_get_func(const char* name, void*) {
    if (!name) return nullptr;
    for (const auto& f : kFunctions)
        if (strcmp(f.name, name) == 0) return f.fn;
    return nullptr;
}

int default_get_variable(const char* name, void*, _ExprValue* result) {
    if (!name) return EVAL_UNDEFINED_VARIABLE;
    // Unknown names leave result untouched. PI passes through float and reads about 3.14159274.
    if (strcmp(name, "INFINITY") == 0) expr_value_set_number(result, std::numeric_limits<double>::infinity());
    else if (strcmp(name, "NAN") == 0) expr_value_set_number(result, std::numeric_limits<double>::quiet_NaN());
    else if (strcmp(name, "PI") == 0) expr_value_set_number(result, static_cast<double>(3.14159265358979323846f));
    else return EVAL_UNDEFINED_VARIABLE;
    return EVAL_OK;
}

const EvalHooks* eval_default_hooks() { return &kDefaultHooks; }

const char* eval_result_to_string(int status) {
    // The position is the status code, so a new code needs its text at the matching index.
    static const char* const kTexts[] = {
        "ok", "illegal character", "invalid literal", "literal out-of-range", "name too long",
        "unexpected character", "expected term", "stack overflow", "undefined function",
        "undefined variable", "expected open bracket", "expected close bracket",
    };
    if (status < 0 || status >= static_cast<int>(sizeof(kTexts) / sizeof(kTexts[0]))) return "undefined error";
    return kTexts[status];
}

int eval_execute(const char* text, const EvalHooks* hooks, void* context, _ExprValue* result) {
    if (!text || !result) return EVAL_EXPECTED_TERM;
    // Growing a std::string can throw; callers get a status instead, and unwinding has freed the
    // values held by Val.
    try {
        Parser ps;
        ps.p = text;
        ps.hooks = hooks;
        ps.context = context;
        ps.depth = 1;
        ps.tok = T_END;
        ps.number = 0;
        ps.name[0] = '\0';
        ps.literal.reserve(100);
        int st = Next(ps);
        if (st != EVAL_OK) return st;
        Val value;
        if ((st = Expression(ps, &value.v)) != EVAL_OK) return st;
        // Expression stops at a token it cannot use, so 1 2 and 1) both end here.
        if (ps.tok != T_END) return EVAL_UNEXPECTED_CHARACTER;
        // result changes on success alone. Move clears it first, so the caller must have
        // initialised it before the call.
        Move(result, &value.v);
        return EVAL_OK;
    } catch (const std::bad_alloc&) {
        return EVAL_OUT_OF_MEMORY;
    }
}
