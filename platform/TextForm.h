#pragma once
// How the bytes of a text file read: one decision per document, the same for
// every reader of such files (configurations, settings, profile INI files).
// A UTF-8 byte-order mark is the mark, not text, and says the text is UTF-8;
// without one the text is UTF-8 when its bytes above 0x7F are UTF-8 as a
// whole, and otherwise in the legacy code page. Either way every byte is kept:
// what a reading does not decode stays the byte it is (plat::IsKeptByte), so
// that the text is written again as it came, mark and all.
#include <string>
#include <string_view>

namespace plat {

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

enum class TextReading { Legacy, Utf8 };

struct TextForm {
    bool mark = false;  // the bytes began with a UTF-8 byte-order mark
    TextReading reading = TextReading::Legacy;
    bool operator==(const TextForm&) const = default;
};

// Whether the bytes are UTF-8 throughout: every sequence whole, shortest and
// of a character (no surrogate, nothing above U+10FFFF).
bool IsUtf8(std::string_view bytes);
// Whether a byte above 0x7F stands in the bytes.
bool HoldsHighByte(std::string_view bytes);

// The bytes without a leading UTF-8 byte-order mark.
std::string_view WithoutUtf8Mark(std::string_view bytes);
// The form of a whole text: its mark, and UTF-8 when it has one or when its
// bytes after it hold a byte above 0x7F and are UTF-8 as a whole.
TextForm TextFormOf(std::string_view bytes);

// UTF-8 to wide text that keeps every byte: a byte that begins no whole
// sequence is a kept byte. WideToUtf8KeepingBytes gives the bytes back.
std::wstring Utf8ToWideKeepingBytes(std::string_view bytes);
// Wide text to UTF-8, a kept byte written as the byte it is.
std::string WideToUtf8KeepingBytes(std::wstring_view text);

// A value's bytes as wide text in the reading, and back, every byte kept.
std::wstring ReadText(std::string_view bytes, TextReading reading);
std::string WriteText(std::wstring_view text, TextReading reading);
// Whether the reading writes the character as itself (a character the legacy
// code page lacks would be written as its substitute).
bool CanWrite(wchar_t c, TextReading reading);

// A whole document: its text without the mark, read as TextFormOf says, and
// its form; and the bytes of a text in a form, the mark first where it has one.
std::wstring DocumentToWide(std::string_view bytes, TextForm* form = nullptr);
std::string WideToDocument(std::wstring_view text, const TextForm& form);

}  // namespace plat
