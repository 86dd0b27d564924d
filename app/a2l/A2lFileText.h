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
// - Every run of bytes above 0x7F (the part of a word that is not ASCII) that is UTF-8 stays as it
//   is. The runs that are not are all decoded from one code page, chosen for the file from those
//   runs: the candidate under which the fewest of them read implausibly (a byte the page leaves
//   undefined, a control, box-drawing or private character, a sign wedged between two letters or
//   opening a word it does not open, three or more single-byte characters in a row, which
//   European words hardly hold and double-byte text always does; for a double-byte page a
//   character that needs an ASCII byte, as a lone European letter before an ASCII one looks to
//   it, or one character wedged inside a Latin word, as two European letters look). Then the one
//   under which most of them read as the signs units are written with (°C, µs, m²). Then, in this
//   order, the legacy page, Windows-1252, CP437 and CP850. A run is decoded whole: a double-byte
//   text may hold pairs that happen to be UTF-8, while a UTF-8 word with a stray byte is rare.
// The load's result names the texts so read and the code page (A2lReadNote::Kind::TextDecoded).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class A2lCodePage : std::uint8_t {
    Utf8,         // nothing was decoded: every text is UTF-8
    Legacy,       // the program's legacy code page (plat::GetLegacyCodePage, CP936 by default)
    Windows1252,  // Latin-1 as European Windows tools write it
    Cp437,        // DOS
    Cp850,        // DOS, Western European
};

// The name a user knows the page by, as "Windows-1252 (Latin-1)".
std::string A2lCodePageName(A2lCodePage page);

// The bytes [begin, end) of a text that were decoded from its file's code page.
struct A2lTextSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const A2lTextSpan&) const = default;
};

class A2lFileText {
public:
    enum class Form : std::uint8_t { Bytes, Utf8Bom, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

    // What a caller that read the bytes already knows of them.
    struct Known {
        std::size_t nul;  // the offset of the first NUL byte, or npos
        bool high;        // whether a byte above 0x7F stands before it
    };

    A2lFileText() = default;
    // text() may view into the object itself.
    A2lFileText(const A2lFileText&) = delete;
    A2lFileText& operator=(const A2lFileText&) = delete;

    // Reads the whole file's bytes. False when a byte-order mark promises a form the bytes do
    // not keep (form() and badOffset() say which and where); the text is then empty.
    bool read(std::string_view bytes, const Known* known = nullptr);

    std::string_view text() const { return text_; }
    Form form() const { return form_; }
    A2lCodePage codePage() const { return codePage_; }
    // The parts of text() decoded from codePage(), in order.
    const std::vector<A2lTextSpan>& decoded() const { return decoded_; }
    // Whether text() is a copy made here rather than a part of the bytes given.
    bool made() const { return made_; }
    // The byte of the file (counted from its start) where a UTF-16 or UTF-32 file stops being so.
    std::size_t badOffset() const { return badOffset_; }
    // The text ended at a NUL byte with other bytes after it: the NUL's line and how many bytes
    // after it are not NUL (0 when nothing was cut off).
    std::int32_t nulLine() const { return nulLine_; }
    std::size_t bytesAfterNul() const { return bytesAfterNul_; }

    // The code page the runs of `text` that are not UTF-8 read most plausibly in (Utf8 when all
    // its runs are UTF-8).
    static A2lCodePage Decide(std::string_view text);
    // `text` with each run that is not UTF-8 decoded from `page`; `spans` receives where those
    // runs stand in the result.
    static std::string ToUtf8(std::string_view text, A2lCodePage page, std::vector<A2lTextSpan>* spans = nullptr);
    // One text by itself: its runs that are not UTF-8 decoded from the page it reads best in.
    static std::string ToUtf8(std::string_view text);
    static bool IsUtf8(std::string_view text);
    // The form a byte-order mark at the start of `bytes` gives, and its length.
    static Form FormOf(std::string_view bytes, std::size_t* markLength = nullptr);
    static const char* FormName(Form form);

private:
    void readBytes(std::string_view body, const Known* known);
    bool readUnicode(std::string_view bytes, std::size_t mark);
    void endAtNul(std::string_view body, std::size_t nul);

    std::string_view text_;
    std::string copy_;
    Form form_ = Form::Bytes;
    A2lCodePage codePage_ = A2lCodePage::Utf8;
    std::vector<A2lTextSpan> decoded_;
    bool made_ = false;
    std::size_t badOffset_ = 0;
    std::int32_t nulLine_ = 0;
    std::size_t bytesAfterNul_ = 0;
};

// The first byte above 0x7F in [data, data + size), or null.
const char* A2lFindHighByte(const char* data, std::size_t size);
