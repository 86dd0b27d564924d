#include "platform/TextPages.h"

#include "platform/FileUtil.h"
#include "platform/TextForm.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/CodePage.h"

namespace plat {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kRingAbove = 0x2DA;  // ˚, written for the degree in "˚/s"

unsigned char Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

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

const HighTable* TableOf(TextPage page) {
    static std::once_flag once;
    static HighTable w1252, cp437, cp850;
    std::call_once(once, [] {
        w1252 = MakeTable("CP1252");
        cp437 = MakeTable("CP437");
        cp850 = MakeTable("CP850");
    });
    switch (page) {
    case TextPage::Windows1252: return &w1252;
    case TextPage::Cp437: return &cp437;
    case TextPage::Cp850: return &cp850;
    default: return nullptr;
    }
}

// ---- the legacy page ----------------------------------------------------------------------

// The legacy page's characters of one and two bytes, taken from iconv once per page: a table
// reads a large file's texts many times faster than a conversion per run. A page with longer
// characters (GB18030's four bytes) is read through iconv.
struct LegacyTable {
    std::string name;
    bool usable = false;
    // The page keeps its common characters in one block of two bytes from 0xA1 to 0xFE each
    // (GB2312's in GBK, KS X 1001's in UHC); a text hardly holds a character outside it.
    bool commonBlock = false;
    // GB2312's pages: its second level (rows 0xD8 to 0xF7) holds the rarer characters.
    bool gb = false;
    std::array<char32_t, 128> single{};  // a byte above 0x7F that is a character by itself
    std::array<bool, 128> lead{};
    std::vector<char32_t> pairs;  // [(lead - 0x80) * 256 + second byte], 0 where none

    char32_t pair(unsigned char first, unsigned char second) const { return pairs[(first - 0x80u) * 256u + second]; }
};

std::shared_ptr<const LegacyTable> MakeLegacyTable(const std::string& name) {
    auto table = std::make_shared<LegacyTable>();
    table->name = name;
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return table;
    // 0: one character from all of `n` bytes; otherwise iconv's errno (EINVAL: more bytes due).
    auto convert = [cd](const unsigned char* bytes, std::size_t n, char32_t& out) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = reinterpret_cast<char*>(const_cast<unsigned char*>(bytes));
        unsigned char buf[16] = {};
        char* outPtr = reinterpret_cast<char*>(buf);
        std::size_t inLeft = n, outLeft = sizeof buf;
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return errno;
        if (inLeft != 0 || outLeft != sizeof buf - 4) return EILSEQ;
        out = static_cast<char32_t>(buf[0] | buf[1] << 8 | buf[2] << 16 | buf[3] << 24);
        return 0;
    };
    table->pairs.assign(128 * 256, 0);
    bool usable = true;
    for (unsigned b = 0x80; b <= 0xFF && usable; ++b) {
        const unsigned char one[1] = {static_cast<unsigned char>(b)};
        char32_t c = 0;
        const int single = convert(one, 1, c);
        if (single == 0) table->single[b - 0x80] = c;
        if (single != EINVAL) continue;
        table->lead[b - 0x80] = true;
        for (unsigned t = 0x30; t <= 0xFF; ++t) {
            const unsigned char two[2] = {static_cast<unsigned char>(b), static_cast<unsigned char>(t)};
            const int pair = convert(two, 2, c);
            if (pair == 0) table->pairs[(b - 0x80) * 256 + t] = c;
            if (pair == EINVAL) usable = false;
        }
    }
    iconv_close(cd);
    table->usable = usable;
    std::string upper;
    for (char ch : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (const char* euc : {"CP936", "GBK", "GB2312", "EUC-CN", "CP949", "UHC", "EUC-KR"})
        table->commonBlock = table->commonBlock || upper == euc;
    for (const char* gb : {"CP936", "GBK", "GB2312", "EUC-CN", "GB18030"}) table->gb = table->gb || upper == gb;
    return table;
}

std::shared_ptr<const LegacyTable> CurrentLegacyTable() {
    static std::mutex mutex;
    static std::shared_ptr<const LegacyTable> table;
    const std::string name = plat::GetLegacyCodePage();
    std::lock_guard lock(mutex);
    if (!table || table->name != name) table = MakeLegacyTable(name);
    return table;
}

bool InCommonBlock(unsigned char first, unsigned char second) {
    return first >= 0xA1 && first <= 0xFE && second >= 0xA1 && second <= 0xFE;
}

// What reading a run in the legacy page met.
struct LegacyRead {
    std::size_t end = 0;    // where the bytes taken end
    bool lossless = true;   // every byte was part of a character
    bool common = true;     // every character lies in the page's common block
    bool rare = false;      // a character of GB2312's second level
};

// Reads the run [a, b) of `s` in the legacy page through its table, giving each character to
// `emit`. `takeAscii`: a last lead byte may take the ASCII byte after the run as its second,
// as a double-byte character may have one.
template <class Emit>
LegacyRead ReadLegacy(const LegacyTable& t, std::string_view s, std::size_t a, std::size_t b, bool takeAscii,
                      Emit&& emit) {
    LegacyRead r;
    std::size_t i = a;
    while (i < b) {
        const unsigned char c = Byte(s, i);
        if (const char32_t one = t.single[c - 0x80u]) {
            emit(one);
            r.common = false;
            ++i;
            continue;
        }
        if (t.lead[c - 0x80u]) {
            const bool inRun = i + 1 < b;
            const bool ascii = !inRun && takeAscii && b < s.size() && Byte(s, b) >= 0x40 && Byte(s, b) <= 0x7E;
            if (inRun || ascii) {
                const unsigned char second = Byte(s, i + 1);
                if (const char32_t two = t.pair(c, second)) {
                    emit(two);
                    r.common = r.common && InCommonBlock(c, second);
                    r.rare = r.rare || (t.gb && c >= 0xD8 && c <= 0xF7);
                    i += 2;
                    continue;
                }
            }
        }
        emit(kReplacement);
        r.lossless = false;
        r.common = false;
        ++i;
    }
    r.end = i;
    return r;
}

// ---- what reads plausibly -----------------------------------------------------------------

bool IsLetter(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 0xAA || c == 0xB5 || c == 0xBA ||
           (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x52F) ||
           (c >= 0x531 && c <= 0x556) || (c >= 0x561 && c <= 0x587) || (c >= 0x5D0 && c <= 0x5EA) ||
           (c >= 0x5EF && c <= 0x5F2) || (c >= 0x620 && c <= 0x64A) || (c >= 0x1E00 && c <= 0x1FFF) ||
           (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF21 && c <= 0xFF3A) ||
           (c >= 0xFF41 && c <= 0xFF5A);
}

enum class Script : std::uint8_t { None, Latin, Greek, Cyrillic, Armenian, Hebrew, Arabic, Cjk };

// Letters of alphabets and blocks no description of this trade is written in, where GBK's
// characters fall when their two bytes are read as UTF-8 (惟 Ω and 茅 é aside): Latin letters of
// Africa and phonetics, Greek signs and Coptic, Cyrillic beyond Russian's, Armenian, Hebrew,
// Arabic, Syriac, Thaana, NKo. A word of them holds two side by side; one alone is GBK.
bool IsRareLetter(char32_t c) {
    return (c >= 0x180 && c <= 0x24F) || (c >= 0x370 && c <= 0x385) || c == 0x3A2 || (c >= 0x3D0 && c <= 0x3FF) ||
           (c >= 0x460 && c <= 0x7FF);
}

// The alphabet of a letter; None for a sign, and for the letters units are written with.
Script ScriptOf(char32_t c) {
    if (!IsLetter(c) || c == 0xB5 || c == 0x3A9) return Script::None;
    if (c < 0x370 || (c >= 0x1E00 && c <= 0x1EFF)) return Script::Latin;
    if (c < 0x400 || (c >= 0x1F00 && c <= 0x1FFF)) return Script::Greek;
    if (c < 0x530) return Script::Cyrillic;
    if (c < 0x590) return Script::Armenian;
    if (c < 0x600) return Script::Hebrew;
    if (c < 0x700) return Script::Arabic;
    return Script::Cjk;
}

bool IsCombining(char32_t c) {
    return (c >= 0x300 && c <= 0x36F) || (c >= 0x483 && c <= 0x489) || (c >= 0x591 && c <= 0x5BD) || c == 0x5BF ||
           c == 0x5C1 || c == 0x5C2 || c == 0x5C4 || c == 0x5C5 || c == 0x5C7 || (c >= 0x610 && c <= 0x61A) ||
           (c >= 0x64B && c <= 0x65F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF);
}

// Controls, box drawing and blocks, technical signs, private use and the replacement mark: no
// text of a description is written with them.
bool IsOdd(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2500 && c <= 0x259F) ||
           (c >= 0xE000 && c <= 0xF8FF);
}

// IPA and spacing modifiers: a European or Cyrillic text has none (the legacy page keeps a few
// among its pinyin signs, and is not weighed by them).
bool IsPhonetic(char32_t c) { return c >= 0x250 && c <= 0x2FF && c != kRingAbove; }

// Signs East Asian text stands beside its characters: they take no part in word shapes.
bool IsEastAsianSign(char32_t c) {
    return (c >= 0x2100 && c <= 0x21FF) || (c >= 0x2460 && c <= 0x24FF) || (c >= 0x25A0 && c <= 0x27BF) ||
           (c >= 0x3000 && c <= 0x303F) || (c >= 0x3200 && c <= 0x33FF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// Signs that stand between letters in words: apostrophes, dashes, the middle dot, a soft hyphen.
bool JoinsWords(char32_t c) { return c == 0x2019 || c == 0x2018 || c == 0x2013 || c == 0x2014 || c == 0xB7 || c == 0xAD; }

bool IsUnitSign(char32_t c) {
    return c == 0xB0 || c == kRingAbove || c == 0xB5 || c == 0xB2 || c == 0xB3 || c == 0xB1 || c == 0x3A9 || c == 0x2126 ||
           c == 0x2030 || c == 0x20AC;
}

bool IsQuoteMark(char32_t c) {
    return c == 0xAB || c == 0xBB || c == 0x2039 || c == 0x203A || (c >= 0x201A && c <= 0x201E);
}

// Signs that may open a word: quotes, brackets, inverted marks, and the signs of units (not
// those of money, which stand before numbers: "¥l" is CP850's "Øl" read as CP437).
bool OpensWords(char32_t c) {
    return (IsUnitSign(c) && c != 0x20AC) || IsQuoteMark(c) || c == 0x2018 || c == 0xA1 || c == 0xBF || c == 0xA7 ||
           c == 0xA9 || c == 0xAE;
}

// Signs that may close a word: quotes (one opened before), an ellipsis, superscripts, the
// degree, trade and registered marks.
bool ClosesWords(char32_t c) {
    return JoinsWords(c) || IsQuoteMark(c) || c == 0x2026 || c == 0xB2 || c == 0xB3 || c == 0xB9 || c == 0xB0 ||
           c == kRingAbove ||
           c == 0x2122 || c == 0xAE || c == 0xA9 || c == 0x2030 || c == 0xAA || c == 0xBA;
}

// A sign that stands where a unit's sign stands: °C, 90°, µs, m², kΩ, ±5.
bool IsUnitWhereUnitsStand(char32_t c, char32_t before, char32_t after) {
    // A sign alone is no unit's: only beside the number or the letter it qualifies.
    const auto digit = [](char32_t x) { return x >= '0' && x <= '9'; };
    switch (c) {
    case 0xB0: case kRingAbove: return !IsLetter(before) && (digit(before) || IsLetter(after) || after == '/');
    case 0xB1: return !IsLetter(before) && digit(after);
    case 0x20AC: return !IsLetter(before) && (digit(before) || digit(after));
    case 0xB5: return !IsLetter(before) && IsLetter(after);
    case 0xB2: case 0xB3: return IsLetter(before) && !IsLetter(after);
    case 0x3A9: case 0x2126: case 0x2030: return !IsLetter(after) && (IsLetter(before) || digit(before));
    default: return false;
    }
}

// ---- what UTF-8 text proves --------------------------------------------------------------
//
// Bytes that are UTF-8 throughout are UTF-8 unless the file proves otherwise. Likeness is no
// proof: Russian glues Cyrillic to Latin symbols (Uбат), Greek and Kazakh letters and box lines
// stand alone, capitals stand without a plain letter. What no writer writes is: a code point
// Unicode leaves unassigned or a C1 control; a combining mark with no letter it can sit on (at the
// start of a text, after a sign, a Hebrew point on a Latin letter); letters of two alphabets in one
// word other than those Latin, Greek and Cyrillic mix in. GBK's common characters read as UTF-8
// give just that (状态 is "״̬", a combining mark on a Hebrew sign), and so does Windows-1252 text
// (Â then a sign is a C1 control).

// The code points below U+0800 Unicode leaves unassigned.
bool IsUnassignedBelow800(char32_t c) {
    static constexpr std::pair<char32_t, char32_t> kUnassigned[] = {
        {0x0378, 0x0379}, {0x0380, 0x0383}, {0x038B, 0x038B}, {0x038D, 0x038D}, {0x03A2, 0x03A2}, {0x0530, 0x0530},
        {0x0557, 0x0558}, {0x058B, 0x058C}, {0x0590, 0x0590}, {0x05C8, 0x05CF}, {0x05EB, 0x05EE}, {0x05F5, 0x05FF},
        {0x070E, 0x070E}, {0x074B, 0x074C}, {0x07B2, 0x07BF}, {0x07FB, 0x07FC}};
    for (const auto& [first, last] : kUnassigned)
        if (c >= first && c <= last) return true;
    return false;
}

// A code point no text holds: a C1 control, one unassigned below U+0800, a noncharacter.
bool IsNoText(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || IsUnassignedBelow800(c) || (c >= 0xFDD0 && c <= 0xFDEF) ||
           (c & 0xFFFE) == 0xFFFE;
}

enum class Alphabet : std::uint8_t { None, Latin, Greek, Cyrillic, Armenian, Hebrew, Arabic, Syriac, Thaana, Nko };

// The letters below U+0800 (Unicode's categories L*).
bool IsLetterBelow800(char32_t c) {
    static constexpr std::pair<char32_t, char32_t> kLetters[] = {
        {0x00AA, 0x00AA}, {0x00B5, 0x00B5}, {0x00BA, 0x00BA}, {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x02C1},
        {0x02C6, 0x02D1}, {0x02E0, 0x02E4}, {0x02EC, 0x02EC}, {0x02EE, 0x02EE}, {0x0370, 0x0374}, {0x0376, 0x0377},
        {0x037A, 0x037D}, {0x037F, 0x037F}, {0x0386, 0x0386}, {0x0388, 0x038A}, {0x038C, 0x038C}, {0x038E, 0x03A1},
        {0x03A3, 0x03F5}, {0x03F7, 0x0481}, {0x048A, 0x052F}, {0x0531, 0x0556}, {0x0559, 0x0559}, {0x0560, 0x0588},
        {0x05D0, 0x05EA}, {0x05EF, 0x05F2}, {0x0620, 0x064A}, {0x066E, 0x066F}, {0x0671, 0x06D3}, {0x06D5, 0x06D5},
        {0x06E5, 0x06E6}, {0x06EE, 0x06EF}, {0x06FA, 0x06FC}, {0x06FF, 0x06FF}, {0x0710, 0x0710}, {0x0712, 0x072F},
        {0x074D, 0x07A5}, {0x07B1, 0x07B1}, {0x07CA, 0x07EA}, {0x07F4, 0x07F5}, {0x07FA, 0x07FA}};
    for (const auto& [first, last] : kLetters)
        if (c >= first && c <= last) return true;
    return false;
}

// The alphabet of a letter; None for what is no letter, and for letters of blocks the proof does
// not weigh (modifier letters, East Asian scripts).
Alphabet AlphabetOf(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? Alphabet::Latin : Alphabet::None;
    if (c >= 0x1E00 && c <= 0x1EFF) return Alphabet::Latin;
    if (c >= 0x1F00 && c <= 0x1FFF) return Alphabet::Greek;
    if (c >= 0x800 || !IsLetterBelow800(c) || (c >= 0x2B0 && c < 0x370)) return Alphabet::None;
    if (c < 0x2B0) return Alphabet::Latin;
    if (c < 0x400) return Alphabet::Greek;
    if (c < 0x530) return Alphabet::Cyrillic;
    if (c < 0x590) return Alphabet::Armenian;
    if (c < 0x600) return Alphabet::Hebrew;
    if (c < 0x700 || (c >= 0x750 && c < 0x780)) return Alphabet::Arabic;
    if (c < 0x750) return Alphabet::Syriac;
    if (c < 0x7C0) return Alphabet::Thaana;
    return Alphabet::Nko;
}

// The alphabet whose letters a combining mark sits on (Latin for the marks Latin, Greek and
// Cyrillic share); nullopt for what is no mark.
std::optional<Alphabet> MarkSitsOn(char32_t c) {
    if ((c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
        (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F))
        return Alphabet::Latin;
    if (c >= 0x483 && c <= 0x489) return Alphabet::Cyrillic;
    if ((c >= 0x591 && c <= 0x5BD) || c == 0x5BF || c == 0x5C1 || c == 0x5C2 || c == 0x5C4 || c == 0x5C5 || c == 0x5C7)
        return Alphabet::Hebrew;
    if ((c >= 0x610 && c <= 0x61A) || (c >= 0x64B && c <= 0x65F) || c == 0x670 || (c >= 0x6D6 && c <= 0x6DC) ||
        (c >= 0x6DF && c <= 0x6E4) || c == 0x6E7 || c == 0x6E8 || (c >= 0x6EA && c <= 0x6ED))
        return Alphabet::Arabic;
    if (c == 0x711 || (c >= 0x730 && c <= 0x74A)) return Alphabet::Syriac;
    if (c >= 0x7A6 && c <= 0x7B0) return Alphabet::Thaana;
    if ((c >= 0x7EB && c <= 0x7F3) || c == 0x7FD) return Alphabet::Nko;
    return std::nullopt;
}

bool SharesWords(Alphabet a) { return a == Alphabet::Latin || a == Alphabet::Greek || a == Alphabet::Cyrillic; }

// Whether two letters side by side belong to no word a writer writes.
bool AlphabetsClash(Alphabet a, Alphabet b) {
    return a != Alphabet::None && b != Alphabet::None && a != b && !(SharesWords(a) && SharesWords(b));
}

// What proves a run of valid UTF-8 no UTF-8 text.
enum class Proof : std::uint8_t { None, CodePoint, Mark, Alphabets };

// What proves the run of valid UTF-8 read as the characters `cs`, between the ASCII characters
// `before` and `after`, no UTF-8 text.
Proof ProofOfNoUtf8(const std::u32string& cs, char32_t before, char32_t after) {
    Alphabet base = AlphabetOf(before);  // the letter a mark would sit on
    bool onLetter = base != Alphabet::None;
    for (const char32_t c : cs) {
        if (IsNoText(c)) return Proof::CodePoint;
        if (const std::optional<Alphabet> on = MarkSitsOn(c)) {
            if (!onLetter || (*on == Alphabet::Latin ? !SharesWords(base) : base != *on)) return Proof::Mark;
            continue;
        }
        const Alphabet a = AlphabetOf(c);
        if (onLetter && AlphabetsClash(base, a)) return Proof::Alphabets;
        onLetter = a != Alphabet::None || IsLetter(c);
        base = a;
    }
    return onLetter && AlphabetsClash(base, AlphabetOf(after)) ? Proof::Alphabets : Proof::None;
}

struct Verdict {
    bool garbled = false;  // no writer writes it so
    bool unusual = false;  // possible, rare
    bool unit = false;     // a unit's sign where units stand
    bool combining = false;  // read with a combining accent
    bool fits = false;     // a Latin letter that completes the Latin word it stands in ("Sjø", "Café")
    bool undecoded = false;  // bytes the reading does not decode, or decodes as controls or box drawing
    // UTF-8: what proves valid bytes no UTF-8 text, their characters being what no writer writes.
    Proof proof = Proof::None;
    // A page: the run is whole characters of it, none taking a byte past the run, and for a page of
    // double-byte characters all in its common block (the shape of GBK text whose bytes are UTF-8).
    bool shaped = false;
    bool signature = false;  // a page: the run, valid UTF-8, carries its signature (Signature)
};

// How a run reads as the characters `cs`, with the ASCII characters `before` and `after` it
// (a blank at the text's ends); `quoteBefore` tells whether a quote was opened earlier in its
// string.
template <class QuoteBefore>
Verdict JudgeRun(const std::u32string& cs, char32_t before, char32_t after, QuoteBefore&& quoteBefore) {
    Verdict v;
    bool signMisplaced = false;
    char32_t prev = before;
    char32_t base = IsLetter(before) ? before : 0;  // the letter a combining accent would sit on
    auto mix = [&v](char32_t x, char32_t y) {
        const Script a = ScriptOf(x), b = ScriptOf(y);
        if (a == b || a == Script::None || b == Script::None || a == Script::Cjk || b == Script::Cjk) return;
        // A Greek letter beside Latin ones is a symbol (Δp, λ-Sonde); other alphabets do not mix.
        if ((a == Script::Greek && b == Script::Latin) || (a == Script::Latin && b == Script::Greek)) v.unusual = true;
        else v.garbled = true;
    };
    for (std::size_t i = 0; i < cs.size() && !v.garbled; ++i) {
        const char32_t c = cs[i];
        const char32_t next = i + 1 < cs.size() ? cs[i + 1] : after;
        if (c == 0 || IsOdd(c) || IsPhonetic(c)) {
            v.garbled = true;
            v.undecoded = c == 0 || IsOdd(c);
        } else if (IsCombining(c)) {
            v.combining = true;
            const Script on = ScriptOf(base);
            const bool hebrewPoint = c >= 0x591 && c <= 0x5C7;
            v.garbled = base == 0 || (hebrewPoint ? on != Script::Hebrew
                                                  : on != Script::Latin && on != Script::Greek && on != Script::Cyrillic);
        } else if (IsLetter(c)) {
            if (IsLetter(prev) || IsCombining(prev)) mix(base ? base : prev, c);
            // A rare Latin letter stands among plain ones (Romanian "mașină"); another alphabet's
            // beside one of its own.
            const auto plainLatin = [](char32_t x) { return ScriptOf(x) == Script::Latin && !IsRareLetter(x); };
            const auto sameRare = [c](char32_t x) { return IsRareLetter(x) && ScriptOf(x) == ScriptOf(c); };
            if (IsRareLetter(c) && (ScriptOf(c) == Script::Latin ? !plainLatin(prev) && !plainLatin(next)
                                                                 : !sameRare(prev) && !sameRare(next)))
                v.garbled = true;
            if (c >= 0x180 && c <= 0x24F) v.unusual = true;  // Latin letters of Africa and phonetics
            base = c;
        } else if (c == kReplacement) {
            // A character an earlier tool could not read: it may have been anything.
            base = 0;
        } else if (!IsEastAsianSign(c)) {
            // Chinese glues a unit's sign to its word ("水温°C"): the sign opens the unit.
            const bool cjkBefore = ScriptOf(prev) == Script::Cjk && IsUnitSign(c);
            const bool letterBefore = (IsLetter(prev) && !cjkBefore) || (IsCombining(prev) && base != 0);
            const bool letterAfter = IsLetter(next);
            signMisplaced = signMisplaced || (letterBefore && letterAfter && !JoinsWords(c)) ||
                            (!letterBefore && letterAfter && !OpensWords(c)) ||
                            (letterBefore && !letterAfter && !ClosesWords(c)) ||
                            (letterBefore && IsQuoteMark(c) && !quoteBefore());
            base = 0;
        } else {
            base = 0;
        }
        prev = c;
    }
    if (!v.garbled && IsLetter(after) && (IsLetter(prev) || IsCombining(prev))) mix(base ? base : prev, after);
    v.garbled = v.garbled || signMisplaced;
    // Two or more accented Latin letters with no plain letter beside them make no European word
    // ("ãä" is GBK's 茫盲): European words hold their accented letters among plain ones.
    if (!v.garbled && cs.size() >= 2 && !IsLetter(before) && !IsLetter(after) &&
        std::all_of(cs.begin(), cs.end(), [](char32_t x) { return ScriptOf(x) == Script::Latin; }))
        v.garbled = true;
    v.unit = !v.garbled && cs.size() == 1 && IsUnitWhereUnitsStand(cs[0], before, after);
    v.fits = !v.garbled && !v.unusual && !v.combining && cs.size() == 1 && ScriptOf(cs[0]) == Script::Latin &&
             (IsLetter(before) || IsLetter(after));
    return v;
}

// ---- weighing a file's runs ---------------------------------------------------------------

constexpr std::size_t kRunsWeighed = 4096;  // enough to tell a file's page, bounded for a large one
constexpr std::size_t kQuoteLookBack = 256;

struct Tally {
    std::size_t garbled = 0;
    std::size_t unusual = 0;
    std::size_t units = 0;
    std::size_t fits = 0;
    std::size_t signatures = 0;  // runs of valid UTF-8 that carry the reading's signature
};

// Whether `a` reads the file better than `b`.
bool Better(const Tally& a, const Tally& b) {
    if (a.garbled != b.garbled) return a.garbled < b.garbled;
    if (a.unusual != b.unusual) return a.unusual < b.unusual;
    if (a.units != b.units) return a.units > b.units;
    return a.fits > b.fits;
}

// Whether a UTF-8 text in a file of a page is read as UTF-8 (`other`) rather than in the page
// (`taken`): only where the page cannot decode it and UTF-8 reads it as plain letters and signs
// (GBK glued between Latin letters reads as a letter with a combining accent, "BMS苔V" as "BMȘV",
// and stays).
bool ReadsBetterAsUtf8(const Verdict& other, const Verdict& taken) {
    return taken.undecoded && !other.garbled && !other.unusual && !other.combining;
}

// The characters of [a, b) as `reading` reads them, without the ASCII byte a double-byte
// character could take; false when the bytes are not of that reading (UTF-8 that is not).
bool CharsOf(std::string_view s, std::size_t a, std::size_t b, TextPage reading, const LegacyTable& legacy,
             std::u32string& cs, LegacyRead* legacyRead = nullptr, bool takeAscii = false) {
    cs.clear();
    if (reading == TextPage::Utf8) {
        for (std::size_t i = a; i < b;) {
            char32_t cp = 0;
            const std::size_t n = Utf8SequenceAt(s, i, b, cp);
            if (n == 0) return false;
            cs.push_back(cp);
            i += n;
        }
        return true;
    }
    if (const HighTable* table = TableOf(reading)) {
        for (std::size_t i = a; i < b; ++i) cs.push_back((*table)[Byte(s, i) - 0x80]);
        return true;
    }
    if (legacy.usable) {
        const LegacyRead r = ReadLegacy(legacy, s, a, b, takeAscii, [&cs](char32_t c) { cs.push_back(c); });
        if (legacyRead) *legacyRead = r;
        return true;
    }
    bool lossless = false;
    for (wchar_t c : plat::LegacyToWide(s.substr(a, b - a), &lossless)) cs.push_back(static_cast<char32_t>(c));
    if (legacyRead) {
        legacyRead->end = b;
        legacyRead->lossless = lossless;
        legacyRead->common = true;  // not known: a page read through iconv is not held to a block
    }
    return true;
}

// Whether a quote mark as `reading` reads it stands before `a` in the same string and line.
bool QuoteBefore(std::string_view s, std::size_t a, TextPage reading, const LegacyTable& legacy) {
    std::size_t from = a;
    while (from > 0 && a - from < kQuoteLookBack && s[from - 1] != '"' && s[from - 1] != '\n') --from;
    std::u32string cs;
    for (std::size_t x = from, y = 0; NextHighRun(s, x, x, y) && x < a; x = y) {
        if (!CharsOf(s, x, std::min(y, a), reading, legacy, cs)) continue;
        if (std::any_of(cs.begin(), cs.end(), IsQuoteMark)) return true;
    }
    return false;
}

// How the run [a, b) of `s` reads as `reading`. `onProof`: UTF-8 is garbled only where its
// characters prove it no UTF-8 (files of other tools); what looks odd but is written counts as unusual.
Verdict Weigh(std::string_view s, std::size_t a, std::size_t b, TextPage reading, const LegacyTable& legacy,
              std::u32string& cs, bool onProof = false) {
    const char32_t before = a > 0 ? Byte(s, a - 1) : U' ';
    const char32_t after = b < s.size() ? Byte(s, b) : U' ';
    LegacyRead legacyRead;
    // A double-byte page reads a character whose second byte is ASCII (誠 is D5 5C, 華 C8 41)
    // with that byte, as its writer wrote it.
    if (!CharsOf(s, a, b, reading, legacy, cs, &legacyRead, reading == TextPage::Legacy)) {
        Verdict v;
        v.garbled = v.undecoded = true;
        return v;
    }
    if (reading == TextPage::Legacy) {
        Verdict v;
        const bool tookAscii = legacyRead.end > b;
        const char32_t next = legacyRead.end < s.size() ? Byte(s, legacyRead.end) : U' ';
        // One character wedged inside a Latin word is two European letters read as one ("Größe"),
        // and so is a character that took a Latin word's next letter as its second byte ("Kühler").
        // (A letter before the run that a character before it took as its second byte is none.)
        const bool letterBefore = IsLetter(before) && !(a >= 2 && Byte(s, a - 2) >= 0x80);
        const bool wedged = cs.size() == 1 && letterBefore && (IsLetter(next) || (tookAscii && IsLetter(after)));
        const bool outside = legacy.commonBlock && !legacyRead.common;
        v.undecoded = !legacyRead.lossless || outside || std::any_of(cs.begin(), cs.end(), IsOdd);
        v.garbled = !legacyRead.lossless || wedged || std::any_of(cs.begin(), cs.end(), IsOdd);
        // Possible, rare: one of the rarer characters (where UTF-8's lead bytes of Chinese fall), or
        // one outside the common block (traditional characters, as GBK holds them beyond GB2312).
        v.unusual = !v.garbled && (legacyRead.rare || outside);
        v.shaped = legacyRead.lossless && !tookAscii && (!legacy.commonBlock || legacyRead.common);
        return v;
    }
    auto quote = [&] { return QuoteBefore(s, a, reading, legacy); };
    Verdict v = JudgeRun(cs, before, after, quote);
    if (reading == TextPage::Utf8) {
        v.proof = ProofOfNoUtf8(cs, before, after);
        if (onProof) {
            const bool proved = v.proof != Proof::None;
            v.unusual = v.unusual || (v.garbled && !proved);
            v.garbled = proved;
            v.undecoded = v.proof == Proof::CodePoint;
        }
        return v;
    }
    v.shaped = true;
    if (cs.size() >= 3) v.garbled = true;
    // Two characters of a single-byte page with no ASCII letter beside them
    // make no European word ("ÐÅ" is GBK's 信, "Ïµ" CP850's 劓): European words hold their accented
    // letters among plain ones.
    if (cs.size() == 2 && !IsLetter(before) && !IsLetter(after)) v.unusual = true;
    return v;
}

// Whether a run of valid UTF-8, read as UTF-8 and as `page`, is text of `page` whose bytes happen
// to be UTF-8: its characters prove it no UTF-8, and `page` reads it plainly, as whole characters
// of its shape. For a page of single bytes (or of double bytes without a common block) a mark on
// no letter proves nothing: it is what an earlier tool leaves of a letter it could not read
// ("̈ber"), and such a page reads its bytes as a capital and a sign.
bool Signature(const Verdict& asUtf8, const Verdict& asPage, TextPage page, const LegacyTable& legacy) {
    if (page == TextPage::Utf8 || asUtf8.proof == Proof::None) return false;
    if ((page != TextPage::Legacy || !legacy.commonBlock) && asUtf8.proof == Proof::Mark) return false;
    return asPage.shaped && !asPage.garbled;
}

// The page the run [a, b) of `s` is read in, as `choice` says: the file's reading, or the one
// beside it for a text pasted from a tool of another (PageChoice::runsInOther). In a file read as
// UTF-8 a run that is not UTF-8 goes to the page whatever it makes of it, and so does one that
// carries the page's signature; in a file of a page only a run that is UTF-8, that the page
// cannot decode, goes to UTF-8.
TextPage RunPage(std::string_view s, std::size_t a, std::size_t b, const PageChoice& choice, const LegacyTable& legacy) {
    if (!choice.runsInOther) return choice.taken;
    const bool intoUtf8 = choice.runsIn == TextPage::Utf8;
    if (!RunIsUtf8(s, a, b)) return intoUtf8 ? choice.taken : choice.runsIn;
    if (choice.settled) return choice.taken;
    std::u32string cs;
    if (intoUtf8) {
        const Verdict taken = Weigh(s, a, b, choice.taken, legacy, cs);
        if (!taken.undecoded) return choice.taken;
        return ReadsBetterAsUtf8(Weigh(s, a, b, TextPage::Utf8, legacy, cs, true), taken) ? TextPage::Utf8 : choice.taken;
    }
    const Verdict asUtf8 = Weigh(s, a, b, TextPage::Utf8, legacy, cs, true);
    if (asUtf8.proof == Proof::None) return choice.taken;
    return Signature(asUtf8, Weigh(s, a, b, choice.runsIn, legacy, cs), choice.runsIn, legacy) ? choice.runsIn
                                                                                                : choice.taken;
}

// How many bytes the character at `i` takes in `page`.
std::size_t BytesOfCharacterIn(std::string_view s, std::size_t i, TextPage page, const LegacyTable& legacy) {
    char32_t cp = 0;
    if (page == TextPage::Utf8) return std::max<std::size_t>(1, Utf8SequenceAt(s, i, s.size(), cp));
    if (page != TextPage::Legacy || !legacy.usable || !legacy.lead[Byte(s, i) - 0x80] || i + 1 >= s.size()) return 1;
    return legacy.pair(Byte(s, i), Byte(s, i + 1)) ? 2 : 1;
}

std::int32_t LineAt(std::string_view s, std::size_t offset) {
    return 1 + static_cast<std::int32_t>(std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// Writes the run [a, b) decoded from `page` at `out`; returns where the bytes it took end (a
// double-byte page may take the ASCII byte after the run as the second byte of its last
// character).
std::size_t DecodeRun(std::string_view s, std::size_t a, std::size_t b, TextPage page, const LegacyTable& legacy,
                      char*& out) {
    if (const HighTable* table = TableOf(page)) {
        for (std::size_t i = a; i < b; ++i) {
            const char32_t c = (*table)[Byte(s, i) - 0x80];
            AppendUtf8(c ? c : kReplacement, out);
        }
        return b;
    }
    if (legacy.usable) return ReadLegacy(legacy, s, a, b, true, [&out](char32_t c) { AppendUtf8(c, out); }).end;
    bool lossless = false;
    std::wstring wide = plat::LegacyToWide(s.substr(a, b - a), &lossless);
    if (!lossless && b < s.size() && Byte(s, b) >= 0x40 && Byte(s, b) <= 0x7E) {
        bool withNext = false;
        std::wstring longer = plat::LegacyToWide(s.substr(a, b + 1 - a), &withNext);
        if (withNext) {
            wide = std::move(longer);
            ++b;
        }
    }
    for (wchar_t c : wide) AppendUtf8(static_cast<char32_t>(c), out);
    return b;
}

}  // namespace

void AppendUtf8(char32_t c, char*& out) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::size_t Utf8SequenceAt(std::string_view s, std::size_t i, std::size_t end, char32_t& cp) {
    const unsigned char c = Byte(s, i);
    std::size_t n;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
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

// The next run [a, b) of bytes above 0x7F at or after `from`.
bool NextHighRun(std::string_view s, std::size_t from, std::size_t& a, std::size_t& b) {
    if (from >= s.size()) return false;
    const char* high = FindHighByte(s.data() + from, s.size() - from);
    if (!high) return false;
    a = static_cast<std::size_t>(high - s.data());
    b = a;
    while (b < s.size() && Byte(s, b) >= 0x80) ++b;
    return true;
}

bool RunIsUtf8(std::string_view s, std::size_t a, std::size_t b) {
    char32_t cp = 0;
    for (std::size_t i = a; i < b;) {
        const std::size_t n = Utf8SequenceAt(s, i, b, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}


const char* FindHighByte(const char* data, std::size_t size) {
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

std::string TextPageName(TextPage page) {
    switch (page) {
    case TextPage::Utf8: return "UTF-8";
    case TextPage::Legacy: {
        const std::string name = GetLegacyCodePage();
        return name == "CP936" ? "CP936 (GBK)" : name;
    }
    case TextPage::Windows1252: return "Windows-1252 (Latin-1)";
    case TextPage::Cp437: return "CP437 (DOS)";
    case TextPage::Cp850: return "CP850 (DOS Latin-1)";
    }
    return {};
}

PageChoice ChoosePage(std::string_view text, std::span<const TextPage> pages, Prior prior) {
    const std::shared_ptr<const LegacyTable> legacy = CurrentLegacyTable();
    constexpr std::size_t kMostPages = std::size(kForeignFilePages);
    const std::size_t count = std::min(pages.size(), kMostPages);
    std::size_t u = count;  // where UTF-8 stands among the readings
    for (std::size_t k = 0; k < count; ++k)
        if (pages[k] == TextPage::Utf8) u = k;
    using Verdicts = std::array<Verdict, kMostPages>;
    std::vector<Verdicts> verdicts;  // of each weighed run
    std::vector<std::size_t> starts;  // where each weighed run begins
    std::vector<bool> valid;  // whether each weighed run is UTF-8
    std::array<Tally, kMostPages> tallies{};
    std::array<Tally, kMostPages> utf8Garbles{};  // over the runs UTF-8 garbles (those not UTF-8 among them)
    std::array<bool, 128> seen{};  // the bytes above 0x7F the weighed runs hold
    std::size_t signatures = 0;  // runs of valid UTF-8 that carry a page's signature
    const bool onProof = prior != Prior::Weighed;
    bool utf8 = true;
    std::size_t firstNotUtf8 = 0, a = 0, b = 0;
    std::u32string cs;
    for (std::size_t from = 0; NextHighRun(text, from, a, b); from = b) {
        const bool runValid = RunIsUtf8(text, a, b);
        if (utf8 && !runValid) {
            utf8 = false;
            firstNotUtf8 = a;
        }
        if (verdicts.size() == kRunsWeighed) {
            if (!utf8) break;  // nothing more to learn
            continue;
        }
        for (std::size_t i = a; i < b; ++i) seen[Byte(text, i) - 0x80] = true;
        Verdicts& run = verdicts.emplace_back();
        starts.push_back(a);
        valid.push_back(runValid);
        for (std::size_t k = 0; k < count; ++k) run[k] = Weigh(text, a, b, pages[k], *legacy, cs, onProof);
        bool signed_ = false;
        for (std::size_t k = 0; k < count && u < count; ++k) {
            run[k].signature = k != u && Signature(run[u], run[k], pages[k], *legacy);
            signed_ = signed_ || run[k].signature;
        }
        signatures += signed_;
        for (std::size_t k = 0; k < count; ++k) {
            for (Tally* tally : {&tallies[k], u < count && run[u].garbled ? &utf8Garbles[k] : nullptr}) {
                if (!tally) continue;
                tally->garbled += run[k].garbled;
                tally->unusual += run[k].unusual && !run[k].garbled;
                tally->units += run[k].unit;
                tally->fits += run[k].fits;
                tally->signatures += run[k].signature;
            }
        }
    }
    PageChoice choice;
    choice.runs = verdicts.size();
    if (verdicts.empty()) return choice;
    // The first reading that reads better than every one after it.
    auto bestOf = [&](auto&& allowed, const std::array<Tally, kMostPages>& by) {
        std::size_t best = count;
        for (std::size_t k = 0; k < count; ++k)
            if (allowed(k) && (best == count || Better(by[k], by[best]))) best = k;
        return best;
    };
    // A mark settles UTF-8; so do bytes that are UTF-8 throughout in a file of another tool, unless
    // the file proves another page: a text of it carries that page's signature (GBK's 状态, whose
    // bytes read as UTF-8 as a combining mark on a Hebrew sign). Then it is weighed.
    const bool settled = u < count && (prior == Prior::Utf8 || (prior == Prior::Utf8WhenValid && utf8 && signatures == 0));
    const std::size_t taken = settled ? u : bestOf([](std::size_t) { return true; }, tallies);
    choice.taken = pages[taken];
    choice.settled = settled;
    if (settled && utf8) {
        // A page that reads the texts as plainly (its garbled and unusual runs no more than UTF-8's
        // unusual ones, as many units) is named beside it: the file gives no proof.
        const std::size_t other = bestOf([u](std::size_t k) { return k != u; }, tallies);
        const Tally& t = tallies[u];
        // Behind a mark, a page named whose signature texts carry: the mark settles the reading,
        // and the texts are still said to be in doubt.
        const bool named = other < count && (prior == Prior::Utf8 ? tallies[other].signatures > 0
                                                                  : tallies[other].garbled + tallies[other].unusual <= t.unusual &&
                                                                        tallies[other].units >= t.units);
        if (named) {
            choice.other = pages[other];
            choice.why = PageChoice::Why::AlikeWell;
        }
        return choice;
    }
    // The texts pasted from a tool of another reading: in a file read as UTF-8 those that are not
    // UTF-8, and those that carry the page's signature; in a file of a page those it cannot decode
    // that are plain UTF-8.
    const std::size_t partner = taken == u ? bestOf([u](std::size_t k) { return k != u; }, utf8Garbles) : u;
    std::size_t firstOther = text.size();
    if (partner < count) {
        for (std::size_t r = 0; r < verdicts.size(); ++r) {
            const Verdicts& run = verdicts[r];
            const bool other = taken == u ? !valid[r] || (!settled && run[partner].signature)
                                          : ReadsBetterAsUtf8(run[u], run[taken]);
            choice.runsInOther += other;
            if (other && firstOther == text.size()) firstOther = starts[r];
        }
        if (choice.runsInOther) choice.runsIn = pages[partner];
    }
    const Tally& t = tallies[taken];
    if (taken == u && (!utf8 || (onProof && choice.runsInOther))) {
        // UTF-8 where the bytes are and read plainly, the best other reading for the texts that are
        // not or that carry its signature.
        if (partner < count) {
            choice.other = choice.runsIn = pages[partner];
            choice.why = PageChoice::Why::NotUtf8;
            choice.line = LineAt(text, utf8 ? firstOther : firstNotUtf8);
        }
        return choice;
    }
    // Two single-byte pages that give the file's bytes the same characters read it alike.
    auto sameReading = [&](std::size_t k) {
        const HighTable* x = TableOf(pages[k]);
        const HighTable* y = TableOf(pages[taken]);
        if (!x || !y) return k == taken;
        for (std::size_t i = 0; i < 128; ++i)
            if (seen[i] && (*x)[i] != (*y)[i]) return false;
        return true;
    };
    const std::size_t other = bestOf([&](std::size_t k) { return (k != u || utf8) && !sameReading(k); }, tallies);
    if (taken != u && utf8 && u < count) {
        choice.other = TextPage::Utf8;
        choice.why = tallies[u].garbled > 0 ? PageChoice::Why::Utf8Garbled : PageChoice::Why::AlikeWell;
        choice.garbled = tallies[u].garbled;
    } else if (other < count && tallies[other].garbled + tallies[other].unusual <= t.garbled + t.unusual &&
               tallies[other].units >= t.units) {
        // Another reading garbles no more than this one, the unusual runs of both counted as garbled
        // (a traditional character GBK reads beside an accented letter is no plain reading).
        choice.other = pages[other];
        choice.why = PageChoice::Why::AlikeWell;
    }
    return choice;
}

PageChoice ChooseFilePage(std::string_view bytes, std::span<const TextPage> pages, std::size_t* markLength) {
    const std::string_view text = WithoutUtf8Mark(bytes);
    if (markLength) *markLength = bytes.size() - text.size();
    return ChoosePage(text, pages, text.size() != bytes.size() ? Prior::Utf8 : Prior::Utf8WhenValid);
}

struct PageDecoder::Tables {
    std::shared_ptr<const LegacyTable> legacy = CurrentLegacyTable();
};

PageDecoder::PageDecoder(const PageChoice& choice) : choice_(choice), tables_(new Tables) {}

PageDecoder::~PageDecoder() { delete tables_; }

std::size_t PageDecoder::run(std::string_view s, std::size_t a, std::size_t b, char*& out, bool* inOther) const {
    const TextPage page = RunPage(s, a, b, choice_, *tables_->legacy);
    if (inOther) *inOther = page != choice_.taken;
    if (page == TextPage::Utf8) {
        std::memcpy(out, s.data() + a, b - a);
        out += b - a;
        return b;
    }
    return DecodeRun(s, a, b, page, *tables_->legacy, out);
}

PageChoice ForeignFileReading(const std::string& path) {
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) return {};
    return ChooseFilePage(bytes, kForeignFilePages);
}

struct CharacterSteps::Tables {
    std::shared_ptr<const LegacyTable> legacy = CurrentLegacyTable();
};

CharacterSteps::CharacterSteps(const PageChoice& choice) : choice_(choice), tables_(std::make_shared<Tables>()) {}

std::size_t CharacterSteps::operator()(std::string_view s, std::size_t i) {
    if (i >= s.size() || Byte(s, i) < 0x80) return 1;
    const LegacyTable& legacy = *tables_->legacy;
    if (!choice_.runsInOther) return BytesOfCharacterIn(s, i, choice_.taken, legacy);
    // The run the character stands in, and the page it is read in, worked out once a run.
    if (s.data() != runData_ || i < runA_ || i >= runB_) {
        std::size_t a = i, b = i;
        while (a > 0 && Byte(s, a - 1) >= 0x80) --a;
        while (b < s.size() && Byte(s, b) >= 0x80) ++b;
        runData_ = s.data();
        runA_ = a;
        runB_ = b;
        runPage_ = RunPage(s, a, b, choice_, legacy);
    }
    return BytesOfCharacterIn(s, i, runPage_, legacy);
}

std::size_t CharacterBytes(std::string_view s, std::size_t i, const PageChoice& choice) {
    return CharacterSteps(choice)(s, i);
}

std::size_t WholeCharactersWithin(std::string_view text, std::size_t limit, const PageChoice& choice) {
    if (text.size() <= limit) return text.size();
    CharacterSteps steps(choice);
    std::size_t at = 0;
    for (std::size_t n = steps(text, 0); at + n <= limit; n = steps(text, at)) at += n;
    return at;
}

std::string_view LegacyTextWithin(std::string_view text, std::size_t limit) {
    PageChoice legacy;
    legacy.taken = TextPage::Legacy;
    return text.substr(0, WholeCharactersWithin(text, limit, legacy));
}

std::string PageTextToUtf8(std::string_view text, const PageChoice& choice) {
    if (choice.taken == TextPage::Utf8 && !choice.runsInOther) return std::string(text);
    const PageDecoder decoder(choice);
    std::string out(text.size() * PageDecoder::kMostGrowth, '\0');
    char* at = out.data();
    std::size_t done = 0, a = 0, b = 0;
    while (NextHighRun(text, done, a, b)) {
        std::memcpy(at, text.data() + done, a - done);
        at += a - done;
        done = decoder.run(text, a, b, at);
    }
    std::memcpy(at, text.data() + done, text.size() - done);
    at += text.size() - done;
    out.resize(static_cast<std::size_t>(at - out.data()));
    return out;
}

std::string PageTextToUtf8(std::string_view text, TextPage page) {
    PageChoice choice;
    choice.taken = page;
    return PageTextToUtf8(text, choice);
}

std::string Utf8ToPageText(std::string_view text, TextPage page, bool* lossless) {
    if (lossless) *lossless = true;
    if (page == TextPage::Utf8) return std::string(text);
    const std::wstring wide = Utf8ToWide(text);
    if (page == TextPage::Legacy) return WideToLegacy(wide, lossless);
    const HighTable& table = *TableOf(page);
    std::string out;
    for (wchar_t c : wide) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const auto at = std::find(table.begin(), table.end(), static_cast<char32_t>(c));
        if (at == table.end()) {
            if (lossless) *lossless = false;
            out += '?';
        } else {
            out += static_cast<char>(0x80 + (at - table.begin()));
        }
    }
    return out;
}


}  // namespace plat
