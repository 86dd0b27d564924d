#include "platform/TextForm.h"

#include "platform/CodePage.h"

namespace plat {
namespace {

// The length of the whole UTF-8 sequence at `at` and its character, or 0.
std::size_t SequenceAt(std::string_view s, std::size_t at, char32_t* out) {
    const auto c = static_cast<unsigned char>(s[at]);
    if (c < 0x80) {
        *out = c;
        return 1;
    }
    std::size_t need = 0;
    char32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) need = 1, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) need = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) need = 3, cp = c & 0x07;
    else return 0;
    if (at + need >= s.size()) return 0;
    for (std::size_t k = 1; k <= need; ++k) {
        const auto cc = static_cast<unsigned char>(s[at + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *out = cp;
    return need + 1;
}

}  // namespace

bool IsUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t cp = 0;
        const std::size_t n = SequenceAt(bytes, at, &cp);
        if (n == 0) return false;
        at += n;
    }
    return true;
}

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
    if (form.mark || (HoldsHighByte(text) && IsUtf8(text))) form.reading = TextReading::Utf8;
    return form;
}

std::wstring Utf8ToWideKeepingBytes(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t cp = 0;
        if (const std::size_t n = SequenceAt(bytes, at, &cp)) {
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

std::string WriteText(std::wstring_view text, TextReading reading) {
    return reading == TextReading::Utf8 ? WideToUtf8KeepingBytes(text) : WideToLegacy(text);
}

bool CanWrite(wchar_t c, TextReading reading) {
    const auto cp = static_cast<char32_t>(c);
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

std::string WideToDocument(std::wstring_view text, const TextForm& form) {
    std::string out = form.mark ? std::string(kUtf8ByteOrderMark) : std::string();
    return out + WriteText(text, form.reading);
}

}  // namespace plat
