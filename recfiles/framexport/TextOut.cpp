#include "recfiles/framexport/TextOut.h"

#include "recfiles/framexport/ExportFrame.h"

#include "platform/SystemTime.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace framexport {

void TextOut::PutCut(std::string_view text) {
    const std::size_t n = text.size() < Room() ? text.size() : Room();
    std::memcpy(cur_, text.data(), n);
    cur_ += n;
}

namespace {

// "00" .. "99": two digits at a time.
struct DigitPairs {
    char pair[100][2];
    constexpr DigitPairs() : pair() {
        for (int v = 0; v < 100; ++v) {
            pair[v][0] = static_cast<char>('0' + v / 10);
            pair[v][1] = static_cast<char>('0' + v % 10);
        }
    }
};
constexpr DigitPairs kDigitPairs;

// The decimal digits of value, ending just before `end`; returns their start.
char* DigitsBefore(char* end, std::uint64_t value) {
    while (value >= 100) {
        const unsigned two = static_cast<unsigned>(value % 100);
        value /= 100;
        end -= 2;
        end[0] = kDigitPairs.pair[two][0];
        end[1] = kDigitPairs.pair[two][1];
    }
    if (value >= 10) {
        end -= 2;
        end[0] = kDigitPairs.pair[value][0];
        end[1] = kDigitPairs.pair[value][1];
    } else {
        *--end = static_cast<char>('0' + value);
    }
    return end;
}

// Exactly `count` digits of value (zeros in front), ending before `end`.
[[gnu::always_inline]] inline char* FixedDigitsBefore(char* end, std::uint64_t value, int count) {
    for (; count >= 2; count -= 2) {
        const unsigned two = static_cast<unsigned>(value % 100);
        value /= 100;
        end -= 2;
        end[0] = kDigitPairs.pair[two][0];
        end[1] = kDigitPairs.pair[two][1];
    }
    if (count == 1) *--end = static_cast<char>('0' + value % 10);
    return end;
}

constexpr std::uint64_t kPow10[] = {1,      10,      100,      1000,      10000,
                                    100000, 1000000, 10000000, 100000000, 1000000000};

// Decimal digits of value: 1 to 20.
int DigitCount(std::uint64_t value) {
    int n = 1;
    for (; value >= 10000; value /= 10000) n += 4;
    if (value >= 1000) return n + 3;
    if (value >= 100) return n + 2;
    return value >= 10 ? n + 1 : n;
}

}  // namespace

void TextOut::Dec(std::uint64_t value) {
    if (Room() >= 20) {
        // In place: the digits are counted first and written from their end.
        cur_ += DigitCount(value);
        DigitsBefore(cur_, value);
        return;
    }
    char digits[24];
    char* end = digits + sizeof(digits);
    const char* start = DigitsBefore(end, value);
    Put(std::string_view(start, static_cast<std::size_t>(end - start)));
}

void TextOut::FixedUnits(std::uint64_t units, int decimals, int width) {
    decimals = decimals < 1 ? 1 : decimals > 9 ? 9 : decimals;
    if (units >= kExactUnits) {
        Fixed(static_cast<double>(units) / static_cast<double>(kPow10[decimals]), decimals, width);
        return;
    }
    // The places the text exports use, with a constant divisor: a multiply
    // instead of a division on every line.
    if (decimals == 6) return FixedUnitsOf<6>(units, width);
    if (decimals == 3) return FixedUnitsOf<3>(units, width);
    FixedUnitsIn(units, decimals, kPow10[decimals], width);
}

inline void TextOut::FixedUnitsIn(std::uint64_t units, int decimals, std::uint64_t scale, int width) {
    const std::uint64_t whole = units / scale;
    // The blank of the sign (with a width), the whole part, the point and the decimals.
    const int n = (width > 0 ? 1 : 0) + DigitCount(whole) + 1 + decimals;
    const int pad = width > n ? width - n : 0;
    if (Room() < static_cast<std::size_t>(pad + n)) {
        char text[32];
        char* end = text + sizeof(text);
        char* start = FixedDigitsBefore(end, units % scale, decimals);
        *--start = '.';
        start = DigitsBefore(start, whole);
        if (width > 0) *--start = ' ';
        for (int i = 0; i < pad; ++i) Char(' ');
        Put(std::string_view(start, static_cast<std::size_t>(end - start)));
        return;
    }
    std::memset(cur_, ' ', static_cast<std::size_t>(pad + (width > 0 ? 1 : 0)));
    cur_ += pad + n;
    char* start = FixedDigitsBefore(cur_, units % scale, decimals);
    *--start = '.';
    DigitsBefore(start, whole);
}

template <int Decimals>
void TextOut::FixedUnitsOf(std::uint64_t units, int width) {
    constexpr std::uint64_t kScale = kPow10[Decimals];
    FixedUnitsIn(units, Decimals, kScale, width);
}

void TextOut::SignedDec(std::int64_t value) {
    char digits[24];
    auto res = std::to_chars(digits, digits + sizeof(digits), value);
    Put(std::string_view(digits, static_cast<std::size_t>(res.ptr - digits)));
}

namespace {

struct HexPairs {
    char lower[256][2];
    char upper[256][2];
    constexpr HexPairs() : lower(), upper() {
        const char* l = "0123456789abcdef";
        const char* u = "0123456789ABCDEF";
        for (int v = 0; v < 256; ++v) {
            lower[v][0] = l[v >> 4];
            lower[v][1] = l[v & 0xF];
            upper[v][0] = u[v >> 4];
            upper[v][1] = u[v & 0xF];
        }
    }
};
constexpr HexPairs kHexPairs;

}  // namespace

void TextOut::Hex(std::uint64_t value, int minDigits, bool upper) {
    static const char kLower[] = "0123456789abcdef";
    static const char kUpper[] = "0123456789ABCDEF";
    const char* set = upper ? kUpper : kLower;
    int n = value == 0 ? 1 : (67 - std::countl_zero(value)) / 4;  // the value's nibbles
    if (n < minDigits) n = minDigits < 16 ? minDigits : 16;
    if (Room() >= static_cast<std::size_t>(n)) {
        // In place, from the last digits, two at a time.
        const auto& pairs = upper ? kHexPairs.upper : kHexPairs.lower;
        char* end = cur_ + n;
        int left = n;
        for (; left >= 2; left -= 2, value >>= 8) {
            end -= 2;
            std::memcpy(end, pairs[value & 0xFF], 2);
        }
        if (left != 0) *--end = set[value & 0xF];
        cur_ += n;
        return;
    }
    char digits[16];
    for (int i = n - 1; i >= 0; --i, value >>= 4) digits[i] = set[value & 0xF];
    Put(std::string_view(digits, static_cast<std::size_t>(n)));
}

void TextOut::HexByte(std::uint8_t value, bool upper) {
    const char* pair = upper ? kHexPairs.upper[value] : kHexPairs.lower[value];
    if (Room() >= 2) {
        cur_[0] = pair[0];
        cur_[1] = pair[1];
        cur_ += 2;
    } else {
        Char(pair[0]);
        Char(pair[1]);
    }
}

namespace {

#if defined(__x86_64__)
// Eight data bytes a step: their sixteen digits made side by side, then
// spread to three places a byte with the separators between. Returns the
// end of the 24 x `steps` bytes written.
[[gnu::target("ssse3")]] char* HexBytesBy8(char* p, const std::uint8_t* data, int steps, char separator, bool upper) {
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i letters = _mm_set1_epi8(static_cast<char>((upper ? 'A' : 'a') - '0' - 10));
    // Where each of the 24 places takes its digit from; -1 (a zero) where a separator goes.
    const __m128i front = _mm_setr_epi8(0, 1, -1, 2, 3, -1, 4, 5, -1, 6, 7, -1, 8, 9, -1, 10);
    const __m128i back = _mm_setr_epi8(11, -1, 12, 13, -1, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i sep = _mm_set1_epi8(separator);
    const __m128i frontSep = _mm_and_si128(sep, _mm_cmpeq_epi8(front, _mm_set1_epi8(-1)));
    const __m128i backSep = _mm_and_si128(sep, _mm_cmpeq_epi8(back, _mm_set1_epi8(-1)));
    for (int s = 0; s < steps; ++s, data += 8, p += 24) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data));
        const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
        const __m128i low = _mm_and_si128(bytes, nibble);
        __m128i digits = _mm_unpacklo_epi8(high, low);
        digits = _mm_add_epi8(_mm_add_epi8(digits, zero), _mm_and_si128(_mm_cmpgt_epi8(digits, nine), letters));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(_mm_shuffle_epi8(digits, front), frontSep));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm_or_si128(_mm_shuffle_epi8(digits, back), backSep));
    }
    return p;
}

// The build targets the baseline processor: the shuffle is taken only where it runs.
const bool kShuffles = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

// With one place to spare, each byte is one four-byte store: its digits,
// the separator and a place the next byte's digits overwrite.
char* HexBytesByWord(char* p, const std::uint8_t* data, int count, char separator, bool upper) {
    const auto& pairs = upper ? kHexPairs.upper : kHexPairs.lower;
    const std::uint32_t tail = static_cast<std::uint32_t>(static_cast<std::uint8_t>(separator)) << 16;
    for (int b = 0; b < count; ++b, p += 3) {
        std::uint16_t pair;
        std::memcpy(&pair, pairs[data[b]], 2);
        const std::uint32_t word = pair | tail;
        std::memcpy(p, &word, 4);
    }
    return p;
}

}  // namespace

void TextOut::HexBytes(const std::uint8_t* data, int count, char separator, bool upper) {
    if (count <= 0) return;
#if defined(__x86_64__)
    // Data bytes are most of a line: eight at a time where there is room for them all.
    if (count >= 8 && kShuffles && Room() >= static_cast<std::size_t>(count) * 3) {
        const int steps = count / 8;
        cur_ = HexBytesBy8(cur_, data, steps, separator, upper);
        data += steps * 8;
        count -= steps * 8;
        if (count == 0) return;
    }
#endif
    const auto& pairs = upper ? kHexPairs.upper : kHexPairs.lower;
    if constexpr (std::endian::native == std::endian::little) {
        if (Room() > static_cast<std::size_t>(count) * 3) {
            cur_ = HexBytesByWord(cur_, data, count, separator, upper);
            return;
        }
    }
    if (Room() < static_cast<std::size_t>(count) * 3) {
        for (int b = 0; b < count; ++b) {
            HexByte(data[b], upper);
            Char(separator);
        }
        return;
    }
    char* p = cur_;
    for (int b = 0; b < count; ++b, p += 3) {
        p[0] = pairs[data[b]][0];
        p[1] = pairs[data[b]][1];
        p[2] = separator;
    }
    cur_ = p;
}

void TextOut::Fixed(double value, int precision, int width) {
    char text[352];
    char* p = text;
    if (width > 0 && value >= 0) *p++ = ' ';  // the blank of the sign
    auto res = std::to_chars(p, text + sizeof(text), value, std::chars_format::fixed, precision);
    if (res.ec != std::errc()) return;
    std::size_t n = static_cast<std::size_t>(res.ptr - text);
    for (std::size_t i = n; static_cast<int>(i) < width; ++i) Char(' ');
    Put(std::string_view(text, n));
}

void TextOut::General(double value, int precision) {
    // Signal values are mostly whole or count in halves, quarters or eighths
    // (binary scale factors). Below 1e12 such a value has at most 15
    // significant digits, so it prints exactly, from integers.
    if (precision >= 15 && std::fabs(value) < 1e12) {
        const double eighths = std::fabs(value) * 8;  // exact: a power of two
        if (eighths == std::trunc(eighths)) {
            const auto m = static_cast<std::uint64_t>(eighths);
            if (std::signbit(value)) Char('-');
            Dec(m / 8);
            unsigned fraction = static_cast<unsigned>(m % 8) * 125;  // thousandths
            if (fraction != 0) {
                Char('.');
                for (unsigned unit = 100; fraction != 0; unit /= 10) {
                    Char(static_cast<char>('0' + fraction / unit));
                    fraction %= unit;
                }
            }
            return;
        }
    }
    char text[352];
    auto res = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, precision);
    if (res.ec != std::errc()) return;
    Put(std::string_view(text, static_cast<std::size_t>(res.ptr - text)));
}

void PutRelativeMillis(TextOut& out, std::uint64_t micros) {
    char text[32 + linetext::kLineSlack];
    out.Put(std::string_view(text, static_cast<std::size_t>(linetext::RelativeMillis(text, micros) - text)));
}

void PutAbsoluteTime(TextOut& out, std::uint64_t deviceMicros) {
    char text[32 + linetext::kLineSlack];
    out.Put(std::string_view(text, static_cast<std::size_t>(linetext::AbsoluteTime(text, deviceMicros) - text)));
}

namespace linetext {

char* Dec(char* p, std::uint64_t value) {
    p += DigitCount(value);
    DigitsBefore(p, value);
    return p;
}

char* BlankSignedWidth(char* p, std::int64_t value, int width) {
    const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    for (int n = 1 + DigitCount(magnitude); n < width; ++n) *p++ = ' ';
    *p++ = value < 0 ? '-' : ' ';  // the sign, or the blank in its place
    return Dec(p, magnitude);
}

char* SmallDec(char* p, unsigned value, char separator) {
    if (value >= 100) {
        p = Dec(p, value);
        *p++ = separator;
        return p;
    }
    const char* two = kDigitPairs.pair[value];
    if constexpr (std::endian::native == std::endian::little) {
        // Both digits and the separator in one store, the leading zero shifted out.
        const unsigned wide = value >= 10 ? 1 : 0;
        std::uint32_t word = static_cast<std::uint8_t>(two[0]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(two[1])) << 8 |
                             static_cast<std::uint32_t>(static_cast<std::uint8_t>(separator)) << 16;
        word >>= 8 * (1 - wide);
        std::memcpy(p, &word, 4);
        return p + 2 + wide;
    }
    if (value >= 10) *p++ = two[0];
    *p++ = two[1];
    *p++ = separator;
    return p;
}

char* HexUpper(char* p, std::uint32_t value, int minDigits) {
    int n = (35 - std::countl_zero(value)) / 4;  // the value's nibbles; none for zero
    if (n < minDigits) n = minDigits < 8 ? minDigits : 8;
    if constexpr (std::endian::native == std::endian::little) {
        // Each nibble spread to a byte of its own, the lowest first, made a
        // digit without a branch, then turned most significant first.
        std::uint64_t x = value;
        x = (x | x << 16) & 0x0000FFFF0000FFFFull;
        x = (x | x << 8) & 0x00FF00FF00FF00FFull;
        x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
        const std::uint64_t letters = ((x + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;
        x = __builtin_bswap64(x + 0x3030303030303030ull + letters * 7);
        x >>= 8 * (8 - n);  // the last n digits
        std::memcpy(p, &x, 8);
        return p + n;
    }
    static const char kUpper[] = "0123456789ABCDEF";
    for (int k = n - 1; k >= 0; --k) *p++ = kUpper[(value >> (4 * k)) & 0xF];
    return p;
}

char* HexBytes(char* p, const std::uint8_t* data, int count, char separator, bool upper) {
    if (count <= 0) return p;
#if defined(__x86_64__)
    if (kShuffles) {
        // Whole groups of eight: what the last group writes past the count
        // the next field writes over.
        HexBytesBy8(p, data, (count + 7) / 8, separator, upper);
        return p + 3 * count;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) return HexBytesByWord(p, data, count, separator, upper);
    const auto& pairs = upper ? kHexPairs.upper : kHexPairs.lower;
    for (int b = 0; b < count; ++b, p += 3) {
        p[0] = pairs[data[b]][0];
        p[1] = pairs[data[b]][1];
        p[2] = separator;
    }
    return p;
}

char* FrameType(char* p, std::uint16_t flags, char separator) {
    // By the extended, error and remote bits (0x10, 0x20, 0x40): an error frame is "Err" whatever else it is.
    static constexpr char kTypes[8][8] = {"Rxd", "RxdX", "Err", "Err", "Rxr", "RxrX", "Err", "Err"};
    static_assert(kFrmExtended == 0x10 && kFrmError == 0x20 && kFrmRemote == 0x40);
    const unsigned kind = (flags >> 4) & 7;
    const std::size_t n = kind == 1 || kind == 5 ? 4 : 3;
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t word;
        std::memcpy(&word, kTypes[kind], 8);
        word |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(separator)) << (8 * n);
        std::memcpy(p, &word, 8);
        return p + n + 1;
    }
    std::memcpy(p, kTypes[kind], n);
    p[n] = separator;
    return p + n + 1;
}

char* RelativeMillis(char* p, std::uint64_t micros) {
    // From integers, unless the hundredths sit halfway (there the rounding of
    // the double decides) or the time is too large for the double to be within
    // a thousandth of a millisecond.
    const std::uint64_t rest = micros % 100;
    if (rest == 50 || micros >= (1ull << 50)) {
        // At most 17 digits before the point: below 2^64 / 1000.
        return std::to_chars(p, p + 32, static_cast<double>(micros) / 1000.0, std::chars_format::fixed, 1).ptr;
    }
    const std::uint64_t tenths = micros / 100 + (rest > 50 ? 1 : 0);
    p = Dec(p, tenths / 10);
    p[0] = '.';
    p[1] = static_cast<char>('0' + tenths % 10);
    return p + 2;
}

}  // namespace linetext

namespace {

void Put2(TextOut& out, unsigned v) {
    out.Char(static_cast<char>('0' + v / 10 % 10));
    out.Char(static_cast<char>('0' + v % 10));
}

}  // namespace

char* linetext::AbsoluteTime(char* p, std::uint64_t deviceMicros) {
    // One local-time conversion per second of data: the date part is cached.
    thread_local std::int64_t cachedSecond = -1;
    thread_local char cached[20];
    const std::uint64_t t = deviceMicros - kUtc8Micros;  // unsigned, as the device time demands
    const std::uint64_t u = t / 100;
    const std::uint64_t s = u / 10000;
    const std::uint64_t ms = (u - s * 10000) / 10;
    if (static_cast<std::int64_t>(s) != cachedSecond) {
        SYSTEMTIME st;
        if (s > static_cast<std::uint64_t>(INT64_MAX) || !plat::SecondsToLocal(static_cast<std::int64_t>(s), &st))
            return p;
        TextOut date(cached, sizeof(cached));
        date.Dec(st.wYear);
        date.Char('-');
        Put2(date, st.wMonth);
        date.Char('-');
        Put2(date, st.wDay);
        date.Char('_');
        Put2(date, st.wHour);
        date.Char(':');
        Put2(date, st.wMinute);
        date.Char(':');
        Put2(date, st.wSecond);
        if (date.Size() != 19) return p;
        cachedSecond = static_cast<std::int64_t>(s);
    }
    std::memcpy(p, cached, 19);
    p[19] = '.';
    p[20] = static_cast<char>('0' + ms / 100);
    p[21] = static_cast<char>('0' + ms / 10 % 10);
    p[22] = static_cast<char>('0' + ms % 10);
    return p + 23;
}

}  // namespace framexport
