#pragma once
// Which reading of a backslash-quote before white space a text is written in. Such a quote ends
// a string that ends in a backslash (a Windows folder, "C:\tmp\") or is a quote inside a string
// ("Pipe 2\" "); the text alone cannot tell. Both readings are followed from the quote, token by
// token, by the tokenizer's own rules (A2lLexer.h), each splitting again at every further such
// quote, until they meet at the same place with the same blocks open, one of them breaks the
// blocks or the text ends. Of two readings the better one
//   1. keeps the blocks whole: it closes no block by another block's name and leaves no string
//      or block open at the end of the text;
//   2. closes fewer blocks with fewer parameters than their records need (A2lBlockParams.h):
//      the generators drop such an object;
//   3. shows fewer marks of a misread text: a quote inside a bare token, "*/" outside a comment,
//      a closing quote with a token right behind it (a text as files write it has none; block
//      words out of strings that were meant as text, "/begin" and "/end" both, may have them);
//   4. reads more block words ("/begin", "/end"), so keeps every object a string would swallow.
// Where neither is better the text is truly ambiguous: the quote ends the string, as a quote
// does wherever no other reading does better, and the choice is marked as in doubt, so that the
// reader names its line.
#include <cstddef>
#include <string_view>
#include <vector>

#include "app/a2l/A2lLexer.h"

class A2lQuoteReadings {
public:
    struct Choice {
        std::size_t quote = 0;  // the quote of a backslash-quote before white space
        bool ends = false;      // read as the end of its string
        bool inDoubt = false;   // no reading did better
    };

    // Most bytes one decision follows past its quote.
    static constexpr std::size_t kWindow = std::size_t{1} << 20;
    // Most readings followed side by side.
    static constexpr std::size_t kMaxReadings = 64;

    // The choices of the reading taken for the quote at `quote`, inside the string whose content
    // begins at `start`, with `state` and `open` as they stand before that string: this quote's
    // first, then those of the further such quotes the reading passed, in text order. `budget`
    // is what the tokenizer may still look ahead in its text; it shrinks by the bytes followed.
    static std::vector<Choice> Decide(std::string_view text, std::size_t start, std::size_t quote,
                                      const a2llex::LexState& state, const a2llex::OpenBlocks& open,
                                      std::size_t& budget);
};
