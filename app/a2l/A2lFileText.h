#pragma once
// The text an A2L file holds, as the reader reads it. A file names no code page of its own:
// newer tools write UTF-8 (some with a byte-order mark, a few UTF-16), older ones their local
// code page: Latin-1 or a DOS page in Europe, the program's legacy page (CP936) here. The model
// keeps every text as UTF-8, which is what the screen shows and what the serialized model (whose
// strings must be UTF-8) carries to the device: one reading of each text for both.
//
// - A byte-order mark is read as the mark it is: UTF-8's is dropped; a file that begins with
//   UTF-16's or UTF-32's is read in that form, and refused, with the byte where it stops being
//   so, when its bytes do not keep the form.
// - The text ends at its first NUL byte.
// - A file has one encoding: it is UTF-8 as a whole, or all its bytes above 0x7F are in one code
//   page. In GBK a fifth of the common characters happen to form valid UTF-8 (状态 is the bytes
//   of "״̬"), so a file's being valid UTF-8 does not settle it: every reading the file allows
//   is weighed over its runs of such bytes (the non-ASCII part of a word), and the one under
//   which the fewest read garbled is taken. Garbled is what no writer writes: a byte the page
//   leaves undefined; a control, box-drawing or private character; letters of two alphabets in
//   one word (Hebrew beside Cyrillic, as GBK read as UTF-8 gives); a combining accent or an IPA
//   sign where no letter takes it; a sign wedged between letters, opening a word it does not
//   open or closing one it does not close (a closing quote with none opened before it); three
//   or more single-byte characters in a row, which European words hardly hold and double-byte
//   text always does; for the legacy page a character that needs an ASCII byte, one outside
//   its common block (GB2312's, for GBK) or one wedged inside a Latin word, as two European
//   letters look to it. Then the one with the fewer unusual readings (a Greek letter against a
//   Latin one, a rare Latin letter), then the one under which most read as the signs of units
//   where units stand (°C, µs, m²), then in this order: UTF-8, the legacy page, Windows-1252,
//   CP437, CP850.
// - Where the choice is in doubt the result says which reading was taken and why
//   (A2lPageChoice): another reading reads the file as plausibly; the file is valid UTF-8 but
//   was not read so; UTF-8 would read better but some bytes are not UTF-8. The load's result
//   names the texts so read (A2lReadNote::Kind::TextDecoded, TextInDoubt): those that hold a
//   byte above 0x7F, as every such byte of the text was read by the choice.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/a2l/A2lPages.h"

enum class A2lCodePage : std::uint8_t {
    Utf8,         // nothing was decoded: every text is UTF-8
    Legacy,       // the program's legacy code page (plat::GetLegacyCodePage, CP936 by default)
    Windows1252,  // Latin-1 as European Windows tools write it
    Cp437,        // DOS
    Cp850,        // DOS, Western European
};

// The name a user knows the page by, as "Windows-1252 (Latin-1)".
std::string A2lCodePageName(A2lCodePage page);

// The reading taken for a file's bytes above 0x7F, and why when it is in doubt.
struct A2lPageChoice {
    enum class Why : std::uint8_t {
        Sure,         // every other reading garbles more of the file
        AlikeWell,    // `other` reads the file as plausibly; `taken` came first
        Utf8Garbled,  // the file is valid UTF-8, but as UTF-8 `garbled` of its `runs` read garbled
        NotUtf8,      // as UTF-8 fewer would read garbled, but the bytes on `line` are not UTF-8
    };
    A2lCodePage taken = A2lCodePage::Utf8;
    A2lCodePage other = A2lCodePage::Utf8;  // the reading set against it (Why other than Sure)
    Why why = Why::Sure;
    std::size_t runs = 0;     // runs of bytes above 0x7F weighed
    std::size_t garbled = 0;  // Utf8Garbled: of them garbled as UTF-8
    std::int32_t line = 0;    // NotUtf8: the first line whose bytes are not UTF-8
    // Whether the texts whose reading rests on the choice are named: read in a code page, or
    // as UTF-8 in doubt.
    bool namesTexts() const { return taken != A2lCodePage::Utf8 || why != Why::Sure; }
    bool operator==(const A2lPageChoice&) const = default;
};

class A2lFileText {
public:
    enum class Form : std::uint8_t { Bytes, Utf8Bom, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

    // What a caller that read the bytes already knows of them.
    struct Known {
        std::size_t nul;  // the offset of the first NUL byte, or npos
        bool high;        // whether a byte above 0x7F stands before it
    };
    // Told, while the bytes are decoded, that those before an offset (of the bytes given to
    // read) will not be looked at again.
    using LetGo = std::function<void(std::size_t)>;

    A2lFileText() = default;
    // text() may view into the object itself.
    A2lFileText(const A2lFileText&) = delete;
    A2lFileText& operator=(const A2lFileText&) = delete;

    // Reads the whole file's bytes. False when a byte-order mark promises a form the bytes do
    // not keep (form() and badOffset() say which and where); the text is then empty.
    bool read(std::string_view bytes, const Known* known = nullptr, const LetGo& letGo = {});

    std::string_view text() const { return text_; }
    Form form() const { return form_; }
    A2lCodePage codePage() const { return choice_.taken; }
    const A2lPageChoice& choice() const { return choice_; }
    // Whether text() is a copy made here rather than a part of the bytes given.
    bool made() const { return made_; }
    // Hands back the memory of a decoded text below `offset` (see A2lPageBlock).
    void letGo(std::size_t offset) { block_.letGo(offset); }
    // The byte of the file (counted from its start) where a UTF-16 or UTF-32 file stops being so.
    std::size_t badOffset() const { return badOffset_; }
    // The text ended at a NUL byte with other bytes after it: the NUL's line and how many bytes
    // after it are not NUL (0 when nothing was cut off).
    std::int32_t nulLine() const { return nulLine_; }
    std::size_t bytesAfterNul() const { return bytesAfterNul_; }

    // The reading of `text`'s bytes above 0x7F: UTF-8 or one code page (see above).
    static A2lPageChoice Choose(std::string_view text);
    static A2lCodePage Decide(std::string_view text) { return Choose(text).taken; }
    // `text` with every run of bytes above 0x7F decoded from `page` (unchanged for Utf8).
    static std::string ToUtf8(std::string_view text, A2lCodePage page);
    // One text by itself, read by the same rule as a file.
    static std::string ToUtf8(std::string_view text);
    // The bytes `page` writes a UTF-8 text with (a character it lacks as '?', `lossless` false).
    static std::string FromUtf8(std::string_view text, A2lCodePage page, bool* lossless = nullptr);
    static bool IsUtf8(std::string_view text);
    // The form a byte-order mark at the start of `bytes` gives, and its length.
    static Form FormOf(std::string_view bytes, std::size_t* markLength = nullptr);
    static const char* FormName(Form form);

private:
    void readBytes(std::string_view body, const Known* known, const LetGo& letGo);
    bool readUnicode(std::string_view bytes, std::size_t mark);
    void endAtNul(std::string_view body, std::size_t nul);

    std::string_view text_;
    std::string copy_;    // a UTF-16 or UTF-32 file's text
    A2lPageBlock block_;  // a decoded text
    Form form_ = Form::Bytes;
    A2lPageChoice choice_;
    bool made_ = false;
    std::size_t badOffset_ = 0;
    std::int32_t nulLine_ = 0;
    std::size_t bytesAfterNul_ = 0;
};

// The first byte above 0x7F in [data, data + size), or null.
const char* A2lFindHighByte(const char* data, std::size_t size);
