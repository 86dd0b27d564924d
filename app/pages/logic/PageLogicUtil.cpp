/*
 * Turns what a user typed into numbers, puts values into language strings and finds model rows.
 * The readers work character by character on string views: each skips leading blanks, takes digits
 * until the first other character and clamps instead of wrapping on overflow. ScanHex64 does the
 * hexadecimal work and ReadHex32 narrows its result. No function keeps state between calls, so
 * they may be used in any order.
 */
#include "app/pages/logic/PageLogicUtil.h"

#include "foundation/LangResource.h"

#include <cwctype>
#include <limits>

const DeviceModelRow* ModelRowOf(int type) {
    // The range test comes before the cast: a negative type would become a huge index.
    if (type < 0 || type >= kDeviceModelCount) return nullptr;
    const DeviceModelInfo* info = GetDeviceModelTable()[static_cast<size_t>(type)];
    return info ? &info->Row() : nullptr;
}

bool ScanHex64(std::wstring_view text, std::uint64_t* out) {
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    // The prefix is skipped only when a hex digit follows it. "0x1F" reads 31, while "0xG" starts
    // at the zero, stops at the x and succeeds with 0.
    if (i + 2 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X') &&
        std::iswxdigit(static_cast<wint_t>(text[i + 2])))
        i += 2;
    std::uint64_t value = 0;
    bool any = false, over = false;
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        unsigned digit;
        if (c >= L'0' && c <= L'9') digit = static_cast<unsigned>(c - L'0');
        else if (c >= L'a' && c <= L'f') digit = static_cast<unsigned>(c - L'a' + 10);
        else if (c >= L'A' && c <= L'F') digit = static_cast<unsigned>(c - L'A' + 10);
        else break;
        any = true;
        // Looks at the top four bits before the shift pushes them out. Sixteen digits fit; a
        // further digit sets the flag only if the value so far needs all 64 bits, so leading zeros
        // do no harm.
        if (value >> 60) over = true;
        value = value << 4 | digit;
    }
    if (!any) return false;
    *out = over ? std::numeric_limits<std::uint64_t>::max() : value;
    return true;
}

std::uint32_t ReadHex32(std::wstring_view text) {
    std::uint64_t value = 0;
    if (!ScanHex64(text, &value)) return 0;
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

std::wstring LangTextWith(UINT id, std::wstring_view spec, const std::wstring& value) {
    std::wstring text = LoadLangString(id);
    if (size_t at = text.find(spec); at != std::wstring::npos) text.replace(at, spec.size(), value);
    return text;
}

std::wstring LangTextFilled(UINT id, std::initializer_list<std::wstring> values) {
    std::wstring text = LoadLangString(id);
    size_t from = 0;
    for (const std::wstring& value : values) {
        size_t at = text.find(L'%', from);
        while (at != std::wstring::npos && at + 1 < text.size() && text[at + 1] != L'd' && text[at + 1] != L's')
            at = text.find(L'%', at + 1);
        // Values left over once the placeholders run out are dropped; placeholders left over stay
        // in the text.
        if (at == std::wstring::npos || at + 1 >= text.size()) break;
        text.replace(at, 2, value);
        // The search goes on behind the inserted value, so a "%d" inside a value is not filled:
        // "%s: %d" with "a%d" and "5" gives "a%d: 5".
        from = at + value.size();
    }
    return text;
}

std::uint32_t ReadUnsigned32Sat(std::wstring_view text) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    std::uint64_t magnitude = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[i] - L'0');
        // Leaving at the first excess keeps the 64-bit product from overflowing on long input. The
        // sign is not applied here, so "-4294967296" gives 4294967295 too.
        if (magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    }
    const auto value = static_cast<std::uint32_t>(magnitude);
    // Unsigned subtraction wraps by definition: "-1" gives 4294967295.
    return negative ? 0u - value : value;
}
