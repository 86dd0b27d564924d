#include "PathText.h"

#include "CodePage.h"
#include "FileUtil.h"
#include "TextForm.h"
#include "TextPages.h"

#include <algorithm>

namespace plat {

namespace {

enum class NameChar { Other, Plain, Letter, Sign };

// What a character is to a name: names are written with letters of the
// alphabets and of East Asia, ASCII, and a few signs (of units, East Asian
// text, dashes and quotes); never with a blank of another kind, a box line or
// a control.
NameChar KindInName(wchar_t c) {
    static constexpr std::wstring_view kSigns = L"\u00B0\u00B2\u00B3\u00B5\u00B1\u00B7\u00BA\u00AA\u00B9\u00A7\u20AC\u2126\u2030";
    if (c < 0x80) {
        if (c < 0x20 || c == 0x7F) return NameChar::Other;
        return (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? NameChar::Letter : NameChar::Plain;
    }
    if ((c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x52F) ||
        (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
        (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF21 && c <= 0xFF3A) ||
        (c >= 0xFF41 && c <= 0xFF5A))
        return NameChar::Letter;
    if ((c >= 0x2010 && c <= 0x2027) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF5E) ||
        kSigns.find(c) != std::wstring_view::npos)
        return NameChar::Sign;
    return NameChar::Other;
}

// Signs that stand between the letters of a word: the middle dot, dashes, apostrophes.
bool JoinsLetters(wchar_t c) { return c == 0xB7 || (c >= 0x2010 && c <= 0x2015) || c == 0x2018 || c == 0x2019; }

// Whether a name read in a page reads as names do: every character one names
// are written with, no sign of its own wedged between letters or beside
// another, and nothing else a writer never writes (letters of two alphabets
// in one word, accents on nothing).
bool ReadsPlainly(const std::string& text) {
    static constexpr TextPage kUtf8[] = {TextPage::Utf8};
    if (!IsUtf8(text)) return false;
    const std::wstring wide = Utf8ToWide(text);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const NameChar kind = KindInName(wide[i]);
        if (kind == NameChar::Other) return false;
        if (kind != NameChar::Sign) continue;
        const NameChar before = i > 0 ? KindInName(wide[i - 1]) : NameChar::Plain;
        const NameChar after = i + 1 < wide.size() ? KindInName(wide[i + 1]) : NameChar::Plain;
        if ((before == NameChar::Sign && wide[i - 1] >= 0x80) ||
            (before == NameChar::Letter && after == NameChar::Letter && !JoinsLetters(wide[i])))
            return false;
    }
    return ChoosePage(text, kUtf8, Prior::Utf8WhenValid).settled;
}

// A byte as "%XX".
std::wstring ByteEscaped(unsigned byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    return {L'%', static_cast<wchar_t>(kHex[(byte >> 4) & 15]), static_cast<wchar_t>(kHex[byte & 15])};
}

// Each byte of the name that is no part of UTF-8 as "%XX".
std::wstring EscapedName(std::wstring_view name) {
    std::wstring out;
    for (const wchar_t c : name) out += IsKeptByte(c) ? ByteEscaped(static_cast<unsigned>(c - kKeptByteBase)) : std::wstring(1, c);
    return out;
}

std::wstring NameShown(std::wstring_view name) {
    const std::string bytes = PathToNative(std::wstring(name));
    // The page the weighing takes; where that reads no name, the first that
    // does (one Chinese character between two Latin letters is what a
    // Latin-1 word looks like to the weighing, "x啊y" is no word of Latin-1).
    std::string text = PageTextToUtf8(bytes, ChoosePage(bytes, kForeignFilePages, Prior::Utf8WhenValid));
    for (std::size_t k = 0; !ReadsPlainly(text); ++k) {
        if (k == std::size(kForeignFilePages)) return EscapedName(name);
        if (kForeignFilePages[k] != TextPage::Utf8) text = PageTextToUtf8(bytes, kForeignFilePages[k]);
    }
    return Utf8ToWide(text);
}

}  // namespace

std::wstring PathShown(std::wstring_view path) {
    if (std::none_of(path.begin(), path.end(), IsKeptByte)) return std::wstring(path);
    std::wstring out;
    out.reserve(path.size());
    // A name ends at a '/' and at a line's end: a box names a path on a line of its own.
    const auto ends = [](wchar_t c) { return c == L'/' || c == L'\n' || c == L'\r'; };
    for (std::size_t from = 0;;) {
        const std::size_t slash = static_cast<std::size_t>(std::find_if(path.begin() + from, path.end(), ends) - path.begin());
        const std::wstring_view name = path.substr(from, slash - from);
        if (std::any_of(name.begin(), name.end(), IsKeptByte)) out += NameShown(name);
        else out += name;
        if (slash == path.size()) return out;
        out += path[slash];
        from = slash + 1;
    }
}

std::wstring PathBytesText(std::wstring_view path) {
    if (std::none_of(path.begin(), path.end(), IsKeptByte)) return {};
    std::wstring out;
    for (const wchar_t c : path) {
        if (c == L'%' || IsKeptByte(c)) out += ByteEscaped(IsKeptByte(c) ? c - kKeptByteBase : c);
        else out.push_back(c);
    }
    return out;
}

std::wstring PathFromSettings(const std::wstring& text, std::wstring_view bytesText) {
    if (bytesText.empty()) return text;
    const auto hex = [](wchar_t c) {
        return c >= L'0' && c <= L'9' ? c - L'0' : c >= L'A' && c <= L'F' ? c - L'A' + 10 : -1;
    };
    std::string native;
    for (std::size_t i = 0; i < bytesText.size(); ++i) {
        if (bytesText[i] != L'%') {
            native += WideToUtf8(bytesText.substr(i, 1));
            continue;
        }
        if (i + 2 >= bytesText.size() || hex(bytesText[i + 1]) < 0 || hex(bytesText[i + 2]) < 0) return text;
        native.push_back(static_cast<char>(hex(bytesText[i + 1]) * 16 + hex(bytesText[i + 2])));
        i += 2;
    }
    std::wstring path = PathFromNative(native);
    return PathShown(path) == text ? path : text;
}

}  // namespace plat
