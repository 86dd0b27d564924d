#pragma once
// The lexical rules of an A2L text, in one place for the tokenizer and for its look at both
// readings of a quote that the text alone does not settle (A2lTokenizer, A2lQuoteReadings):
// white space and comments between tokens, quoted strings, bare tokens, the tokens of an A2ML
// block, and what the block words among the tokens open and close.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/a2l/A2lBlockParams.h"
#include "app/a2l/A2lKeywords.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace a2llex {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

inline bool IsBegin(std::string_view t) { return t.size() == 6 && SameNoCase(t, "/begin"); }
inline bool IsEnd(std::string_view t) { return t.size() == 4 && SameNoCase(t, "/end"); }
inline bool IsInclude(std::string_view t) { return t.size() == 8 && SameNoCase(t, "/include"); }

// Whether a token may end before `p`: white space, the start of a comment or the end of the text
// stands there.
inline bool Delimits(const char* base, std::size_t p, std::size_t size) {
    if (p >= size || IsBlank(base[p])) return true;
    return base[p] == '/' && p + 1 < size && (base[p + 1] == '/' || base[p + 1] == '*');
}

// ---- scans over many bytes --------------------------------------------------------------
// The text is looked at 16 bytes at a time where it has them: most of a large file is
// indentation, names and numbers, and a byte-by-byte loop spends most of the reading there.

// Set bits of a mask of 16 bytes' line feeds: few, so clearing them one by one beats a count
// that this build's instruction set lacks.
inline std::int32_t Bits(unsigned mask) {
    std::int32_t n = 0;
    for (; mask; mask &= mask - 1) ++n;
    return n;
}

#if defined(__SSE2__)
struct Bytes16 {
    __m128i v;
    explicit Bytes16(const char* p) : v(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) {}
    unsigned Is(char c) const { return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)))); }
};
#endif

// The first byte at or after `pos` that is not blank; `line` grows by the line feeds passed.
inline std::size_t SkipBlanks(const char* base, std::size_t pos, std::size_t size, std::int32_t& line) {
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
inline std::size_t TokenEnd(const char* base, std::size_t pos, std::size_t size) {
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
// passed.
inline std::size_t QuoteOrBackslash(const char* base, std::size_t pos, std::size_t size, std::int32_t& line) {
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

// The first quote at or after `pos`, or `size`; `line` grows by the line feeds passed.
inline std::size_t NextQuote(const char* base, std::size_t pos, std::size_t size, std::int32_t& line) {
    const void* q = pos < size ? std::memchr(base + pos, '"', size - pos) : nullptr;
    const std::size_t at = q ? static_cast<std::size_t>(static_cast<const char*>(q) - base) : size;
    for (const char* p = base + pos; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(base + at - p))));
         ++p)
        ++line;
    return at;
}

// White space and comments from `pos`: where the next token begins, or `size`. A comment
// begins only where a token could: "//" runs to the end of its line, "/*" to the first "*/"
// after it (a text that ends inside it ends it).
inline std::size_t SkipGap(const char* base, std::size_t pos, std::size_t size, std::int32_t& line) {
    for (;;) {
        pos = SkipBlanks(base, pos, size, line);
        if (pos + 1 >= size || base[pos] != '/') return pos;
        if (base[pos + 1] == '/') {
            const void* lf = std::memchr(base + pos + 2, '\n', size - pos - 2);
            if (!lf) return size;
            ++line;
            pos = static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1;
        } else if (base[pos + 1] == '*') {
            const std::string_view rest(base + pos + 2, size - pos - 2);
            const std::size_t close = rest.find("*/");
            const std::size_t stop = close == std::string_view::npos ? size : pos + 2 + close + 2;
            for (const char* p = base + pos + 2; p < base + stop; ++p)
                if (*p == '\n') ++line;
            pos = stop;
        } else {
            return pos;
        }
    }
}

// ---- quoted strings -------------------------------------------------------------------------

enum class StringStop : std::uint8_t {
    Closed,   // at the closing quote
    Fork,     // at a backslash-quote before white space: the end of the string, or a quote in it
    TextEnd,  // the text ended inside the string
};

struct StringScan {
    StringStop stop;
    std::size_t at;  // the closing quote, the quote of the fork, or the text's size
    bool escaped;    // the content holds a quote written twice or after a backslash
};

// Reads a string's content from `pos` to where it closes or forks. One rule for a quote,
// wherever a string stands: a quote closes the string, unless a second quote follows it (the two
// are one quote character) or it follows a backslash (a quote character when anything but white
// space follows it; before white space the text alone cannot tell, which is the fork). Files
// write quotes inside strings both ways, so the first quote does not close every string, as a
// text without any escape would have it; a closing quote with a token right behind it is no
// form files write. Two backslashes are two characters, kept as written, as the text has no
// escape for a backslash; the quote after them is not after a backslash.
inline StringScan ScanString(const char* base, std::size_t pos, std::size_t size, std::int32_t& line) {
    bool escaped = false;
    for (std::size_t i = pos;;) {
        i = QuoteOrBackslash(base, i, size, line);
        if (i >= size) return {StringStop::TextEnd, size, escaped};
        if (base[i] == '\\') {
            if (i + 1 < size && base[i + 1] == '\\') {
                i += 2;
            } else if (i + 1 < size && base[i + 1] == '"') {
                if (Delimits(base, i + 2, size)) return {StringStop::Fork, i + 1, escaped};
                escaped = true;
                i += 2;
            } else {
                ++i;
            }
            continue;
        }
        if (i + 1 < size && base[i + 1] == '"') {
            escaped = true;
            i += 2;
            continue;
        }
        return {StringStop::Closed, i, escaped};
    }
}

// ---- tokens of an A2ML block ----------------------------------------------------------------

struct A2mlToken {
    std::size_t begin, end;  // the token's text: a string's content without its quotes
    std::size_t next;        // where the text after it goes on
};

// A token of A2ML, whose own grammar writes strings beside brackets ("("EVENT" uint)*"): a
// quote opens a string wherever it stands and the string runs to the next quote. A token that
// begins with a quote is that string; any other runs to the next white space outside its
// strings, and the one white-space byte after it is passed.
inline A2mlToken ReadA2mlToken(const char* base, std::size_t pos, std::size_t size, std::int32_t& line) {
    if (base[pos] == '"') {
        const std::size_t close = NextQuote(base, pos + 1, size, line);
        return {pos + 1, close, close < size ? close + 1 : size};
    }
    std::size_t i = pos;
    while (i < size && !IsBlank(base[i])) {
        if (base[i] != '"') {
            ++i;
            continue;
        }
        i = NextQuote(base, i + 1, size, line);
        if (i < size) ++i;
    }
    std::size_t next = i;
    if (i < size) {
        if (base[i] == '\n') ++line;
        next = i + 1;
    }
    return {pos, i, next};
}

// ---- the blocks the tokens open and close ---------------------------------------------------

enum class Mode : std::uint8_t { A2l, A2ml };

// What the last token asks of the next one.
enum class Pending : std::uint8_t {
    None,
    Name,         // after "/begin": the block's name
    EndName,      // after "/end": the name of the block it closes
    A2mlEndName,  // after "/end" inside A2ML: "A2ML" closes the block
    IncludeName,  // after "/include": the name of a file not read
};

struct LexState {
    Mode mode = Mode::A2l;
    Pending pending = Pending::None;
    bool operator==(const LexState&) const = default;
};

// The parameters of an open block, counted up to what its record needs (A2lBlockParams.h);
// a table's count parameter raises the need by its entries.
class ParamCount {
public:
    void start(std::string_view block) { start(A2lNeedsOf(block)); }
    void start(const A2lBlockNeeds& needs) {
        needs_ = needs;
        required_ = needs_.positional;
        count_ = 0;
    }
    const A2lBlockNeeds& needs() const { return needs_; }
    void add(std::string_view tok) {
        if (count_ >= required_) return;
        if (count_ == needs_.countAt) {
            // Bounded, so that a count no file writes cannot overflow the need.
            const std::uint64_t entries = std::min<std::uint64_t>(ParseA2lUInt(tok), 1u << 20);
            required_ = needs_.positional + static_cast<int>(entries) * needs_.entryWidth;
        }
        ++count_;
    }
    bool isShort() const { return count_ < required_; }
    bool operator==(const ParamCount& o) const { return count_ == o.count_ && required_ == o.required_; }
    // Whether this block, given the same tokens from here on as `o`, closes short no more
    // often: it needs as much and holds as many parameters, and a table's count lies behind
    // both or neither has more.
    bool atLeast(const ParamCount& o) const {
        return required_ == o.required_ && count_ >= o.count_ &&
               (needs_.countAt < 0 || o.count_ > needs_.countAt || count_ == o.count_);
    }

private:
    A2lBlockNeeds needs_;
    int required_ = 0;
    int count_ = 0;
};

// What a run of tokens did to the blocks, as the look at a quote's readings weighs them.
struct BlockTally {
    int blockWords = 0;  // "/begin" and "/end" acted on
    int dropped = 0;     // blocks closed with fewer parameters than their record needs
};

// Follows one token as the block reader takes it: "/begin" and a name open a block ("A2ML"
// one read by A2ML's rules up to "/end A2ML"), "/end" and the name close it, "/include" takes
// the next token as a file name unless it is a block word; any other token is a parameter of
// the innermost open block. `Stack` holds the open blocks (depth, top, push, pop, addParam).
// False where the reader fails: "/end" with another block's name.
template <class Stack>
bool Follow(LexState& s, Stack& stack, std::string_view tok, BlockTally& tally) {
    switch (s.pending) {
    case Pending::Name:
        s.pending = Pending::None;
        stack.push(tok);
        if (tok == "A2ML") s.mode = Mode::A2ml;
        return true;
    case Pending::EndName:
        s.pending = Pending::None;
        if (stack.depth() == 0 || stack.top() != tok) return false;
        if (stack.pop()) ++tally.dropped;
        return true;
    case Pending::A2mlEndName:
        s.pending = Pending::None;
        if (tok == "A2ML") {
            stack.pop();
            s.mode = Mode::A2l;
        }
        return true;
    case Pending::IncludeName:
        s.pending = Pending::None;
        if (!IsBegin(tok) && !IsEnd(tok)) return true;
        break;
    case Pending::None: break;
    }
    if (s.mode == Mode::A2ml) {
        if (IsEnd(tok)) s.pending = Pending::A2mlEndName;
    } else if (tok.empty() || tok[0] != '/') {
        stack.addParam(tok);
    } else if (IsBegin(tok)) {
        s.pending = Pending::Name;
        ++tally.blockWords;
    } else if (IsEnd(tok) && stack.depth() > 0) {
        s.pending = Pending::EndName;
        ++tally.blockWords;
    } else if (IsInclude(tok)) {
        s.pending = Pending::IncludeName;
    } else {
        // Outside every block "/end" is a top-level token like any other.
        stack.addParam(tok);
    }
    return true;
}

// The blocks open at the tokenizer's place, each with its name kept as its own text (the text
// behind the reader may be let go) and its parameters counted up to what its record needs;
// the levels are reused as blocks close and open.
class OpenBlocks {
public:
    std::size_t depth() const { return depth_; }
    std::string_view top() const { return levels_[depth_ - 1].name; }
    // The name, parameters and need of the block `k` levels below the top one.
    std::string_view nameBelow(std::size_t k) const { return levels_[depth_ - 1 - k].name; }
    const ParamCount& paramsBelow(std::size_t k) const { return levels_[depth_ - 1 - k].params; }

    void push(std::string_view name) {
        if (depth_ == levels_.size()) levels_.emplace_back();
        Level& l = levels_[depth_++];
        // A level mostly opens the same kind of block as last time (one measurement after the
        // other): its name and needs stay.
        if (l.name != name) {
            l.name.assign(name);
            l.params.start(name);
        } else {
            l.params.start(l.params.needs());
        }
    }
    void addParam(std::string_view tok) {
        if (depth_ > 0) levels_[depth_ - 1].params.add(tok);
    }
    // True when the block closed had fewer parameters than its record needs.
    bool pop() { return levels_[--depth_].params.isShort(); }

private:
    struct Level {
        std::string name;
        ParamCount params;
    };
    std::vector<Level> levels_;
    std::size_t depth_ = 0;
};

}  // namespace a2llex
