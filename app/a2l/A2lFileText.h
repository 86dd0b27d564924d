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
// - A file's bytes above 0x7F are read as the program reads every file it did not write alone
//   (plat::ChoosePage over plat::kForeignFilePages, platform/TextPages.h): UTF-8 or one code page
//   weighed over the whole file, UTF-8 where a file that reads best so holds a text of another
//   page. Where the choice is in doubt the result says which reading was taken and why
//   (A2lPageChoice); the load's result names the texts so read (A2lReadNote::Kind::TextDecoded,
//   TextInDoubt): those that hold a byte above 0x7F whose reading rests on the choice.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/a2l/A2lPages.h"
#include "platform/TextPages.h"

using A2lCodePage = plat::TextPage;
using A2lPageChoice = plat::PageChoice;

// The name a user knows the page by, as "Windows-1252 (Latin-1)".
inline std::string A2lCodePageName(A2lCodePage page) { return plat::TextPageName(page); }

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
    // Where in text() each run of a file read as UTF-8 that was not UTF-8 begins, in order
    // (A2lPageChoice::Why::NotUtf8: read in its `other` page).
    const std::vector<std::size_t>& otherRuns() const { return otherRuns_; }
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

    // The reading of `text`'s bytes above 0x7F (see above).
    static A2lPageChoice Choose(std::string_view text);
    static A2lCodePage Decide(std::string_view text) { return Choose(text).taken; }
    // `text` with every run of bytes above 0x7F decoded from `page` (unchanged for UTF-8).
    static std::string ToUtf8(std::string_view text, A2lCodePage page);
    // One text by itself, read by the same rule as a file.
    static std::string ToUtf8(std::string_view text);
    // The bytes `page` writes a UTF-8 text with (a character it lacks as '?', `lossless` false).
    static std::string FromUtf8(std::string_view text, A2lCodePage page, bool* lossless = nullptr);
    // The form a byte-order mark at the start of `bytes` gives, and its length.
    static Form FormOf(std::string_view bytes, std::size_t* markLength = nullptr);
    static const char* FormName(Form form);

private:
    // The bytes after a UTF-8 mark of `mark` bytes (0 without one).
    void readBytes(std::string_view bytes, std::size_t mark, const Known* known, const LetGo& letGo);
    bool readUnicode(std::string_view bytes, std::size_t mark);
    void endAtNul(std::string_view body, std::size_t nul);

    std::string_view text_;
    std::string copy_;    // a UTF-16 or UTF-32 file's text
    A2lPageBlock block_;  // a decoded text
    Form form_ = Form::Bytes;
    A2lPageChoice choice_;
    std::vector<std::size_t> otherRuns_;
    bool made_ = false;
    std::size_t badOffset_ = 0;
    std::int32_t nulLine_ = 0;
    std::size_t bytesAfterNul_ = 0;
};

// The first byte above 0x7F in [data, data + size), or null.
inline const char* A2lFindHighByte(const char* data, std::size_t size) { return plat::FindHighByte(data, size); }
