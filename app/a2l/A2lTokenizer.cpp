#include "app/a2l/A2lTokenizer.h"

#include <algorithm>
#include <cstring>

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

}  // namespace

A2lTokenizer::A2lTokenizer(std::string_view text, bool noNul) : text_(text) {
    const void* nul = text.empty() || noNul ? nullptr : std::memchr(text.data(), '\0', text.size());
    if (nul)
        text_ = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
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
            // A backslash escapes a quote or a backslash after it; any other stays as it is.
            if (i + 1 < size && (base[i + 1] == '"' || base[i + 1] == '\\')) {
                escaped = true;
                ++i;
            }
        }
        token.end = i;
        nextPos = i < size ? i + 1 : size;  // an unterminated string runs to the end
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
