#pragma once
// Fast, locale-free text building for the renderers: appends to a fixed area
// and never writes past it. Also the shared time texts of the text exports.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace framexport {

class TextOut {
public:
    TextOut(char* area, std::size_t capacity) : begin_(area), cur_(area), end_(area + capacity) {}

    // Inline: a literal's length is known where it is put, and its copy is a
    // few moves instead of a call.
    void Put(std::string_view text) {
        const std::size_t n = text.size();
        if (n > Room()) return PutCut(text);
        if (n <= 16) CopyShort(cur_, text.data(), n);
        else std::memcpy(cur_, text.data(), n);
        cur_ += n;
    }
    void Char(char c) {
        if (cur_ < end_) *cur_++ = c;
    }
    void Dec(std::uint64_t value);
    void SignedDec(std::int64_t value);
    // Hexadecimal with at least minDigits digits.
    void Hex(std::uint64_t value, int minDigits, bool upper);
    // Two hexadecimal digits, from a table: data bytes are most of a text line.
    void HexByte(std::uint8_t value, bool upper);
    // Each of `count` bytes as two hexadecimal digits followed by `separator`.
    void HexBytes(const std::uint8_t* data, int count, char separator, bool upper);
    // printf "%.Nf"; with width > 0 right-aligned in that many places, a
    // leading blank for the sign (the "% W.Nf" form).
    void Fixed(double value, int precision, int width = 0);
    // printf "%.Ng" (shortest of fixed and exponent form, N significant digits).
    void General(double value, int precision);
    // printf "%.Nf" of units / 10^N for N = `decimals` (1 to 9), width as in
    // Fixed: the digits come from the integer, which gives what printf gives
    // for the double while units stay below kExactUnits (larger ones go
    // through the double).
    void FixedUnits(std::uint64_t units, int decimals, int width = 0);

    // Below this, units / 10^N as a double lies closer to the decimal value
    // than half a unit of its last place, so the rounded print of the double
    // is the decimal value itself: the double holds the units exactly (below
    // 2^53), and the quotient's error, at most 2^-53 of it, stays below
    // 0.5 / 10^N while the units stay below 2^52 (about 4.5 x 10^15).
    static constexpr std::uint64_t kExactUnits = 1000000000000000ull;  // 10^15

    std::size_t Size() const { return static_cast<std::size_t>(cur_ - begin_); }
    std::size_t Room() const { return static_cast<std::size_t>(end_ - cur_); }
    char* Cursor() { return cur_; }
    void Rewind(std::size_t size) { cur_ = begin_ + size; }

private:
    void PutCut(std::string_view text);
    [[gnu::always_inline]] inline void FixedUnitsIn(std::uint64_t units, int decimals, std::uint64_t scale, int width);
    template <int Decimals>
    void FixedUnitsOf(std::uint64_t units, int width);
    // n (at most 16) bytes, in at most two overlapping moves.
    static void CopyShort(char* to, const char* from, std::size_t n) {
        if (n >= 8) {
            std::uint64_t head, tail;
            std::memcpy(&head, from, 8);
            std::memcpy(&tail, from + n - 8, 8);
            std::memcpy(to, &head, 8);
            std::memcpy(to + n - 8, &tail, 8);
        } else if (n >= 4) {
            std::uint32_t head, tail;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + n - 4, 4);
            std::memcpy(to, &head, 4);
            std::memcpy(to + n - 4, &tail, 4);
        } else {
            for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
        }
    }

    char* begin_;
    char* cur_;
    char* end_;
};

// Writers of a line's fields at a place known to have room for the whole
// line and kLineSlack bytes past it (which they may write over): a line is
// built with its place kept in a register, without a bound check per field.
namespace linetext {

// What a writer may write past the end of its text.
constexpr std::size_t kLineSlack = 32;

char* Dec(char* p, std::uint64_t value);
// printf "% Wd" (W = width, at most kLineSlack).
char* BlankSignedWidth(char* p, std::int64_t value, int width);
// A number below 100 followed by `separator`.
char* SmallDec(char* p, unsigned value, char separator);
// Upper-case hexadecimal of value with at least minDigits (1 to 8) digits.
char* HexUpper(char* p, std::uint32_t value, int minDigits);
// As TextOut::HexBytes; reads the 8-byte groups the count begins, so `data`
// holds count rounded up to 8 bytes (an ExportFrame's 64 do).
char* HexBytes(char* p, const std::uint8_t* data, int count, char separator, bool upper);
// "Rxd", "Rxr", "RxdX", "RxrX" or "Err" of ExportFrame flags, followed by `separator`.
char* FrameType(char* p, std::uint16_t flags, char separator);
// As PutRelativeMillis and PutAbsoluteTime below.
char* RelativeMillis(char* p, std::uint64_t micros);
char* AbsoluteTime(char* p, std::uint64_t deviceMicros);

}  // namespace linetext

// "%Y-%m-%d_%H:%M:%S.mmm" of the local time of a UTC+8 device time in
// microseconds (eight hours are taken off first). Nothing is written when the
// time has no calendar date.
void PutAbsoluteTime(TextOut& out, std::uint64_t deviceMicros);

// Milliseconds with one decimal ("%.1f" of micros / 1000).
void PutRelativeMillis(TextOut& out, std::uint64_t micros);

}  // namespace framexport
