/*
 * Converts wide text, one code point per element, to UTF-16 and back, and compares and measures it
 * by UTF-16 units without building the converted string. No state is kept between calls, and a
 * lone surrogate passes through either conversion unchanged.
 */
#include "Utf16.h"

#include <cstdint>

namespace plat {

std::u16string ToUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        char32_t cp = static_cast<char32_t>(wc);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            // U+1F600 leaves 0xF600, whose top ten bits (0x3D) give D83D and low ten (0x200) give
            // DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else if (cp > 0x10FFFF) {
            out.push_back(u'\xFFFD');
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::wstring FromUtf16(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t u = text[i];
        // The length is tested before the next unit is read, so a high surrogate ending the text
        // is copied alone.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            out.push_back(static_cast<wchar_t>(cp));
            ++i;
        } else {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    return out;
}

namespace {
// Rank of a code point in UTF-16 unit order: the BMP below the surrogates, then
// every supplementary character (its high surrogate), then U+D800..U+FFFF.
inline std::uint32_t Rank(wchar_t wc) {
    std::uint32_t cp = static_cast<std::uint32_t>(wc);
    if (cp < 0xD800) return cp;
    // U+10FFFF ranks 0x10D7FF, just below the 0x10D800 that U+D800 gets, so the ranges never
    // overlap.
    if (cp >= 0x10000) return 0xD800 + (cp - 0x10000);
    return cp + 0x100000;
}
}  // namespace

int CompareUtf16(std::wstring_view a, std::wstring_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        // The first differing character decides; lengths count only when one text is a prefix of
        // the other.
        return Rank(a[i]) < Rank(b[i]) ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

size_t Utf16Length(std::wstring_view text) {
    size_t n = 0;
    for (wchar_t wc : text) n += static_cast<std::uint32_t>(wc) >= 0x10000 ? 2 : 1;
    return n;
}

}  // namespace plat
