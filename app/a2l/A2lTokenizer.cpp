#include "app/a2l/A2lTokenizer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cctype>
#include <cstring>

#include "app/a2l/A2lLog.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

std::int32_t CountLineFeeds(const char* begin, const char* end) {
    return static_cast<std::int32_t>(std::count(begin, end, '\n'));
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Set bits of a mask of 16 bytes' line feeds: few, so clearing them one by one beats a count
// that this build's instruction set lacks.
std::int32_t Bits(unsigned mask) {
    std::int32_t n = 0;
    for (; mask; mask &= mask - 1) ++n;
    return n;
}

// The text is looked at 16 bytes at a time where it has them: most of a large file is
// indentation, names and numbers, and a byte-by-byte loop spends most of the reading there.
#if defined(__SSE2__)
struct Bytes16 {
    __m128i v;
    explicit Bytes16(const char* p) : v(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) {}
    unsigned Is(char c) const { return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)))); }
};
#endif

// The first byte at or after `pos` that is not blank (space, tab, CR, LF); `line` grows by the
// line feeds passed over.
std::size_t SkipBlanks(const char* base, std::size_t pos, std::size_t size, std::int32_t& line) {
#if defined(__SSE2__)
    for (; pos + 16 <= size; pos += 16) {
        const Bytes16 b(base + pos);
        const unsigned lf = b.Is('\n');
        const unsigned blank = b.Is(' ') | b.Is('\t') | b.Is('\r') | lf;
        if (blank != 0xFFFF) {
            const unsigned k = static_cast<unsigned>(__builtin_ctz(~blank));
            line += Bits(lf & ((1u << k) - 1));
            return pos + k;
        }
        line += Bits(lf);
    }
#endif
    for (; pos < size && IsBlank(base[pos]); ++pos)
        if (base[pos] == '\n') ++line;
    return pos;
}

// The first blank byte at or after `pos`, or `size`.
std::size_t TokenEnd(const char* base, std::size_t pos, std::size_t size) {
#if defined(__SSE2__)
    for (; pos + 16 <= size; pos += 16) {
        const Bytes16 b(base + pos);
        const unsigned blank = b.Is(' ') | b.Is('\t') | b.Is('\r') | b.Is('\n');
        if (blank) return pos + static_cast<unsigned>(__builtin_ctz(blank));
    }
#endif
    while (pos < size && !IsBlank(base[pos])) ++pos;
    return pos;
}

// The first quote or backslash at or after `pos`, or `size`; `line` grows by the line feeds
// passed over.
std::size_t QuoteOrBackslash(const char* base, std::size_t pos, std::size_t size, std::int32_t& line) {
#if defined(__SSE2__)
    for (; pos + 16 <= size; pos += 16) {
        const Bytes16 b(base + pos);
        const unsigned lf = b.Is('\n');
        const unsigned stop = b.Is('"') | b.Is('\\');
        if (stop) {
            const unsigned k = static_cast<unsigned>(__builtin_ctz(stop));
            line += Bits(lf & ((1u << k) - 1));
            return pos + k;
        }
        line += Bits(lf);
    }
#endif
    for (; pos < size && base[pos] != '"' && base[pos] != '\\'; ++pos)
        if (base[pos] == '\n') ++line;
    return pos;
}


// ---- where a string ends after a backslash ---------------------------------------------

// The reader's states over the text after a backslash-quote, as bits of a set: both readings
// of it are followed at once, each as the set of states it may be in.
enum : unsigned {
    kOut = 1u << 0,        // between tokens
    kBare = 1u << 1,       // in a bare token
    kSlash = 1u << 2,      // after a "/" where a token begins
    kLineNote = 1u << 3,   // in a "//" comment
    kNote = 1u << 4,       // in a "/*" comment
    kNoteStar = 1u << 5,   // in a "/*" comment after a "*"
    kInString = 1u << 6,   // in a quoted string
    kStrSlash = 1u << 7,   // in a quoted string after a backslash
    kStrQuote = 1u << 8,   // in a quoted string after a quote: a doubled quote or its end
    kClosed = 1u << 9,     // just after a string's closing quote
    kStates = 10,
    // Where the text may end: not inside a string.
    kMayEnd = kOut | kBare | kSlash | kLineNote | kNote | kNoteStar | kStrQuote | kClosed,
};

enum QuoteCharClass { kBlankChar, kLineFeed, kQuoteChar, kBackslash, kSlashChar, kStar, kOtherChar, kClasses };

QuoteCharClass ClassOf(char c) {
    switch (c) {
    case ' ': case '\t': case '\r': return kBlankChar;
    case '\n': return kLineFeed;
    case '"': return kQuoteChar;
    case '\\': return kBackslash;
    case '/': return kSlashChar;
    case '*': return kStar;
    default: return kOtherChar;
    }
}

// The states each state may go to on each class of character; 0 where the text would not be
// well formed (a quote inside a bare token, a closing quote followed by a letter).
constexpr unsigned kQuoteSteps[kStates][kClasses] = {
    // blank     line feed  quote                 backslash  slash       star       other
    {kOut,       kOut,      kInString,            kBare,     kSlash,     kBare,     kBare},       // kOut
    {kOut,       kOut,      0,                    kBare,     kBare,      kBare,     kBare},       // kBare
    {kOut,       kOut,      0,                    kBare,     kLineNote,  kNote,     kBare},       // kSlash
    {kLineNote,  kOut,      kLineNote,            kLineNote, kLineNote,  kLineNote, kLineNote},   // kLineNote
    {kNote,      kNote,     kNote,                kNote,     kNote,      kNoteStar, kNote},       // kNote
    {kNote,      kNote,     kNote,                kNote,     kOut,       kNoteStar, kNote},       // kNoteStar
    {kInString,  kInString, kStrQuote,            kStrSlash, kInString,  kInString, kInString},   // kInString
    {kInString,  kInString, kInString | kClosed,  kInString, kInString,  kInString, kInString},   // kStrSlash
    {kOut,       kOut,      kInString,            0,         kSlash,     0,         0},           // kStrQuote
    {kOut,       kOut,      0,                    0,         kSlash,     0,         0},           // kClosed
};

unsigned StepStates(unsigned states, QuoteCharClass c) {
    unsigned next = 0;
    for (unsigned s = states; s; s &= s - 1) next |= kQuoteSteps[__builtin_ctz(s)][c];
    return next;
}

enum class QuoteReading { Ends, GoesOn, InDoubt };

// Follows the text after a backslash-quote at `quote` under both readings until one of them
// breaks the text's form, the two agree from there on, the text ends or `budget` runs out.
QuoteReading ReadPastQuote(const char* base, std::size_t quote, std::size_t size, std::size_t& budget) {
    unsigned ends = kClosed, goesOn = kInString;
    std::size_t p = quote + 1;
    for (; p < size && budget > 0; ++p, --budget) {
        const QuoteCharClass c = ClassOf(base[p]);
        ends = StepStates(ends, c);
        goesOn = StepStates(goesOn, c);
        if (!ends || !goesOn || ends == goesOn) break;
    }
    if (p >= size) {
        ends &= kMayEnd;
        goesOn &= kMayEnd;
    }
    if (ends && !goesOn) return QuoteReading::Ends;
    if (goesOn && !ends) return QuoteReading::GoesOn;
    return QuoteReading::InDoubt;
}

bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (IsAsciiUpper(x)) x = static_cast<char>(x - 'A' + 'a');
        if (IsAsciiUpper(y)) y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A number as files write them: a sign, digits with a point or an exponent, or 0x and hex digits.
bool LooksNumeric(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    if (t.size() > i + 2 && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        for (i += 2; i < t.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(t[i]))) return false;
        return true;
    }
    bool digits = false;
    for (; i < t.size() && (IsAsciiDigit(t[i]) || t[i] == '.'); ++i) digits = digits || IsAsciiDigit(t[i]);
    if (digits && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        if (i == t.size()) return false;
        while (i < t.size() && IsAsciiDigit(t[i])) ++i;
    }
    return digits && i == t.size();
}

// A keyword as A2L writes them: capitals, digits and underscores, from a capital.
bool LooksLikeKeyword(std::string_view t) {
    if (t.empty() || !IsAsciiUpper(t[0])) return false;
    for (char c : t)
        if (!IsAsciiUpper(c) && !IsAsciiDigit(c) && c != '_') return false;
    return true;
}

// Whether what follows `p` on its line is what follows the end of a string: nothing (or a
// comment), "/begin" or "/end", a keyword, a number or another string.
bool EndFollows(const char* base, std::size_t p, std::size_t size) {
    while (p < size && (base[p] == ' ' || base[p] == '\t' || base[p] == '\r')) ++p;
    if (p >= size || base[p] == '\n' || base[p] == '"') return true;
    std::size_t e = p;
    while (e < size && !IsBlank(base[e])) ++e;
    const std::string_view t(base + p, e - p);
    return t.substr(0, 2) == "//" || t.substr(0, 2) == "/*" || SameNoCase(t, "/begin") || SameNoCase(t, "/end") ||
           LooksNumeric(t) || LooksLikeKeyword(t);
}

// Where a line inside [from, to) starts with "/begin" or "/end": the keyword and its line
// (counted from `line`, the line of `from`); an empty keyword when none does.
std::string_view BlockWordInside(const char* base, std::size_t from, std::size_t to, std::int32_t& line) {
    for (std::size_t p = from; p < to; ++p) {
        if (base[p] != '\n') continue;
        ++line;
        std::size_t q = p + 1;
        while (q < to && (base[q] == ' ' || base[q] == '\t' || base[q] == '\r')) ++q;
        std::size_t e = q;
        while (e < to && !IsBlank(base[e])) ++e;
        const std::string_view word(base + q, e - q);
        if (SameNoCase(word, "/begin") || SameNoCase(word, "/end")) return word;
    }
    return {};
}

constexpr int kMaxDoubtLines = 100;

}  // namespace

A2lTokenizer::A2lTokenizer(std::string_view text, bool noNul) : text_(text) {
    const void* nul = text.empty() || noNul ? nullptr : std::memchr(text.data(), '\0', text.size());
    if (nul)
        text_ = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    lookBudget_ = 4 * text_.size() + (std::size_t{1} << 20);
}

void A2lTokenizer::logDoubt(std::int32_t line, const char* format, ...) {
    if (++doubts_ > kMaxDoubtLines) {
        if (doubts_ == kMaxDoubtLines + 1)
            LogA2lError("A2LParser::nextToken", __LINE__, "[Line %d] more quoted strings in doubt, not listed", line);
        return;
    }
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    LogA2lError("A2LParser::nextToken", __LINE__, "%s", message);
}

bool A2lTokenizer::quoteEndsString(std::size_t quote, std::int32_t line) {
    const char* const base = text_.data();
    const std::size_t size = text_.size();
    switch (ReadPastQuote(base, quote, size, lookBudget_)) {
    case QuoteReading::Ends: return true;
    case QuoteReading::GoesOn: return false;
    case QuoteReading::InDoubt: break;
    }
    const bool ends = EndFollows(base, quote + 1, size);
    logDoubt(line, "[Line %d] in doubt whether \\\" ends its quoted string, read as %s", line,
             ends ? "its end" : "a quote inside it");
    return ends;
}

void A2lTokenizer::checkLinesInside(std::size_t start, std::size_t end, std::int32_t openLine) {
    std::int32_t at = openLine;
    const std::string_view word = BlockWordInside(text_.data(), start, std::min(end, text_.size()), at);
    if (word.empty()) return;
    logDoubt(openLine, "[Line %d] the quoted string that begins here holds %.*s at the start of line %d: its end is in doubt",
             openLine, static_cast<int>(word.size()), word.data(), at);
}

bool A2lTokenizer::next(std::size_t pos, A2lToken& token, std::size_t& nextPos, std::int32_t& line) {
    const char* const base = text_.data();
    const std::size_t size = text_.size();

    // White space and comments.
    for (;;) {
        pos = SkipBlanks(base, pos, size, line);
        if (pos + 1 >= size || base[pos] != '/') break;
        if (base[pos + 1] == '/') {
            const void* lf = std::memchr(base + pos + 2, '\n', size - pos - 2);
            if (!lf) {
                pos = size;
            } else {
                ++line;
                pos = static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1;
            }
        } else if (base[pos + 1] == '*') {
            std::size_t close = text_.find("*/", pos + 2);
            std::size_t stop = close == std::string_view::npos ? size : close + 2;
            line += CountLineFeeds(base + pos + 2, base + std::min(stop, size));
            pos = stop;
        } else {
            break;
        }
    }
    if (pos >= size) return false;

    if (base[pos] == '"') {
        const std::int32_t openLine = line;
        std::size_t start = pos + 1;
        std::size_t i = start;
        bool escaped = false;
        for (;; ++i) {
            i = QuoteOrBackslash(base, i, size, line);
            if (i >= size) break;
            if (base[i] == '"') {
                // Two quotes in a row stand for one quote character (the form real
                // files write); a lone quote closes the string.
                if (i + 1 < size && base[i + 1] == '"') {
                    escaped = true;
                    ++i;
                    continue;
                }
                break;
            }
            // A backslash escapes a backslash after it. Before a quote it may escape the
            // quote or be the last character of the string (a Windows folder, "C:\tmp\"):
            // what follows the quote tells which.
            if (i + 1 < size && base[i + 1] == '\\') {
                escaped = true;
                ++i;
            } else if (i + 1 < size && base[i + 1] == '"') {
                ++i;
                if (quoteEndsString(i, line)) break;
                escaped = true;
            }
        }
        token.end = i;
        nextPos = i < size ? i + 1 : size;  // an unterminated string runs to the end
        if (line != openLine) checkLinesInside(start, i, openLine);
        if (!escaped) {
            token.text = text_.substr(start, i - start);
            return true;
        }
        std::string& out = resolved_.emplace_back();
        out.reserve(i - start);
        for (std::size_t k = start; k < i; ++k) {
            if (base[k] == '\\' && k + 1 < i && (base[k + 1] == '"' || base[k + 1] == '\\')) ++k;
            else if (base[k] == '"') ++k;  // the first of two quotes
            out.push_back(base[k]);
        }
        token.text = out;
        return true;
    }

    const std::size_t i = TokenEnd(base, pos, size);
    token.text = text_.substr(pos, i - pos);
    token.end = i;
    if (i < size) {
        if (base[i] == '\n') ++line;
        nextPos = i + 1;
    } else {
        nextPos = size;
    }
    return true;
}
