/*
 * Holds one value of a changing type: a tag says which member of the union counts, and for objects
 * a manage function goes with it. Every setter first calls Reset to release what was held, then
 * stores the new tag and content. Strings are owned copies, plain pointers are merely stored, and
 * objects are copied and released through their manage function. The getters convert where they
 * can and otherwise give a zero, null or empty result. Cmp is a strict comparison that also looks
 * at the tag, while Order sorts values of any kind.
 */
#include "bindery/base/Value.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "bindery/base/StrUtils.h"
#include "platform/NumText.h"

namespace base {
namespace {

// 2^63 is exact as a double, while the largest long long, 2^63 - 1, is not, so the range tests
// compare with this number.
constexpr double kTwo63 = 9223372036854775808.0;

// Truncates toward zero; out-of-range values saturate and NaN reads 0, where a
// plain cast would be undefined.
long long DoubleToI64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= kTwo63) return static_cast<long long>(~0ull >> 1);
    // -2^63 itself fits in a long long, hence the strict comparison here and the >= above.
    if (d < -kTwo63) return static_cast<long long>(1ull << 63);
    return static_cast<long long>(d);
}

unsigned long long DoubleToU64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 2.0 * kTwo63) return ~0ull;
    // The upper half of the range is shifted down by 2^63 for the cast and moved back up
    // afterwards. Negative numbers take the signed way below and wrap, so -1.0 becomes 2^64 - 1.
    if (d >= kTwo63) return static_cast<unsigned long long>(d - kTwo63) + (1ull << 63);
    return static_cast<unsigned long long>(DoubleToI64(d));
}

// Compares instead of subtracting, because the difference of two distant numbers could overflow.
int Sign(long long a, long long b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Cuts the text to fit and terminates it: "12345" in a buffer of 4 becomes "123". Without a buffer
// the result is null.
const char* WriteBounded(char* buffer, unsigned size, const std::string& text) {
    if (!buffer || size == 0) return nullptr;
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return buffer;
}

}  // namespace

const Value Value::null;

// The other constructors run this one first: their setters begin with Reset, which must find a
// valid tag and not release a random pointer.
Value::Value() : tag_(TYPE_EMPTY), manage_(nullptr) { u_.i = 0; }
Value::Value(long long v) : Value() { Int(v); }
Value::Value(int v) : Value() { Int(v); }
Value::Value(bool v) : Value() { Bool(v); }
Value::Value(double v) : Value() { F64(v); }
Value::Value(void* v) : Value() { Pointer(v); }
Value::Value(const char* text) : Value() { Str(text); }
Value::Value(const Value& other) : Value() { Copy(other); }
Value& Value::operator=(const Value& other) { return Copy(other); }
Value::~Value() { Reset(); }

Value& Value::Copy(const Value& other) {
    // Resetting first would free the very text that is to be copied.
    if (&other == this) return *this;
    Reset();
    switch (other.tag_) {
    case TYPE_INT:
    case TYPE_INT64:
        tag_ = other.tag_;
        u_.i = other.u_.i;
        break;
    case TYPE_DOUBLE:
        tag_ = TYPE_DOUBLE;
        u_.d = other.u_.d;
        break;
    case TYPE_STRING:
        Str(other.u_.s);
        break;
    case TYPE_POINTER:
        tag_ = TYPE_POINTER;
        u_.p = other.u_.p;
        break;
    case TYPE_OBJECT:
        tag_ = TYPE_OBJECT;
        manage_ = other.manage_;
        // Called with 1, the manage function returns the pointer that the copy is to hold. Without
        // such a function the copy is an object value with a null pointer, so two values do not
        // release the same object.
        u_.p = (manage_ && other.u_.p) ? manage_(other.u_.p, 1) : nullptr;
        break;
    default:
        tag_ = TYPE_EMPTY;
        u_.i = 0;
        break;
    }
    return *this;
}

// Releases the content but leaves the tag as it was, so a caller that goes on using the value has
// to set tag and content next. The pointers are nulled so that a second Reset releases nothing
// twice.
void Value::Reset() {
    if (tag_ == TYPE_STRING) {
        free(u_.s);
        u_.s = nullptr;
    } else if (tag_ == TYPE_OBJECT) {
        // 0 asks the manage function to give up the reference this value holds.
        if (manage_ && u_.p) manage_(u_.p, 0);
        u_.p = nullptr;
    }
}

Value& Value::Int(long long v) {
    Reset();
    tag_ = TYPE_INT;
    u_.i = v;
    return *this;
}
Value& Value::Bool(bool v) { return Int(v ? 1 : 0); }
Value& Value::I8(signed char v) { return Int(v); }
Value& Value::I16(short v) { return Int(v); }
Value& Value::I32(int v) { return Int(v); }
Value& Value::U8(unsigned char v) { return Int(v); }
Value& Value::U16(unsigned short v) { return Int(v); }
// Widened while still unsigned, so 4294967295 stays positive.
Value& Value::U32(unsigned int v) { return Int(static_cast<long long>(v)); }

Value& Value::Int64(long long v) {
    Reset();
    tag_ = TYPE_INT64;
    u_.i = v;
    return *this;
}
Value& Value::I64(long long v) { return Int64(v); }
// Numbers from 2^63 up are stored as negative ones with the same bits. U64() turns them back,
// while ToStr and Order see the signed number.
Value& Value::U64(unsigned long long v) { return Int64(static_cast<long long>(v)); }

Value& Value::F64(double v) {
    Reset();
    tag_ = TYPE_DOUBLE;
    u_.d = v;
    return *this;
}
Value& Value::Float(double v) { return F64(v); }
Value& Value::F32(float v) { return F64(v); }

Value& Value::Pointer(void* v) {
    Reset();
    tag_ = TYPE_POINTER;
    u_.p = v;
    return *this;
}

// The tag becomes TYPE_STRING even for a null text or a failed allocation; readers of u_.s must
// therefore expect null. The text must not be this value's own, since Reset frees that before the
// copy is made.
Value& Value::Str(const char* text, unsigned maxLength) {
    Reset();
    tag_ = TYPE_STRING;
    u_.s = nullptr;
    if (!text) return *this;
    size_t n = strnlen(text, maxLength);
    char* copy = static_cast<char*>(malloc(n + 1));
    if (!copy) return *this;  // a string without text
    memcpy(copy, text, n);
    copy[n] = '\0';
    u_.s = copy;
    return *this;
}

// Takes over the caller's reference: the manage function is not called here, but it will be called
// with 0 when the value is reset. A null f means that nothing is released.
Value& Value::Object(void* object, ManageFunc f) {
    Reset();
    tag_ = TYPE_OBJECT;
    manage_ = f;
    u_.p = object;
    return *this;
}

long long Value::I64() const {
    switch (tag_) {
    case TYPE_INT:
    case TYPE_INT64:
        return u_.i;
    case TYPE_DOUBLE:
        return DoubleToI64(u_.d);
    case TYPE_STRING:
        return u_.s ? _StringToInt64(u_.s, static_cast<unsigned>(strlen(u_.s)), 10) : 0;
    default:
        return 0;
    }
}
long long Value::Int64() const { return I64(); }

unsigned long long Value::U64() const {
    // Doubles have their own way because I64 would saturate at 2^63 - 1 and lose the upper half of
    // the unsigned range.
    if (tag_ == TYPE_DOUBLE) return DoubleToU64(u_.d);
    return static_cast<unsigned long long>(I64());
}

// The narrow getters keep the low bits and do not saturate: 300 read as I8 gives 44.
signed char Value::I8() const { return static_cast<signed char>(I64()); }
short Value::I16() const { return static_cast<short>(I64()); }
int Value::I32() const { return static_cast<int>(I64()); }
int Value::Int() const { return static_cast<int>(I64()); }
unsigned char Value::U8() const { return static_cast<unsigned char>(U64()); }
unsigned short Value::U16() const { return static_cast<unsigned short>(U64()); }
unsigned int Value::U32() const { return static_cast<unsigned int>(U64()); }

bool Value::Bool() const {
    switch (tag_) {
    case TYPE_INT:
    case TYPE_INT64:
    case TYPE_DOUBLE:
    case TYPE_STRING:
        // Numbers are truncated and strings parsed by I64 first, so 0.5 and "abc" are false and
        // "1" is true. Just the low 32 bits are tested.
        return static_cast<unsigned int>(static_cast<unsigned long long>(I64()) & 0xFFFFFFFFull) != 0;
    default:
        return false;
    }
}

double Value::F64() const {
    switch (tag_) {
    case TYPE_INT:
    case TYPE_INT64:
        return static_cast<double>(u_.i);
    case TYPE_DOUBLE:
        return u_.d;
    case TYPE_STRING:
        return u_.s ? plat::ParseDoublePrefix(std::string_view(u_.s)) : 0.0;
    default:
        return 0.0;
    }
}
double Value::Float() const { return F64(); }
float Value::F32() const { return static_cast<float>(F64()); }

// Null for a string without text, but an empty string for every other type.
const char* Value::Str() const {
    if (tag_ == TYPE_STRING) return u_.s;
    return "";
}

void* Value::Pointer() const { return tag_ == TYPE_POINTER ? u_.p : nullptr; }
void* Value::Object() const { return tag_ == TYPE_OBJECT ? u_.p : nullptr; }

// A string is returned from its own storage and not copied to the buffer, so the result lasts only
// as long as the value keeps it. Numbers are written to the buffer; empty values, pointers and
// objects give null.
const char* Value::ToStr(char* buffer, unsigned size) const {
    switch (tag_) {
    case TYPE_STRING:
        return u_.s ? u_.s : "";
    case TYPE_INT:
    case TYPE_INT64:
        return WriteBounded(buffer, size, plat::Format("%lld", u_.i));
    case TYPE_DOUBLE:
        return WriteBounded(buffer, size, plat::Format("%lf", u_.d));
    default:
        return nullptr;
    }
}

int Value::Cmp(const Value& other) const {
    if (&other == this) return 0;
    // Different tags give -1 in both directions, so this result cannot be used for sorting; Order
    // is meant for that. The same number stored by Int and by Int64 differs here but is equal for
    // Order.
    if (tag_ != other.tag_) return -1;
    switch (tag_) {
    case TYPE_INT:
        // Properties of this tag are at most 32 bits wide.
        return static_cast<int>(static_cast<unsigned int>(u_.i) - static_cast<unsigned int>(other.u_.i));
    case TYPE_INT64:
        return Sign(u_.i, other.u_.i);
    case TYPE_DOUBLE: {
        double diff = u_.d - other.u_.d;
        if (diff > 0) return 1;
        if (diff < 0) return -1;
        return 0;
    }
    case TYPE_STRING:
        if (u_.s && other.u_.s) return strcmp(u_.s, other.u_.s);
        // Reached when either text is missing, even if both are.
        return -1;
    case TYPE_POINTER:
        // std::less orders unrelated pointers consistently, which the plain < operator does not
        // guarantee.
        if (std::less<void*>()(u_.p, other.u_.p)) return -1;
        if (std::less<void*>()(other.u_.p, u_.p)) return 1;
        return 0;
    // Two separate empty values, or two object values, do not compare equal even with the same
    // content.
    default:
        return -1;
    }
}

// Each of these wraps the argument in a temporary value, so the tag must match as well: CmpInt
// gives 0 for a number stored by Int, but not for one stored by Int64.
int Value::CmpInt(long long v) const { return Cmp(Value(v)); }
int Value::CmpFloat(double v) const { return Cmp(Value(v)); }
int Value::CmpStr(const char* text) const { return Cmp(Value(text)); }

namespace {
// Both integer tags share a rank, so Order compares them by number.
int KindRank(int tag) {
    switch (tag) {
    case Value::TYPE_INT:
    case Value::TYPE_INT64:
        return 1;
    case Value::TYPE_DOUBLE:
        return 2;
    case Value::TYPE_STRING:
        return 3;
    case Value::TYPE_POINTER:
        return 4;
    case Value::TYPE_OBJECT:
        return 5;
    default:
        return 0;
    }
}
}  // namespace

std::string ParamsText(const std::map<std::string, Value>& params) {
    std::string out;
    char buffer[400];  // room for any "%lf" of a double
    for (const auto& [name, value] : params) {
        // The text may lie in the shared buffer, so it is appended before the next round
        // overwrites it. A value without text leaves "name= " in the output.
        const char* text = value.ToStr(buffer, sizeof(buffer));
        out += name;
        out += '=';
        if (text) out += text;
        out += ' ';
    }
    return out;
}

// Sorts by kind first and by content within a kind, so the integer 5 comes before the double 1.0.
// Swapping the two values flips the sign of the result, as sorting needs.
int Value::Order(const Value& other) const {
    int ka = KindRank(tag_), kb = KindRank(other.tag_);
    if (ka != kb) return ka < kb ? -1 : 1;
    switch (ka) {
    case 1:
        return Sign(u_.i, other.u_.i);
    case 2: {
        bool na = std::isnan(u_.d), nb = std::isnan(other.u_.d);
        // NaN compares false with everything, which would break the order. It is therefore put
        // before all numbers and equal to another NaN.
        if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
        return u_.d < other.u_.d ? -1 : (u_.d > other.u_.d ? 1 : 0);
    }
    case 3:
        // A string without text comes before any text, including the empty one.
        if (!u_.s || !other.u_.s) return (!u_.s == !other.u_.s) ? 0 : (!u_.s ? -1 : 1);
        {
            int c = strcmp(u_.s, other.u_.s);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
    case 4:
        if (std::less<void*>()(u_.p, other.u_.p)) return -1;
        if (std::less<void*>()(other.u_.p, u_.p)) return 1;
        return 0;
    // Empty values are equal to each other, and so are objects, whose content cannot be compared
    // here.
    default:
        return 0;
    }
}

}  // namespace base
