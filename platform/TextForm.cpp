/*
 * Settles how a whole document's bytes read and converts them both ways. DocumentToWide takes the
 * form from TextFormOf, drops the mark and decodes; handing that same form to WideToDocument
 * writes the text back in the same encoding. When the text has changed, FormToWrite picks a form
 * that will be recognised again on the next load. Bytes that do not decode travel through the wide
 * text as values offset from kKeptByteBase.
 */
#include "platform/TextForm.h"

#include "platform/CodePage.h"
#include "platform/TextPages.h"

namespace plat {
bool IsUtf8(std::string_view bytes) { return RunIsUtf8(bytes, 0, bytes.size()); }

bool HoldsHighByte(std::string_view bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) > 0x7F) return true;
    return false;
}

std::string_view WithoutUtf8Mark(std::string_view bytes) {
    if (bytes.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) bytes.remove_prefix(kUtf8ByteOrderMark.size());
    return bytes;
}

TextForm TextFormOf(std::string_view bytes) {
    TextForm form;
    const std::string_view text = WithoutUtf8Mark(bytes);
    form.mark = text.size() != bytes.size();
    if (form.mark) {
        form.reading = TextReading::Utf8;
        return form;
    }
    const PageChoice choice = ChoosePage(text, kOwnFilePages, Prior::Weighed);
    form.doubt = choice.why == PageChoice::Why::AlikeWell ? TextDoubt::ReadsBothWays
                 : choice.why == PageChoice::Why::NotUtf8 ? TextDoubt::NotUtf8Throughout
                                                           : TextDoubt::None;
    // With no high byte there are no runs, and plain ASCII stays Legacy.
    if (choice.runs > 0 && choice.taken == TextPage::Utf8) form.reading = TextReading::Utf8;
    return form;
}

TextForm FormToWrite(const TextForm& held, std::wstring_view text) {
    const TextForm marked{true, TextReading::Utf8};
    // A file read as UTF-8 keeps a mark from now on: without one, a later text whose bytes a page
    // reads plainly too ("/data/é" alone) would be weighed and read otherwise.
    if (held.reading == TextReading::Utf8) return marked;
    // Pure ASCII has the same bytes in both readings, so the costly trial below runs only when a
    // character above 0x7F was met.
    bool high = false;
    for (wchar_t c : text) {
        if (!CanWrite(c, TextReading::Legacy)) return marked;
        high = high || c > 0x7F;
    }
    // The legacy page only where the file reads back in it: GBK whose bytes read better as UTF-8
    // ("A毛1" is the bytes of "Aë1", a rarer character beside a common one) goes in UTF-8 with a mark.
    if (high && TextFormOf(WriteText(text, TextReading::Legacy)).reading != TextReading::Legacy) return marked;
    return held;
}

std::wstring Utf8ToWideKeepingBytes(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t cp = 0;
        // A failed sequence gives up one byte only, and the next is tried afresh: C3 41 becomes a
        // kept C3 followed by "A".
        if (const std::size_t n = Utf8SequenceAt(bytes, at, bytes.size(), cp)) {
            out.push_back(static_cast<wchar_t>(cp));
            at += n;
        } else {
            out.push_back(static_cast<wchar_t>(kKeptByteBase + static_cast<unsigned char>(bytes[at])));
            ++at;
        }
    }
    return out;
}

std::string WideToUtf8KeepingBytes(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    // Runs one step past the end to flush the last stretch. For "ab", a kept FF and "c", the stop
    // at 2 writes "ab" and FF, and the stop at 4 writes "c".
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !IsKeptByte(text[i])) continue;
        out += WideToUtf8(text.substr(from, i - from));
        if (i < text.size()) out.push_back(static_cast<char>(text[i] - kKeptByteBase));
        from = i + 1;
    }
    return out;
}

std::wstring ReadText(std::string_view bytes, TextReading reading) {
    return reading == TextReading::Utf8 ? Utf8ToWideKeepingBytes(bytes) : LegacyToWideKeepingBytes(bytes);
}

// In the legacy page a character it lacks is lost to a substitute without notice; ask CanWrite or
// FormToWrite beforehand.
std::string WriteText(std::wstring_view text, TextReading reading) {
    return reading == TextReading::Utf8 ? WideToUtf8KeepingBytes(text) : WideToLegacy(text);
}

bool CanWrite(wchar_t c, TextReading reading) {
    const auto cp = static_cast<char32_t>(c);
    // Asked before the range test because a kept byte stands for a raw byte, not for a code point.
    if (IsKeptByte(c)) return true;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (reading == TextReading::Utf8) return true;
    bool lossless = false;
    WideToLegacy(std::wstring_view(&c, 1), &lossless);
    return lossless;
}

std::wstring DocumentToWide(std::string_view bytes, TextForm* form) {
    const TextForm f = TextFormOf(bytes);
    if (form) *form = f;
    return ReadText(WithoutUtf8Mark(bytes), f.reading);
}

// Does not look for a mark already in the bytes, so pass them without one or it is doubled.
std::string WithMark(const TextForm& form, std::string_view bytes) {
    std::string out = form.mark ? std::string(kUtf8ByteOrderMark) : std::string();
    return out.append(bytes);
}

std::string WideToDocument(std::wstring_view text, const TextForm& form) {
    return WithMark(form, WriteText(text, form.reading));
}

}  // namespace plat
