#include "app/a2l/A2lTokenizer.h"

#include <algorithm>
#include <cstring>

namespace {

std::int32_t CountLineFeeds(const char* begin, const char* end) {
    return static_cast<std::int32_t>(std::count(begin, end, '\n'));
}

}  // namespace

A2lTokenizer::A2lTokenizer(std::string_view text) : text_(text) {
    const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
    if (nul)
        text_ = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
}

bool A2lTokenizer::next(std::size_t pos, A2lToken& token, std::size_t& nextPos, std::int32_t& line) {
    const char* const base = text_.data();
    const std::size_t size = text_.size();

    // White space and comments.
    while (pos < size) {
        char c = base[pos];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++pos;
        } else if (c == '\n') {
            ++line;
            ++pos;
        } else if (c == '/' && pos + 1 < size && base[pos + 1] == '/') {
            const void* lf = std::memchr(base + pos + 2, '\n', size - pos - 2);
            if (!lf) {
                pos = size;
            } else {
                ++line;
                pos = static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1;
            }
        } else if (c == '/' && pos + 1 < size && base[pos + 1] == '*') {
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
        for (; i < size; ++i) {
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
            if (base[i] == '\\' && i + 1 < size && (base[i + 1] == '"' || base[i + 1] == '\\')) {
                escaped = true;
                ++i;
                continue;
            }
            if (base[i] == '\n') ++line;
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

    std::size_t i = pos;
    while (i < size) {
        char c = base[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') break;
        ++i;
    }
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
