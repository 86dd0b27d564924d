/*
 * Turns configuration bytes into wide text and back through the platform's code-page functions,
 * and decides whether two written values are equal. Whole documents drop a leading byte-order mark
 * before decoding; single values skip that step. Comparison tries the bytes first, then both texts
 * as whole numbers.
 */
#include "app/config/ConfigText.h"

#include "platform/CodePage.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace {

// The one whole number the text writes, blanks around it aside, when it lies
// in the 32-bit range.
std::optional<std::int64_t> WholeNumber(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Blanks alone or a bare sign are no number.
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Lets 2147483648 through so that -2147483648 can be read; checking at each digit keeps
        // long texts from overflowing the 64-bit value.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    value = negative ? -value : value;
    // With the sign applied, an unsigned 2147483648 is turned down here.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return value;
}

}  // namespace

std::string_view WithoutByteOrderMark(std::string_view bytes) { return plat::WithoutUtf8Mark(bytes); }

std::wstring ConfigTextToWide(std::string_view bytes) {
    return plat::LegacyToWideKeepingBytes(WithoutByteOrderMark(bytes));
}

std::wstring AnsiToWideText(std::string_view bytes) { return plat::LegacyToWideKeepingBytes(bytes); }

std::string WideToAnsiText(const std::wstring& text) { return plat::WideToLegacy(text); }

bool SameWrittenValue(std::string_view written, std::string_view held) {
    if (written == held) return true;
    const std::optional<std::int64_t> a = WholeNumber(written), b = WholeNumber(held);
    // Both must parse, or two different non-numeric texts would match as empty results: "+5"
    // equals "05", "5.0" does not.
    return a && b && *a == *b;
}

std::wstring ShownConfigValue(std::string_view bytes, plat::TextReading reading) {
    return plat::ReadText(bytes, reading);
}

std::string TypedConfigValue(const std::wstring& text, plat::TextReading reading) {
    return plat::WriteText(text, reading);
}
