#pragma once
// Splits an A2L text into tokens: white space and "//" and "/*" comments separate them,
// a quoted string is one token without its quotes ("" and \" stand for " inside it, a
// doubled backslash for one), anything else runs to the next white space. The text ends at its first NUL byte.
// No scan reads past the end of the text.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

struct A2lToken {
    std::string_view text;  // the token's content (quotes removed, escapes resolved)
    std::size_t end = 0;    // offset just past the content in the text (the closing quote)
};

class A2lTokenizer {
public:
    // `noNul`: the caller has already cut the text at its first NUL byte.
    explicit A2lTokenizer(std::string_view text = {}, bool noNul = false);

    // The token at or after `pos`: false at the end of the text. `next` is where the
    // following call goes on; `line` grows by every line feed passed over.
    bool next(std::size_t pos, A2lToken& token, std::size_t& next, std::int32_t& line);

    std::string_view text() const { return text_; }

    // A copy of a token that stays valid when the text itself is let go.
    std::string_view keep(std::string_view token) { return resolved_.emplace_back(token); }

private:
    std::string_view text_;
    // Quoted strings that held escapes, stored resolved, and kept copies; tokens view into
    // these (a deque never moves its elements). Both are rare, so this stays small.
    std::deque<std::string> resolved_;
};
