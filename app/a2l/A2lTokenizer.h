#pragma once
// Splits an A2L text into tokens, one after the other as the block reader asks for them: white
// space and "//" and "/*" comments separate them, a quoted string is one token without its
// quotes, anything else runs to the next white space. The text ends at its first NUL byte. No
// scan reads past the end of the text.
//
// The text is read once, with one rule for a quote wherever a string stands (A2lLexer.h): a
// quote written twice, or after a backslash, is a quote inside the string, two backslashes stay
// two. The tokenizer follows the blocks the tokens open and close, so it reads an A2ML block by
// A2ML's own rules, where a string may follow a bracket. A backslash-quote before white space is
// the one place the text alone cannot settle: it ends a string that ends in a backslash (a
// Windows folder, "C:\tmp\") or is a quote inside one ("Pipe 2\" "); the reading that keeps the
// file's blocks and objects whole is taken (A2lQuoteReadings), and where both do alike the line
// is named in the notes, as is a string that holds a line starting with "/begin" or "/end".
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "app/a2l/A2lFileText.h"
#include "app/a2l/A2lLexer.h"
#include "app/a2l/A2lQuoteReadings.h"
#include "app/a2l/A2lReadNote.h"

struct A2lToken {
    std::string_view text;  // the token's content (quotes removed, escaped quotes resolved)
    std::size_t end = 0;    // offset just past the content in the text (the closing quote)
};

class A2lTokenizer {
public:
    // `noNul`: the caller has already cut the text at its first NUL byte.
    explicit A2lTokenizer(std::string_view text = {}, bool noNul = false);

    // The token at or after `pos`, where the previous call's `next` pointed (or 0): false at
    // the end of the text. `next` is where the following call goes on; `line` grows by every
    // line feed passed over.
    bool next(std::size_t pos, A2lToken& token, std::size_t& next, std::int32_t& line);

    std::string_view text() const { return text_; }

    // A copy of a token that stays valid when the text itself is let go.
    std::string_view keep(std::string_view token) { return resolved_.emplace_back(token); }

    // How the reading of the text's bytes above 0x7F was chosen (A2lFileText): where it names
    // texts, every token that holds such a byte is named in the notes. It outlives the
    // tokenizer's use.
    // `otherRuns`: where the texts of a file read as UTF-8 that were read in another page begin.
    void setChoice(const A2lPageChoice* choice, const std::vector<std::size_t>* otherRuns = nullptr) {
        choice_ = choice && choice->namesTexts() ? choice : nullptr;
        otherRuns_ = otherRuns;
    }

    // What the text could not be read as plainly written, so far; the reader adds its own.
    A2lReadNotes& notes() { return notes_; }

private:
    void readString(std::size_t pos, A2lToken& token, std::size_t& next, std::int32_t& line);
    // Whether the backslash-quote at `quote`, in the string whose content begins at `start`,
    // ends the string.
    bool quoteEnds(std::size_t start, std::size_t quote, std::int32_t line);
    // Names a string [start, end) that holds a line starting with "/begin" or "/end".
    void checkLinesInside(std::size_t start, std::size_t end, std::int32_t openLine);
    void noteDecoded(std::size_t start, const A2lToken& token, std::int32_t line);
    void logDoubt(std::int32_t line, const char* format, ...) __attribute__((format(printf, 3, 4)));

    std::string_view text_;
    a2llex::LexState state_;
    a2llex::OpenBlocks open_;
    // Choices made ahead, in text order, for the backslash-quotes still to come.
    std::deque<A2lQuoteReadings::Choice> decided_;
    // Bytes the looks past a backslash-quote may still read in this text: a bound of a few
    // times the text, so that no text makes the reading slow.
    std::size_t lookBudget_ = 0;
    int doubts_ = 0;  // lines logged as in doubt
    A2lReadNotes notes_;
    const A2lPageChoice* choice_ = nullptr;
    const std::vector<std::size_t>* otherRuns_ = nullptr;
    std::size_t notedUpTo_ = 0;  // the end of the last token named
    // Quoted strings that held escapes, stored resolved, and kept copies; tokens view into
    // these (a deque never moves its elements). Both are rare, so this stays small.
    std::deque<std::string> resolved_;
};
