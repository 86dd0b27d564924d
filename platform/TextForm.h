#pragma once
// How the bytes of a text file read: one decision per document, the same for
// every reader of such files (configurations, settings, profile INI files).
// A UTF-8 byte-order mark is the mark, not text, and says the text is UTF-8;
// without one the legacy code page and UTF-8 are weighed over the whole text
// (plat::ChoosePage, TextPages.h) and the legacy page is kept unless UTF-8
// reads the text better. Either way every byte is kept: what a reading does
// not decode stays the byte it is (plat::IsKeptByte), so that the text is
// written again as it came, mark and all.
#include <string>
#include <string_view>

namespace plat {

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

enum class TextReading { Legacy, Utf8 };

// Why the reading of a text without a mark is in doubt.
enum class TextDoubt {
    None,
    ReadsBothWays,      // the other reading reads the text as plausibly
    NotUtf8Throughout,  // read as UTF-8, which reads it best, but some bytes are not UTF-8
};

struct TextForm {
    bool mark = false;  // the bytes began with a UTF-8 byte-order mark
    TextReading reading = TextReading::Legacy;
    TextDoubt doubt = TextDoubt::None;
    bool operator==(const TextForm& o) const { return mark == o.mark && reading == o.reading; }
};

// Whether the bytes are UTF-8 throughout: every sequence whole, shortest and
// of a character (no surrogate, nothing above U+10FFFF).
bool IsUtf8(std::string_view bytes);
// Whether a byte above 0x7F stands in the bytes.
bool HoldsHighByte(std::string_view bytes);

// The bytes without a leading UTF-8 byte-order mark.
std::string_view WithoutUtf8Mark(std::string_view bytes);
// The bytes of a text with the form's mark before them, where it has one.
std::string WithMark(const TextForm& form, std::string_view bytes);
// The form of a whole text: its mark, and UTF-8 when it has one or when UTF-8
// reads its bytes better than the legacy code page.
TextForm TextFormOf(std::string_view bytes);
// The form a file the program owns alone (its settings) is written in to hold
// `text` (the whole file's) as it is, so that it reads back as written: the
// legacy code page where the file has it and reads back in it; else UTF-8 with
// a mark (a file read as UTF-8, a character the page lacks, legacy bytes that
// would read as UTF-8).
TextForm FormToWrite(const TextForm& held, std::wstring_view text);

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
