#pragma once
// Splits an A2L text into tokens: white space and "//" and "/*" comments separate them,
// a quoted string is one token without its quotes ("" and \" stand for " inside it, a
// doubled backslash for one), anything else runs to the next white space. The text ends at its first NUL byte.
// No scan reads past the end of the text.
//
// Files write both a quote after a backslash inside a string and strings that end in a
// backslash (a Windows folder, "C:\tmp\"). Which one a backslash before a quote is, is read
// from the text that follows: the reading under which it stays well formed (no quote inside
// a bare token, a closing quote followed by white space, the file not ending inside a string)
// wins. Where both or neither do, the string is taken to end when the next thing is the end
// of the line, a keyword, a number or another string, and the line is logged as in doubt, as
// is a string that holds a line starting with "/begin" or "/end".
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
    // Whether the quote at `quote`, after a backslash inside a string, ends the string.
    bool quoteEndsString(std::size_t quote, std::int32_t line);
    // Logs a string [start, end) that holds a line starting with "/begin" or "/end".
    void checkLinesInside(std::size_t start, std::size_t end, std::int32_t openLine);
    void logDoubt(std::int32_t line, const char* format, ...) __attribute__((format(printf, 3, 4)));

    std::string_view text_;
    // Bytes the look past a backslash-quote may still read in this text: a bound of a few
    // times the text, so that no text makes the reading slow. Beyond it the next thing decides.
    std::size_t lookBudget_ = 0;
    int doubts_ = 0;  // lines logged as in doubt
    // Quoted strings that held escapes, stored resolved, and kept copies; tokens view into
    // these (a deque never moves its elements). Both are rare, so this stays small.
    std::deque<std::string> resolved_;
};
