#pragma once
// UTF-16 where code units matter: ordering, lengths and wire or file fields.
// Inside the program wide text is std::wstring (UTF-32 on Linux).
#include <string>
#include <string_view>

namespace plat {

std::u16string ToUtf16(std::wstring_view text);
std::wstring FromUtf16(std::u16string_view text);

// Ordinal comparison by UTF-16 code units as unsigned 16-bit numbers, a shorter
// text first when it is a prefix of the other (what a Windows ordinal compare of
// the same texts gives). Characters above U+FFFF sort as their surrogate pairs.
int CompareUtf16(std::wstring_view a, std::wstring_view b);

struct Utf16Less {
    using is_transparent = void;
    bool operator()(std::wstring_view a, std::wstring_view b) const { return CompareUtf16(a, b) < 0; }
};

// Number of UTF-16 code units the text takes.
size_t Utf16Length(std::wstring_view text);

}  // namespace plat
