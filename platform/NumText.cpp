/*
 * Reads numbers from the front of a text and does printf-style formatting, with results that do
 * not depend on the process locale. Integers go through two digit loops, one clamping to a signed
 * range and one wrapping under a mask, and the public functions supply the limits or the mask.
 * Floating-point reading passes one shared C locale to strtod_l, while the formatters switch the
 * calling thread to that locale for the length of the call.
 */
#include "NumText.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <limits>
#include <locale.h>
#include <vector>

namespace plat {
namespace {

locale_t CLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// Runs the calling thread in the C locale for the scope's life.
class CLocaleScope {
public:
    // uselocale changes the calling thread alone, and the destructor puts the old locale back on
    // whichever return path is taken.
    CLocaleScope() : old_(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(old_); }
private:
    locale_t old_;
};

template <typename Ch>
inline bool IsSpace(Ch c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

template <typename Ch>
std::int64_t ParsePrefix(std::basic_string_view<Ch> s, std::int64_t lo, std::int64_t hi) {
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    // Accumulate as a negative number so that the lowest value fits.
    std::int64_t v = 0;
    bool clipped = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        int d = static_cast<int>(s[i] - '0');
        // Division truncates towards zero, so this is the exact limit. With v at
        // -922337203685477580, a digit 8 still fits and gives the lowest value, while a 9 is
        // clipped. The flag then decides the result, whatever later digits do to v.
        if (v < (std::numeric_limits<std::int64_t>::min() + d) / 10) { clipped = true; continue; }
        v = v * 10 - d;
    }
    if (clipped) return neg ? lo : hi;
    if (!neg) {
        // "9223372036854775808" arrives here as the lowest value, which has no positive
        // counterpart to negate to.
        if (v == std::numeric_limits<std::int64_t>::min()) return hi;
        v = -v;
    }
    // Clamps to the narrower type: "3000000000" read as an int gives 2147483647.
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

template <typename Ch>
bool ScanU(std::basic_string_view<Ch> s, std::uint64_t* out, std::uint64_t mask) {
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    std::uint64_t v = 0;
    bool over = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        std::uint64_t d = static_cast<std::uint64_t>(s[i] - '0');
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) over = true;
        v = v * 10 + d;
    }
    // v has wrapped by now, so it is replaced before the sign is applied: a minus before too many
    // digits ends as 1.
    if (over) v = std::numeric_limits<std::uint64_t>::max();
    // Two's complement negation; under the 32-bit mask "-1" becomes 4294967295.
    if (neg) v = ~v + 1;
    *out = v & mask;
    return true;
}

std::string Narrow(std::wstring_view s) {
    // Numbers are ASCII; anything else only ends the prefix.
    std::string out;
    out.reserve(s.size());
    // One char for each wide character. A NUL also becomes 0x7F, at which strtod_l stops.
    for (wchar_t c : s) out.push_back(c > 0 && c < 128 ? static_cast<char>(c) : '\x7f');
    return out;
}

}  // namespace

int ParseIntPrefix(std::wstring_view t) {
    return static_cast<int>(ParsePrefix(t, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
int ParseIntPrefix(std::string_view t) {
    return static_cast<int>(ParsePrefix(t, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
std::int64_t ParseInt64Prefix(std::wstring_view t) {
    return ParsePrefix(t, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}
std::int64_t ParseInt64Prefix(std::string_view t) {
    return ParsePrefix(t, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

bool ScanUnsigned(std::wstring_view t, std::uint32_t* out) {
    std::uint64_t v = 0;
    if (!ScanU(t, &v, 0xFFFFFFFFull)) return false;
    *out = static_cast<std::uint32_t>(v);
    return true;
}

bool ScanUnsigned64(std::wstring_view t, std::uint64_t* out) {
    return ScanU(t, out, ~0ull);
}

double ParseDoublePrefix(std::string_view t) {
    // strtod_l needs a terminated string, which a view does not promise.
    std::string s(t);
    return strtod_l(s.c_str(), nullptr, CLocale());
}

double ParseDoublePrefix(std::wstring_view t) { return ParseDoublePrefix(std::string_view(Narrow(t))); }

std::string FormatV(const char* fmt, va_list args) {
    CLocaleScope c;
    char small[256];
    va_list copy;
    // The first pass uses up its va_list, so it gets the copy and args stays fresh for the second.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof(small), fmt, copy);
    va_end(copy);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof(small)) return std::string(small, static_cast<size_t>(n));
    // A result of 300 characters needs 301 for the terminator, which the resize below drops again.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = FormatV(fmt, args);
    va_end(args);
    return s;
}

std::wstring WFormatV(const wchar_t* fmt, va_list args) {
    CLocaleScope c;
    std::vector<wchar_t> buf(256);
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        // Unlike vsnprintf, vswprintf does not report the length needed; a short buffer just gives
        // a negative result. So the buffer grows fourfold from 256 until the text fits or 67108864
        // characters also fail.
        int n = std::vswprintf(buf.data(), buf.size(), fmt, copy);
        va_end(copy);
        if (n >= 0) return std::wstring(buf.data(), static_cast<size_t>(n));
        if (buf.size() > (1u << 24)) return {};  // an encoding error, not a short buffer
        buf.resize(buf.size() * 4);
    }
}

std::wstring WFormat(const wchar_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::wstring s = WFormatV(fmt, args);
    va_end(args);
    return s;
}

}  // namespace plat
