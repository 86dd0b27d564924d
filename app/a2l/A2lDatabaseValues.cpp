// Raw values from ECU memory bytes and their conversion into physical values.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "app/a2l/A2lDatabase.h"
#include "app/a2l/A2lLog.h"
#include "app/a2l/A2lStringEvaluate.h"
#include "platform/NumText.h"

namespace {

using R = A2lResultCode;

constexpr const char* kPhy = "A2lDatabase::getPhyValueByCompuMethod";

// These characters alone end a token in SubstituteInto. A blank does not, so "2 * X1" splits into
// "2 " and " X1", which are trimmed before the lookup.
bool IsFormulaOperator(char c) {
    switch (c) {
    case '+': case '-': case '*': case '/': case '^': case '(': case ')': return true;
    default: return false;
    }
}

// Returns a view into the given text, which has to outlive it. Only blanks and tabs are removed.
std::string_view TrimSpaces(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

// Appends `text` to `out` with every variable token replaced by "(" + its substituted value
// + ")". `path` holds the names being substituted around this text, so a name that comes
// back inside its own value is a cycle. The value goes in brackets wherever the token
// stands: put in bare before an operator, a negative value would lose its sign to the
// operators after it (X^2 at -3 would read 0-3^2, -9).
bool SubstituteInto(const std::map<std::string, std::string>& variables, std::string_view text, std::string& out,
                    std::vector<std::string>& path) {
    std::string token;
    // Ends the current token: a known name is replaced, anything else is copied. False means that
    // a name came back inside its own value or that the output grew past kMaxFormulaLength.
    auto flush = [&]() -> bool {
        const std::string name(TrimSpaces(token));
        auto it = name.empty() ? variables.end() : variables.find(name);
        if (it == variables.end()) {
            // Numbers, function names and unknown names pass through untrimmed, exactly as
            // written.
            out += token;
        } else {
            // The path holds only the names still open around this text, not all names seen. A+A
            // is therefore fine, while A defined through B and B through A is stopped.
            if (std::find(path.begin(), path.end(), name) != path.end()) return false;
            path.push_back(name);
            out += '(';
            // The value is scanned like the text itself, so it may use further names. With X as
            // -3.000000, X^2 becomes (-3.000000)^2. After a failure path and out are left half
            // filled, and callers must drop them.
            if (!SubstituteInto(variables, it->second, out, path)) return false;
            out += ')';
            path.pop_back();
        }
        token.clear();
        // Checked after every token, because values that each use another name twice would double
        // the text at each level.
        return out.size() <= A2lDatabase::kMaxFormulaLength;
    };
    for (char c : text) {
        if (IsFormulaOperator(c)) {
            // The token before the operator has to go out first, or the two would change places.
            if (!flush()) return false;
            out += c;
        } else {
            token += c;
        }
    }
    // Handles a last token with no operator behind it, and checks the length once more for
    // operators added since the last flush.
    return flush();
}

}  // namespace

// Works on the plain bit pattern, before it is given a sign or a floating point meaning. A mask
// without a bit operation is shifted down automatically; with a bit operation only the stated
// shifts are done.
std::uint64_t A2lDatabase::applyBitOperation(std::uint64_t value, bool isSigned, const A2lBitMaskInput& mask) {
    const std::uint64_t received = value;
    const A2lBitOperation& op = mask.bitOperation;
    if (mask.bitMaskValid) {
        value &= mask.bitMask;
        // Moves the lowest mask bit to bit 0: value 0xA5 with mask 0xF0 gives 0xA0, then 0xA. A
        // zero mask is handled apart because countr_zero would give 64, and shifting a 64-bit
        // value by 64 is undefined.
        if (!op.valid) return mask.bitMask == 0 ? 0 : value >> std::countr_zero(mask.bitMask);
    } else if (!op.valid) {
        return value;
    }
    // The left shift comes before the right one, so with both given, bits pushed out at the top
    // are gone before the value moves down. Counts of 64 or more give 0 explicitly, since the
    // language leaves such shifts undefined.
    if (op.leftShitValid) value = op.leftShit >= 64 ? 0 : value << op.leftShit;
    if (op.rightShitValid) value = op.rightShit >= 64 ? 0 : value >> op.rightShit;
    if (op.signExtend && isSigned && static_cast<std::int64_t>(received) < 0 && value != 0) {
        // The value is not zero here, so highest lies between 0 and 63. At 63 there is nothing
        // above to fill, and the shift by 64 would be undefined.
        const int highest = 63 - std::countl_zero(value);
        if (highest < 63) value |= ~std::uint64_t{0} << (highest + 1);
    }
    return value;
}

// Builds the integer from the bytes in the given order, applies the mask to its bits and only then
// reads it as the signal's type. An unreadable type, a null buffer or too few bytes gives 0.0,
// which only the log tells apart from a real zero.
double A2lDatabase::getInternalValue(int byteOrder, int dataType, const std::uint8_t* bytes, std::size_t length,
                                     const A2lBitMaskInput& mask) {
    const std::uint32_t n = dataTypeSize(dataType);
    if (n == 0 || !bytes || length < n) {
        // The length is capped before the cast so that a huge buffer still prints as a valid int.
        LogA2lError("A2lDatabase::getInternalValue", __LINE__, "Actual data size %d, buffer size %d",
                    static_cast<int>(n), static_cast<int>(std::min<std::size_t>(length, INT32_MAX)));
        return 0.0;
    }
    // Two flags describe every supported order: firstMost says that the first byte is the most
    // significant, swapWords that the 16-bit words are exchanged afterwards.
    bool firstMost = false;
    bool swapWords = false;
    bool known = true;
    switch (byteOrder) {
    // The two old keywords are read the way the files written for this reader use them:
    // LITTLE_ENDIAN as MSB_FIRST, BIG_ENDIAN as MSB_LAST.
    case SerializeA2l::BO_BIG_ENDIAN:
    case SerializeA2l::BO_MSB_LAST: break;
    case SerializeA2l::BO_LITTLE_ENDIAN:
    case SerializeA2l::BO_MSB_FIRST: firstMost = true; break;
    case SerializeA2l::BO_MSB_FIRST_MSW_LAST: firstMost = swapWords = true; break;
    case SerializeA2l::BO_MSB_LAST_MSW_FIRST: swapWords = true; break;
    // An unknown order leaves v at 0, so the bytes don't contribute to the result at all.
    default: known = false; break;
    }
    std::uint64_t v = 0;
    if (known) {
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint64_t b = bytes[k];
            // The bytes 12 34 (hex) give 0x1234 with the most significant byte first and 0x3412
            // otherwise.
            v |= firstMost ? b << (8 * (n - 1 - k)) : b << (8 * k);
        }
        // Types of one or two bytes have a single word at most and skip the swap. For four bytes,
        // 0x11223344 becomes 0x33441122; the mask cuts off what the left shift moved above bit 31.
        if (swapWords && n == 4) {
            v = ((v << 16) | (v >> 16)) & 0xFFFFFFFFu;
        } else if (swapWords && n == 8) {
            // Reverses the order of all four words and keeps the bytes within each:
            // 0xAAAABBBBCCCCDDDD becomes 0xDDDDCCCCBBBBAAAA.
            v = (v << 48) | ((v & 0xFFFF0000u) << 16) | ((v >> 16) & 0xFFFF0000u) | (v >> 48);
        }
    }
    const bool isSigned = dataType == SerializeA2l::DT_SBYTE || dataType == SerializeA2l::DT_SWORD ||
                          dataType == SerializeA2l::DT_SLONG || dataType == SerializeA2l::DT_A_INT64;
    v = applyBitOperation(v, isSigned, mask);
    // Narrowing to the type's width drops bits that a left shift moved beyond it. The signed types
    // pass through the unsigned type of the same width, so the byte 0xFF reads as -1 for DT_SBYTE.
    switch (dataType) {
    case SerializeA2l::DT_UBYTE: return static_cast<std::uint8_t>(v);
    case SerializeA2l::DT_SBYTE: return static_cast<std::int8_t>(static_cast<std::uint8_t>(v));
    case SerializeA2l::DT_UWORD: return static_cast<std::uint16_t>(v);
    case SerializeA2l::DT_SWORD: return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
    case SerializeA2l::DT_ULONG: return static_cast<std::uint32_t>(v);
    case SerializeA2l::DT_SLONG: return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    // A double holds integers exactly only up to 2^53; larger 64-bit values are rounded here and
    // in the signed case.
    case SerializeA2l::DT_A_UINT64: return static_cast<double>(v);
    case SerializeA2l::DT_A_INT64: return static_cast<double>(static_cast<std::int64_t>(v));
    // Takes the bits as they are instead of converting the number, so 0x3F800000 reads as 1.0.
    case SerializeA2l::DT_FLOAT32: return std::bit_cast<float>(static_cast<std::uint32_t>(v));
    case SerializeA2l::DT_FLOAT64: return std::bit_cast<double>(v);
    default: return 0.0;
    }
}

// Gathers what a reading needs, conversion, byte order, data type and mask, then passes the raw
// value on to getPhyValueByCompuMethod. The first step that fails ends the call with its own code.
A2lResultCode A2lDatabase::calcSignalPhysicsValue(const A2lSignalNode* node, const std::uint8_t* bytes,
                                                  std::size_t length, double& out) const {
    static const char* const kOrigin = "A2lDatabase::calcSignalPhysicsValue";
    if (!node) return R::PARAM_IN;
    const std::string conversion = getNodeConversion(node);
    SerializeA2l::ByteOrder byteOrder = SerializeA2l::BO_UNKNOWN;
    A2lResultCode rc = getSignalByteOrder(node, byteOrder);
    // The lookup can succeed and still find no order, so BO_UNKNOWN is turned into FAIL. The data
    // type below is treated the same way.
    if (rc != R::OK || byteOrder == SerializeA2l::BO_UNKNOWN) {
        LogA2lError(kOrigin, __LINE__, "%s, get byte order failed! ", node->name.c_str());
        return rc != R::OK ? rc : R::FAIL;
    }
    SerializeA2l::DataType dataType = SerializeA2l::DT_UNKNOWN;
    rc = getSignalDataType(node, dataType);
    if (rc != R::OK || dataType == SerializeA2l::DT_UNKNOWN) {
        LogA2lError(kOrigin, __LINE__, "%s, data type unknown! ", node->name.c_str());
        return rc != R::OK ? rc : R::FAIL;
    }
    // A characteristic supplies just a mask, a measurement also its shifts. Axis points and
    // components are read with the mask input as constructed.
    A2lBitMaskInput mask;
    if (const A2lCharacteristic* c = node->characteristic()) {
        mask.bitMaskValid = c->bitMaskValid;
        mask.bitMask = c->bitMask;
    } else if (const A2lMeasurement* m = node->measurement()) {
        mask.bitMaskValid = m->bitMaskValid;
        mask.bitMask = m->bitMask;
        mask.bitOperation = m->bitOperation;
    }
    const double raw = getInternalValue(byteOrder, dataType, bytes, length, mask);
    return getPhyValueByCompuMethod(raw, conversion, node->module, out);
}

// Chooses the calculation by the type of the conversion method, turning the raw value x into the
// physical one. The reserved name NO_COMPU_METHOD passes x through without a lookup.
A2lResultCode A2lDatabase::getPhyValueByCompuMethod(double x, std::string_view conversion, std::string_view module,
                                                    double& out) const {
    // A string_view need not end in a zero, so the messages print the name with an explicit length
    // through %.*s.
    const int nameLen = static_cast<int>(conversion.size());
    const char* name = conversion.data();
    if (conversion == "NO_COMPU_METHOD") {
        out = x;
        return R::OK;
    }
    const A2lCompuMethod* method = findCompuMethod(conversion, module);
    if (!method || method->convType == SerializeA2l::CVT_UNKNOWN) {
        LogA2lError(kPhy, __LINE__, "%.*s conversion not found!", nameLen, name);
        return R::CONVERSION_ERR;
    }
    // Relies on the numeric order of the conversion types: those behind CVT_TAB_VERB are refused.
    // A type added to the enum has to be placed with this comparison in mind.
    if (method->convType > SerializeA2l::CVT_TAB_VERB) {
        LogA2lError(kPhy, __LINE__, "%.*s, convert type %d not support!", nameLen, name,
                    static_cast<int>(method->convType));
        return R::NOT_SUPPORT;
    }
    switch (method->convType) {
    case SerializeA2l::CVT_IDENTICAL:
    case SerializeA2l::CVT_TAB_VERB:  // the text comes from the verbal table
        out = x;
        return R::OK;
    case SerializeA2l::CVT_FORM:
        if (!method->formula.valid) {
            LogA2lError(kPhy, __LINE__, "%.*s, FORMULA not valid!", nameLen, name);
            return R::CONVERSION_ERR;
        }
        return calcFormulaValue(module, method->formula, out, x) ? R::OK : R::CONVERSION_ERR;
    case SerializeA2l::CVT_LINEAR:
        if (!method->coeffsLinearValid) {
            LogA2lError(kPhy, __LINE__, "%.*s, linear convert, but no COEFFS_LINEAR!", nameLen, name);
            return R::CONVERSION_ERR;
        }
        // Factor first, offset second: with 0.5 and -40, a raw 100 gives 10.
        out = method->coeffsLinear[0] * x + method->coeffsLinear[1];
        return R::OK;
    case SerializeA2l::CVT_RAT_FUNC: {
        if (!method->coeffsValid) {
            LogA2lError(kPhy, __LINE__, "%.*s, RAT_FUNC convert, but no COEFFS!", nameLen, name);
            return R::CONVERSION_ERR;
        }
        const auto& [a, b, c, dd, e, f] = method->coeffs;
        // The method describes raw from physical, x = (a*p^2 + b*p + c) / (d*p^2 + e*p + f), and
        // has to be solved for p here. Without the square terms that has one solution; with them
        // the call is refused.
        if (a != 0.0 || dd != 0.0) {
            // The numbers are printed in the C locale whatever the process locale says.
            LogA2lError(kPhy, __LINE__, "%.*s, RAT_FUNC convert, but a=%s d=%s, can not calculate!", nameLen, name,
                        plat::Format("%.3f", a).c_str(), plat::Format("%.3f", dd).c_str());
            return R::CONVERSION_ERR;
        }
        const double denominator = e * x - b;
        // Happens for every x if b and e are both 0, otherwise just at x = b / e.
        if (denominator == 0.0) {
            LogA2lError(kPhy, __LINE__, "%.*s, RAT_FUNC convert, denominator is 0, can not calculate!", nameLen, name);
            return R::CONVERSION_ERR;
        }
        // With b = 10, f = 1 and the rest 0, a raw 50 gives (0 - 50) / (0 - 10) = 5.
        out = (c - f * x) / denominator;  // the inverse of the rational function for a = d = 0
        return R::OK;
    }
    case SerializeA2l::CVT_TAB_INTP:
    case SerializeA2l::CVT_TAB_NOINTP: {
        const A2lCompuTab* table = findCompuTab(method->compuTabRef, {});
        if (!table) {
            LogA2lError(kPhy, __LINE__, "%.*s, can not found CompuTab %s!", nameLen, name, method->compuTabRef.c_str());
            return R::CONVERSION_ERR;
        }
        // A TAB_INTP table is interpolated between its entries: its points are written for a
        // straight line between them, and the nearest entry would step halfway.
        return lookupCompuTab(*table, x, out, method->convType == SerializeA2l::CVT_TAB_INTP) ? R::OK
                                                                                               : R::CONVERSION_ERR;
    }
    default: return R::CONVERSION_ERR;
    }
}

// Below the first and above the last entry the end value is held, with no extrapolation. An empty
// table or a NaN input is refused and out stays untouched.
bool A2lDatabase::lookupCompuTab(const A2lCompuTab& table, double x, double& out, bool interpolate) {
    if (table.values.empty() || std::isnan(x)) return false;
    auto byRaw = [](const A2lCompuTabValue& l, const A2lCompuTabValue& r) { return l.val1 < r.val1; };
    A2lList<A2lCompuTabValue> sorted;
    const A2lList<A2lCompuTabValue>* v = &table.values;
    // The search below needs ascending raw values. An unsorted table is sorted in a copy, as the
    // table itself is const, and v then points to that local copy. The stable sort keeps entries
    // with equal raw values in table order.
    if (!std::is_sorted(v->begin(), v->end(), byRaw)) {
        sorted = table.values;
        std::stable_sort(sorted.begin(), sorted.end(), byRaw);
        v = &sorted;
    }
    if (x <= v->front().val1) {
        out = v->front().val2;
        return true;
    }
    if (x >= v->back().val1) {
        out = v->back().val2;
        return true;
    }
    // The first entry above x; its predecessor lies at or below x.
    auto hi = std::upper_bound(v->begin(), v->end(), x, [](double value, const A2lCompuTabValue& e) {
        return value < e.val1;
    });
    // The two end checks above already leave x strictly between the first and last entry; this
    // keeps the step back to hi - 1 within the list if they are ever changed.
    if (hi == v->begin() || hi == v->end()) return false;
    const A2lCompuTabValue& lo = *(hi - 1);
    const double span = hi->val1 - lo.val1;
    if (interpolate) {
        // With entries (0, 0) and (10, 100), x = 4 gives 0 + 4 * 100 / 10 = 40. Without
        // interpolation the same x takes the nearer entry, 0.
        out = span > 0.0 ? lo.val2 + (x - lo.val1) * (hi->val2 - lo.val2) / span : lo.val2;
    } else {
        out = (x - lo.val1) <= (hi->val1 - x) ? lo.val2 : hi->val2;  // a tie goes to the lower entry
    }
    return true;
}

// Writes six decimals, so a formula sees 0.1234567 as 0.123457.
std::string A2lDatabase::formulaNumber(double value) { return plat::Format("%f", value); }

// The value is passed as text under both names, X and X1. The evaluation returns 0 for success,
// hence the comparison that turns it into a bool.
bool A2lDatabase::calcFormulaValue(std::string_view module, const A2lFormula& formula, double& out, double x) const {
    if (!formula.valid) return false;
    const std::string number = formulaNumber(x);
    const std::map<std::string, std::string> variables{{"X", number}, {"X1", number}};
    return evalFormulaWithSystemConstants(module, formula.fx, variables, out) == 0;
}

int A2lDatabase::evalFormulaWithSystemConstants(std::string_view module, const std::string& text,
                                                const std::map<std::string, std::string>& variables,
                                                double& out) const {
    // Static because constants is a reference that needs a living object when the module isn't
    // found. A formula without sysc is still evaluated in that case.
    static const A2lList<A2lSystemConstant> kNone;
    const A2lModule* m = findModule(module);
    const A2lList<A2lSystemConstant>& constants = m ? m->modPar.systemConstants : kNone;
    std::string work = text;
    // The constants go in before the variables, so a constant whose value contains X gets the
    // current value too: sysc(K) with K as X*2 becomes (X*2), and evalFormula then fills in X.
    if (!replaceFormulaBySystemConstant(constants, work)) return 1;
    return evalFormula(work, variables, out);
}

// Replaces each sysc(name) by the constant's value in brackets. All work is done on a copy, so
// text is unchanged when the call fails.
bool A2lDatabase::replaceFormulaBySystemConstant(std::span<const A2lSystemConstant> constants, std::string& text) {
    static const char* const kOrigin = "A2lDatabase::replaceFormulaBySystemConstant";
    std::map<std::string, std::string> values;
    // If a name is listed twice, the later entry wins.
    for (const A2lSystemConstant& c : constants) values[c.name] = c.value;
    std::string work = text;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = work.find("sysc", from);
        if (at == std::string::npos) break;
        std::size_t k = at + 4;
        while (k < work.size() && work[k] == ' ') ++k;
        if (k == work.size()) {
            LogA2lError(kOrigin, __LINE__, "%s, parse sysc() error!", text.c_str());
            return false;
        }
        if (work[k] != '(') {
            LogA2lError(kOrigin, __LINE__, "%s, parse sysc error!", text.c_str());
            return false;
        }
        // The name runs to the first closing bracket, so it can't contain brackets itself.
        const std::size_t close = work.find(')', k + 1);
        const std::string name(close == std::string::npos ? std::string_view()
                                                           : TrimSpaces(std::string_view(work).substr(k + 1, close - k - 1)));
        if (name.empty()) {  // also a call that is never closed
            LogA2lError(kOrigin, __LINE__, "%s, parse sysc() error!", text.c_str());
            return false;
        }
        auto it = values.find(name);
        if (it == values.end()) {
            LogA2lError(kOrigin, __LINE__, "%s, can not found %s in SYSTEM_CONSTANT!", text.c_str(), name.c_str());
            return false;
        }
        // A constant may use the others by name; each is substituted once per path.
        std::string replacement = "(";
        // The path starts with the constant's own name, so a value that mentions it directly is
        // caught as well.
        std::vector<std::string> path{name};
        if (!SubstituteInto(values, it->second, replacement, path)) {
            LogA2lError(kOrigin, __LINE__, "%s, SYSTEM_CONSTANT %s refers to itself!", text.c_str(), name.c_str());
            return false;
        }
        replacement += ')';
        // Covers everything from sysc to the closing bracket: in 2*sysc(K), at is 2 and close is
        // 8, so seven characters go. With K as 5 the text becomes 2*(5) and the search goes on at
        // 5.
        work.replace(at, close + 1 - at, replacement);
        from = at + replacement.size();  // the inserted value is not searched again
        if (work.size() > kMaxFormulaLength) {
            LogA2lError(kOrigin, __LINE__, "%s, formula too long!", text.c_str());
            return false;
        }
    }
    text = std::move(work);
    return true;
}

// The result is built in a separate string and moved over only on success, so a cycle or an
// overlong result leaves text as it was.
bool A2lDatabase::substituteVariables(const std::map<std::string, std::string>& variables, std::string& text) {
    std::string out;
    std::vector<std::string> path;
    if (!SubstituteInto(variables, text, out, path)) return false;
    text = std::move(out);
    return true;
}

// Returns 0 on success and 1 on failure, and writes out only on success. The caller's text stays
// unchanged, as the variables are put into a copy.
int A2lDatabase::evalFormula(const std::string& text, const std::map<std::string, std::string>& variables,
                             double& out) {
    static const char* const kOrigin = "A2lDatabase::evalFormula";
    std::string work = text;
    if (!substituteVariables(variables, work)) {
        LogA2lError(kOrigin, __LINE__, "Evaluate \"%s\" error, %s!", text.c_str(), "variable refers to itself");
        return 1;
    }
    std::string error;
    const std::complex<double> value = string_evaluate(work, error);
    // The evaluator reports failure through the error text and not through its value, so this must
    // be checked before value is used.
    if (!error.empty()) {
        LogA2lError(kOrigin, __LINE__, "Evaluate \"%s\" error, %s!", work.c_str(), error.c_str());
        return 1;
    }
    // The evaluator calculates with complex numbers; the imaginary part is dropped here without a
    // message.
    out = value.real();
    return 0;
}
