#include "app/a2l/A2lFileText.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "platform/CodePage.h"

namespace {

// ---- single-byte pages ------------------------------------------------------------------

// The characters of bytes 0x80 to 0xFF of a single-byte page, 0 where it defines none; taken
// from iconv once.
using HighTable = std::array<char32_t, 128>;

HighTable MakeTable(const char* iconvName) {
    HighTable table{};
    iconv_t cd = iconv_open("UTF-32LE", iconvName);
    if (cd == reinterpret_cast<iconv_t>(-1)) return table;
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[8] = {};
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) && outLeft == 4)
            table[b - 0x80] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
    }
    iconv_close(cd);
    return table;
}

const HighTable* TableOf(A2lCodePage page) {
    static std::once_flag once;
    static HighTable w1252, cp437, cp850;
    std::call_once(once, [] {
        w1252 = MakeTable("CP1252");
        cp437 = MakeTable("CP437");
        cp850 = MakeTable("CP850");
    });
    switch (page) {
    case A2lCodePage::Windows1252: return &w1252;
    case A2lCodePage::Cp437: return &cp437;
    case A2lCodePage::Cp850: return &cp850;
    default: return nullptr;
    }
}

constexpr char32_t kReplacement = 0xFFFD;

// ---- UTF-8 --------------------------------------------------------------------------------

unsigned char Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// The length of the UTF-8 sequence at `i`, which lies within [i, end), or 0 when none does.
std::size_t SequenceAt(std::string_view s, std::size_t i, std::size_t end) {
    const unsigned char c = Byte(s, i);
    std::size_t n;
    char32_t cp;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
    else return 0;
    if (end - i < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char cc = Byte(s, i + k);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool RunIsUtf8(std::string_view s, std::size_t a, std::size_t b) {
    for (std::size_t i = a; i < b;) {
        const std::size_t n = SequenceAt(s, i, b);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// The next run [a, b) of bytes above 0x7F at or after `from` that is not UTF-8 as a whole.
bool NextForeignRun(std::string_view s, std::size_t from, std::size_t& a, std::size_t& b) {
    while (from < s.size()) {
        const char* high = A2lFindHighByte(s.data() + from, s.size() - from);
        if (!high) return false;
        a = static_cast<std::size_t>(high - s.data());
        b = a;
        while (b < s.size() && Byte(s, b) >= 0x80) ++b;
        if (!RunIsUtf8(s, a, b)) return true;
        from = b;
    }
    return false;
}

// ---- what reads plausibly -----------------------------------------------------------------

bool IsLetter(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 0xAA || c == 0xB5 || c == 0xBA ||
           (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x52F) ||
           (c >= 0x1E00 && c <= 0x1FFF) || (c >= 0x3040 && c <= 0x30FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
}

// Controls, box drawing and blocks, technical signs, private use and the replacement mark: no
// text of a description is written with them.
bool IsOdd(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2500 && c <= 0x25FF) ||
           (c >= 0xE000 && c <= 0xF8FF) || c == kReplacement;
}

// Signs that stand between letters in words: apostrophes, dashes, the middle dot, a soft hyphen.
bool JoinsWords(char32_t c) { return c == 0x2019 || c == 0x2018 || c == 0x2013 || c == 0x2014 || c == 0xB7 || c == 0xAD; }

bool IsUnitSign(char32_t c) {
    return c == 0xB0 || c == 0xB5 || c == 0xB2 || c == 0xB3 || c == 0xB1 || c == 0x3A9 || c == 0x2126 ||
           c == 0x2030 || c == 0x20AC;
}

// Signs that may open a word: quotes, brackets, inverted marks, and the signs of units.
bool OpensWords(char32_t c) {
    return IsUnitSign(c) || c == 0xAB || c == 0xBB || c == 0x2039 || c == 0x203A || (c >= 0x2018 && c <= 0x201F) ||
           c == 0xA1 || c == 0xBF || c == 0xA3 || c == 0xA5 || c == 0xA7 || c == 0xA9 || c == 0xAE;
}

struct Tally {
    std::size_t implausible = 0;  // runs
    std::size_t signs = 0;        // runs of one unit sign
};

// How the run [a, b) of `s` reads in a single-byte page.
void WeighSingle(std::string_view s, std::size_t a, std::size_t b, const HighTable& table, Tally& tally) {
    const std::size_t n = b - a;
    bool odd = n >= 3;
    char32_t before = a > 0 ? Byte(s, a - 1) : U' ';
    const char32_t after = b < s.size() ? Byte(s, b) : U' ';
    for (std::size_t i = a; i < b && !odd; ++i) {
        const char32_t c = table[Byte(s, i) - 0x80];
        const char32_t next = i + 1 < b ? table[Byte(s, i + 1) - 0x80] : after;
        const bool sign = !IsLetter(c);
        odd = c == 0 || IsOdd(c) || (sign && !JoinsWords(c) && IsLetter(before) && IsLetter(next)) ||
              (sign && !OpensWords(c) && !IsLetter(before) && IsLetter(next));
        before = c;
    }
    if (odd) ++tally.implausible;
    else if (n == 1 && IsUnitSign(table[Byte(s, a) - 0x80])) ++tally.signs;
}

// How it reads in the legacy page, by itself: a double-byte character cut off at the run's end
// (one that would need the ASCII byte after it) does not decode.
void WeighLegacy(std::string_view s, std::size_t a, std::size_t b, Tally& tally) {
    bool lossless = false;
    const std::wstring wide = plat::LegacyToWide(s.substr(a, b - a), &lossless);
    bool odd = !lossless;
    for (wchar_t c : wide) odd = odd || IsOdd(static_cast<char32_t>(c));
    // One character wedged inside a Latin word is two European letters read as one ("Größe").
    const bool wedged = a > 0 && b < s.size() && IsLetter(Byte(s, a - 1)) && IsLetter(Byte(s, b));
    if (odd || (wide.size() == 1 && wedged)) ++tally.implausible;
}

constexpr std::size_t kRunsWeighed = 4096;  // enough to tell a file's page, bounded for a large one

// Appends the run [a, b) decoded from `page`; returns where the bytes it took end (a double-byte
// page may take the ASCII byte after the run as the second byte of its last character).
std::size_t DecodeRun(std::string_view s, std::size_t a, std::size_t b, A2lCodePage page, std::string& out) {
    std::wstring wide;
    if (const HighTable* table = TableOf(page)) {
        for (std::size_t i = a; i < b; ++i) {
            const char32_t c = (*table)[Byte(s, i) - 0x80];
            wide.push_back(static_cast<wchar_t>(c ? c : kReplacement));
        }
    } else {
        bool lossless = false;
        wide = plat::LegacyToWide(s.substr(a, b - a), &lossless);
        if (!lossless && b < s.size() && Byte(s, b) >= 0x40 && Byte(s, b) <= 0x7E) {
            bool withNext = false;
            std::wstring longer = plat::LegacyToWide(s.substr(a, b + 1 - a), &withNext);
            if (withNext) {
                wide = std::move(longer);
                ++b;
            }
        }
    }
    out += plat::WideToUtf8(wide);
    return b;
}

}  // namespace

// ---- the rule ---------------------------------------------------------------------------------

const char* A2lFindHighByte(const char* data, std::size_t size) {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        if (word & 0x8080808080808080ull) break;
    }
    for (; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80) return data + i;
    return nullptr;
}

std::string A2lCodePageName(A2lCodePage page) {
    switch (page) {
    case A2lCodePage::Utf8: return "UTF-8";
    case A2lCodePage::Legacy: {
        const std::string name = plat::GetLegacyCodePage();
        return name == "CP936" ? "CP936 (GBK)" : name;
    }
    case A2lCodePage::Windows1252: return "Windows-1252 (Latin-1)";
    case A2lCodePage::Cp437: return "CP437 (DOS)";
    case A2lCodePage::Cp850: return "CP850 (DOS Latin-1)";
    }
    return {};
}

bool A2lFileText::IsUtf8(std::string_view text) {
    std::size_t a = 0, b = 0;
    return !NextForeignRun(text, 0, a, b);
}

A2lCodePage A2lFileText::Decide(std::string_view text) {
    static constexpr A2lCodePage kCandidates[] = {A2lCodePage::Legacy, A2lCodePage::Windows1252, A2lCodePage::Cp437,
                                                  A2lCodePage::Cp850};
    Tally tallies[std::size(kCandidates)];
    std::size_t runs = 0;
    std::size_t a = 0, b = 0;
    for (std::size_t from = 0; runs < kRunsWeighed && NextForeignRun(text, from, a, b); from = b, ++runs) {
        for (std::size_t k = 0; k < std::size(kCandidates); ++k) {
            if (const HighTable* table = TableOf(kCandidates[k])) WeighSingle(text, a, b, *table, tallies[k]);
            else WeighLegacy(text, a, b, tallies[k]);
        }
    }
    if (runs == 0) return A2lCodePage::Utf8;
    std::size_t best = 0;
    for (std::size_t k = 1; k < std::size(kCandidates); ++k) {
        const Tally& t = tallies[k];
        const Tally& o = tallies[best];
        if (t.implausible < o.implausible || (t.implausible == o.implausible && t.signs > o.signs)) best = k;
    }
    return kCandidates[best];
}

std::string A2lFileText::ToUtf8(std::string_view text, A2lCodePage page, std::vector<A2lTextSpan>* spans) {
    std::string out;
    if (page == A2lCodePage::Utf8) return std::string(text);
    out.reserve(text.size() + text.size() / 8);
    std::size_t done = 0, a = 0, b = 0;
    while (NextForeignRun(text, done, a, b)) {
        out.append(text.substr(done, a - done));
        const std::size_t begin = out.size();
        done = DecodeRun(text, a, b, page, out);
        if (spans) spans->push_back({begin, out.size()});
    }
    out.append(text.substr(done));
    return out;
}

std::string A2lFileText::ToUtf8(std::string_view text) { return ToUtf8(text, Decide(text)); }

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
                                      {"\xEF\xBB\xBF", Form::Utf8Bom}};
    if (markLength) *markLength = 0;
    for (const Mark& m : kMarks) {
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

bool A2lFileText::read(std::string_view bytes, const Known* known) {
    text_ = {};
    copy_.clear();
    codePage_ = A2lCodePage::Utf8;
    decoded_.clear();
    made_ = false;
    badOffset_ = 0;
    nulLine_ = 0;
    bytesAfterNul_ = 0;
    std::size_t mark = 0;
    form_ = FormOf(bytes, &mark);
    if (form_ == Form::Bytes || form_ == Form::Utf8Bom) {
        Known shifted;
        if (known) shifted = {known->nul == std::string_view::npos ? known->nul : known->nul - mark, known->high};
        readBytes(bytes.substr(mark), known ? &shifted : nullptr);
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

void A2lFileText::readBytes(std::string_view body, const Known* known) {
    std::size_t nul = known ? known->nul : body.find('\0');
    if (nul == std::string_view::npos) nul = body.size();
    endAtNul(body, nul);
    if (known && !known->high) return;
    codePage_ = Decide(text_);
    if (codePage_ == A2lCodePage::Utf8) return;
    copy_ = ToUtf8(text_, codePage_, &decoded_);
    text_ = copy_;
    made_ = true;
}

bool A2lFileText::readUnicode(std::string_view bytes, std::size_t mark) {
    const bool wide = form_ == Form::Utf32Le || form_ == Form::Utf32Be;
    const bool little = form_ == Form::Utf16Le || form_ == Form::Utf32Le;
    const std::size_t unit = wide ? 4 : 2;
    auto unitAt = [&](std::size_t i) {
        char32_t v = 0;
        for (std::size_t k = 0; k < unit; ++k) {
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
        badOffset_ = i;
        return false;
    }
    copy_ = plat::WideToUtf8(out);
    made_ = true;
    endAtNul(copy_, copy_.find('\0'));
    return true;
}
