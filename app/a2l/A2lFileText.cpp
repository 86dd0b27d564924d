/*
 * Turns a file's bytes into the UTF-8 view that text() gives. read resets the object, takes the
 * form from the byte-order mark and sends the bytes down one of two paths: readBytes weighs a code
 * page and decodes where needed, readUnicode joins UTF-16 or UTF-32 units into code points. Both
 * end the text at its first NUL through endAtNul. The view points into the caller's bytes, block_
 * or copy_, so the caller's bytes must outlive it where made() is false, and another read ends the
 * earlier view.
 */
#include "app/a2l/A2lFileText.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/CodePage.h"
#include "platform/TextForm.h"
#include "platform/TextPages.h"

namespace {

// Both buffers in readBytes are sized by this factor, since DecodeAll writes without checking for
// room.
constexpr std::size_t kMostGrowth = plat::PageDecoder::kMostGrowth;

// The cast keeps a byte such as 0xFF at 255; a signed char would become a huge value when widened
// to char32_t.
unsigned char Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Decodes every run of `text` as `choice` reads it into `out` (room for kMostGrowth times the
// text); returns the length written. `letGo` is told now and then how far the text has been read;
// `otherRuns` gets where each run read in the choice's other page begins in what was written.
std::size_t DecodeAll(std::string_view text, const A2lPageChoice& choice, char* out, const A2lFileText::LetGo& letGo,
                      std::vector<std::size_t>& otherRuns) {
    constexpr std::size_t kLetGoStep = A2lPages::kMapFrom;
    const plat::PageDecoder decoder(choice);
    char* const start = out;
    std::size_t done = 0, a = 0, b = 0, toldAt = 0;
    while (plat::NextHighRun(text, done, a, b)) {
        std::memcpy(out, text.data() + done, a - done);
        out += a - done;
        bool inOther = false;
        // Kept before the decoder moves `out`: decoding can lengthen the text, so an offset into
        // `text` would not fit what was written.
        char* const runAt = out;
        done = decoder.run(text, a, b, out, &inOther);
        if (inOther) otherRuns.push_back(static_cast<std::size_t>(runAt - start));
        // Everything before `done` is copied or decoded by now; the step keeps this to one call
        // per kLetGoStep bytes or more.
        if (letGo && done - toldAt >= kLetGoStep) letGo(toldAt = done);
    }
    std::memcpy(out, text.data() + done, text.size() - done);
    out += text.size() - done;
    return static_cast<std::size_t>(out - start);
}

}  // namespace

// ---- the rule ---------------------------------------------------------------------------------

A2lPageChoice A2lFileText::Choose(std::string_view text) { return plat::ChoosePage(text, plat::kForeignFilePages, plat::Prior::Utf8WhenValid); }

std::string A2lFileText::ToUtf8(std::string_view text, A2lCodePage page) { return plat::PageTextToUtf8(text, page); }

std::string A2lFileText::ToUtf8(std::string_view text) { return plat::PageTextToUtf8(text, Choose(text)); }

std::string A2lFileText::FromUtf8(std::string_view text, A2lCodePage page, bool* lossless) {
    return plat::Utf8ToPageText(text, page, lossless);
}

// ---- the file ---------------------------------------------------------------------------------

A2lFileText::Form A2lFileText::FormOf(std::string_view bytes, std::size_t* markLength) {
    struct Mark {
        std::string_view bytes;
        Form form;
    };
    // UTF-32's little-endian mark begins as UTF-16's does, so it is looked for first.
    static constexpr Mark kMarks[] = {{std::string_view("\xFF\xFE\0\0", 4), Form::Utf32Le},
                                      {std::string_view("\0\0\xFE\xFF", 4), Form::Utf32Be},
                                      {"\xFF\xFE", Form::Utf16Le},
                                      {"\xFE\xFF", Form::Utf16Be},
                                      {plat::kUtf8ByteOrderMark, Form::Utf8Bom}};
    if (markLength) *markLength = 0;
    for (const Mark& m : kMarks) {
        // A file shorter than the mark yields a shorter piece, which compares unequal, so no
        // length test is needed.
        if (bytes.substr(0, m.bytes.size()) != m.bytes) continue;
        if (markLength) *markLength = m.bytes.size();
        return m.form;
    }
    return Form::Bytes;
}

const char* A2lFileText::FormName(Form form) {
    switch (form) {
    case Form::Bytes: return "";
    case Form::Utf8Bom: return "UTF-8";
    case Form::Utf16Le: return "UTF-16 (little-endian)";
    case Form::Utf16Be: return "UTF-16 (big-endian)";
    case Form::Utf32Le: return "UTF-32 (little-endian)";
    case Form::Utf32Be: return "UTF-32 (big-endian)";
    }
    return "";
}

bool A2lFileText::read(std::string_view bytes, const Known* known, const LetGo& letGo) {
    text_ = {};
    copy_.clear();
    block_ = A2lPageBlock();
    choice_ = A2lPageChoice{};
    otherRuns_.clear();
    made_ = false;
    badOffset_ = 0;
    nulLine_ = 0;
    bytesAfterNul_ = 0;
    std::size_t mark = 0;
    form_ = FormOf(bytes, &mark);
    if (form_ == Form::Bytes || form_ == Form::Utf8Bom) {
        Known shifted;
        // The caller counts from the file's start, readBytes from behind the mark: after a 3-byte
        // mark a NUL at 10 becomes 7. npos must stay npos, or it would pass for an offset.
        if (known) shifted = {known->nul == std::string_view::npos ? known->nul : known->nul - mark, known->high};
        LetGo bodyLetGo;
        if (letGo) bodyLetGo = [&letGo, mark](std::size_t offset) { letGo(offset + mark); };
        readBytes(bytes, mark, known ? &shifted : nullptr, bodyLetGo);
        return true;
    }
    return readUnicode(bytes, mark);
}

void A2lFileText::endAtNul(std::string_view body, std::size_t nul) {
    text_ = body.substr(0, nul);
    if (nul >= body.size()) return;
    // Padding of NUL bytes after the text cuts nothing off.
    const std::string_view rest = body.substr(nul);
    bytesAfterNul_ = rest.size() - static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\0'));
    if (bytesAfterNul_) nulLine_ = 1 + static_cast<std::int32_t>(std::count(text_.begin(), text_.end(), '\n'));
}

void A2lFileText::readBytes(std::string_view bytes, std::size_t mark, const Known* known, const LetGo& letGo) {
    const std::string_view body = bytes.substr(mark);
    std::size_t nul = known ? known->nul : body.find('\0');
    if (nul == std::string_view::npos) nul = body.size();
    endAtNul(body, nul);
    // Without a high byte no page matters: text_ stays a view of the caller's bytes and choice_
    // keeps its start value.
    if (known && !known->high) return;
    choice_ = plat::ChooseFilePage(bytes.substr(0, mark + text_.size()), plat::kForeignFilePages);
    // Bytes that are UTF-8 throughout need no decoding either, so the view stands and made_ stays
    // false.
    if (choice_.taken == A2lCodePage::Utf8 && !choice_.runsInOther) return;
    // Decoded into memory that is taken only as it is written, while the bytes behind are let
    // go: the file and its text are held at once only where the reading stands.
    if (block_.allocate(text_.size() * kMostGrowth + 1, true)) {
        const std::size_t size = DecodeAll(text_, choice_, block_.data(), letGo, otherRuns_);
        text_ = std::string_view(block_.data(), size);
    } else {
        // Without the block the text goes to a string of the largest possible size, cut to the
        // length written. The empty callback means the caller is never told to let bytes go here.
        copy_.assign(text_.size() * kMostGrowth, '\0');
        copy_.resize(DecodeAll(text_, choice_, copy_.data(), {}, otherRuns_));
        text_ = copy_;
    }
    made_ = true;
}

bool A2lFileText::readUnicode(std::string_view bytes, std::size_t mark) {
    const bool wide = form_ == Form::Utf32Le || form_ == Form::Utf32Be;
    const bool little = form_ == Form::Utf16Le || form_ == Form::Utf32Le;
    const std::size_t unit = wide ? 4 : 2;
    auto unitAt = [&](std::size_t i) {
        char32_t v = 0;
        for (std::size_t k = 0; k < unit; ++k) {
            // The most significant byte comes first in either order: 0x20AC is stored as 20 AC
            // big-endian and AC 20 little-endian. The caller makes sure a whole unit is left at
            // `i`.
            const char32_t byte = Byte(bytes, i + (little ? unit - 1 - k : k));
            v = (v << 8) | byte;
        }
        return v;
    };
    std::wstring out;
    out.reserve(bytes.size() / unit);
    std::size_t i = mark;
    for (; i + unit <= bytes.size(); i += unit) {
        char32_t c = unitAt(i);
        if (!wide && c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate needs a low one behind it; at the end of the file 0 stands in and
            // fails the test. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            const char32_t low = i + 2 * unit <= bytes.size() ? unitAt(i + unit) : 0;
            if (low < 0xDC00 || low > 0xDFFF) break;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += unit;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            break;
        }
        out.push_back(static_cast<wchar_t>(c));
    }
    if (i != bytes.size()) {
        // Reached by a unit that broke the loop and by a last unit cut short: a 5-byte UTF-16 file
        // stops at offset 4. For a broken pair this is the high surrogate's offset.
        badOffset_ = i;
        return false;
    }
    copy_ = plat::WideToUtf8(out);
    made_ = true;
    // copy_ must have its final content first, because text_ becomes a view into it; a find
    // without a hit gives npos, which keeps the whole text.
    endAtNul(copy_, copy_.find('\0'));
    return true;
}
