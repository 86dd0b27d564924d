/*
 * Turns a text into tokens one call at a time. Each `next` call skips the gap, picks a reader by
 * the lexer mode and the first character, and may name the token in the notes. Only then does it
 * feed the token to `Follow`, which updates the mode and the open blocks that the next call and
 * `quoteEnds` work from. Calls must therefore go forward through the text, each from the offset
 * the last one gave. Doubts about quoted strings go both to the log, up to a limit, and to the
 * notes.
 */
#include "app/a2l/A2lTokenizer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/a2l/A2lLog.h"
#include "platform/TextForm.h"

namespace {

// Where a line inside [from, to) starts with "/begin" or "/end": the keyword and its line
// (counted from `line`, the line of `from`); an empty keyword when none does.
std::string_view BlockWordInside(const char* base, std::size_t from, std::size_t to, std::int32_t& line) {
    // The search only reacts to a line feed, so a keyword on the line of `from` itself is not
    // found. On a hit `line` is the keyword's own line; otherwise it has counted each line feed in
    // the range.
    for (std::size_t p = from; p < to; ++p) {
        if (base[p] != '\n') continue;
        ++line;
        std::size_t q = p + 1;
        while (q < to && (base[q] == ' ' || base[q] == '\t' || base[q] == '\r')) ++q;
        std::size_t e = q;
        while (e < to && !a2llex::IsBlank(base[e])) ++e;
        const std::string_view word(base + q, e - q);
        if (a2llex::IsBegin(word) || a2llex::IsEnd(word)) return word;
    }
    return {};
}

// The limit holds for the log alone: the notes still receive each doubt.
constexpr int kMaxDoubtLines = 100;

}  // namespace

A2lTokenizer::A2lTokenizer(std::string_view text, bool noNul) : text_(text) {
    // An empty view may carry a null data pointer, which must not be handed to memchr.
    const void* nul = text.empty() || noNul ? nullptr : std::memchr(text.data(), '\0', text.size());
    if (nul)
        text_ = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    // Taken from the text as cut above. A text of 1000 bytes gets 4000 + 1048576 = 1052576, so
    // short texts have ample room too.
    lookBudget_ = 4 * text_.size() + (std::size_t{1} << 20);
}

void A2lTokenizer::logDoubt(std::int32_t line, const char* format, ...) {
    if (++doubts_ > kMaxDoubtLines) {
        // Doubt 101 writes the closing line; from 102 on nothing is logged.
        if (doubts_ == kMaxDoubtLines + 1)
            LogA2lError("A2LParser::nextToken", __LINE__, "[Line %d] more quoted strings in doubt, not listed", line);
        return;
    }
    // A longer message is cut to 511 characters and stays terminated. It is logged through "%s",
    // so a percent sign in it is not taken as a conversion.
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    LogA2lError("A2LParser::nextToken", __LINE__, "%s", message);
}

// Decisions are used up in text order. Those for quotes already passed are dropped, and when the
// front is not for this quote the whole queue is replaced by a new `Decide`, whose first choice is
// taken as the one for `quote`.
bool A2lTokenizer::quoteEnds(std::size_t start, std::size_t quote, std::int32_t line) {
    while (!decided_.empty() && decided_.front().quote < quote) decided_.pop_front();
    if (decided_.empty() || decided_.front().quote != quote) {
        const std::vector<A2lQuoteReadings::Choice> choices =
            A2lQuoteReadings::Decide(text_, start, quote, state_, open_, lookBudget_);
        decided_.assign(choices.begin(), choices.end());
    }
    const A2lQuoteReadings::Choice choice = decided_.front();
    decided_.pop_front();
    if (choice.inDoubt) {
        logDoubt(line, "[Line %d] in doubt whether \\\" ends its quoted string, read as %s", line,
                 choice.ends ? "its end" : "a quote inside it");
        A2lReadNote note;
        note.kind = A2lReadNote::Kind::QuoteInDoubt;
        note.line = line;
        note.readAsEnd = choice.ends;
        notes_.add(std::move(note));
    }
    return choice.ends;
}

void A2lTokenizer::checkLinesInside(std::size_t start, std::size_t end, std::int32_t openLine) {
    std::int32_t at = openLine;
    // `at` starts as the line of the opening quote and comes back as the line of the keyword, so
    // both can be named.
    const std::string_view word = BlockWordInside(text_.data(), start, std::min(end, text_.size()), at);
    if (word.empty()) return;
    logDoubt(openLine, "[Line %d] the quoted string that begins here holds %.*s at the start of line %d: its end is in doubt",
             openLine, static_cast<int>(word.size()), word.data(), at);
    A2lReadNote note;
    note.kind = A2lReadNote::Kind::StringHoldsBlock;
    note.line = openLine;
    note.name = std::string(word);
    note.otherLine = at;
    notes_.add(std::move(note));
}

// `pos` is the offset of the opening quote. The scan halts at each backslash-quote that could be
// read either way and goes on behind it when it belongs to the string. If it ends the string, the
// backslash before it stays in the content.
void A2lTokenizer::readString(std::size_t pos, A2lToken& token, std::size_t& nextPos, std::int32_t& line) {
    const char* const base = text_.data();
    const std::size_t size = text_.size();
    const std::int32_t openLine = line;
    const std::size_t start = pos + 1;
    std::size_t i = start;
    bool escaped = false;
    std::size_t end;
    for (;;) {
        const a2llex::StringScan scan = a2llex::ScanString(base, i, size, line);
        escaped = escaped || scan.escaped;
        end = scan.at;
        if (scan.stop != a2llex::StringStop::Fork || quoteEnds(start, scan.at, line)) break;
        escaped = true;  // the quote is the string's
        i = scan.at + 1;
    }
    // An offset in the text, not a length of `token.text`, which is shorter once escapes are
    // resolved.
    token.end = end;
    nextPos = end < size ? end + 1 : size;  // an unterminated string runs to the end
    if (line != openLine) checkLinesInside(start, end, openLine);
    if (!escaped) {
        token.text = text_.substr(start, end - start);
        return;
    }
    // A quote written twice or after a backslash is one quote; two backslashes stay as written,
    // as the text has no escape for a backslash.
    std::string& out = resolved_.emplace_back();
    out.reserve(end - start);
    for (std::size_t k = start; k < end; ++k) {
        // The pair of backslashes must be tested first. From \\"" this makes \\", whereas pairing
        // the second backslash with the first quote would give \"". The checks against `end` keep
        // a last lone backslash as it is.
        if (base[k] == '\\' && k + 1 < end && base[k + 1] == '\\') out.push_back(base[k++]);
        else if ((base[k] == '\\' || base[k] == '"') && k + 1 < end && base[k + 1] == '"') ++k;
        out.push_back(base[k]);
    }
    token.text = out;
}

void A2lTokenizer::noteDecoded(std::size_t start, const A2lToken& token, std::int32_t line) {
    // A token that begins before the end of the last one named is not named again.
    if (start < notedUpTo_ || !A2lFindHighByte(token.text.data(), token.text.size())) return;
    // Where texts were read in the reading beside the file's (A2lPageChoice::runsInOther), those
    // read in a page are named: in a file read as UTF-8 those, in a file of a page the others.
    const bool mixed = choice_->runsInOther != 0;
    if (mixed) {
        bool readOtherwise = false;
        if (otherRuns_) {
            // Needs the run offsets in ascending order. With runs at 40, 110 and 300, a token from
            // 100 to 120 finds 110 and counts as read otherwise; one from 120 to 130 finds 300 and
            // does not.
            const auto run = std::lower_bound(otherRuns_->begin(), otherRuns_->end(), start);
            readOtherwise = run != otherRuns_->end() && *run < token.end;
        }
        if (readOtherwise != (choice_->taken == A2lCodePage::Utf8)) return;
    }
    notedUpTo_ = token.end;
    A2lReadNote note;
    const bool asUtf8 = choice_->taken == A2lCodePage::Utf8 && !mixed;
    note.kind = asUtf8 ? A2lReadNote::Kind::TextInDoubt : A2lReadNote::Kind::TextDecoded;
    note.line = line;
    // Enough of it for the user to know it by, cut where a character begins.
    constexpr std::size_t kShown = 60;
    // If a three-byte character fills bytes 58 to 60, byte 60 is a continuation byte, so the cut
    // moves back to 58. A text of 60 bytes or fewer is shown whole.
    std::size_t cut = std::min(token.text.size(), kShown);
    while (cut < token.text.size() && cut > 0 && (static_cast<unsigned char>(token.text[cut]) & 0xC0) == 0x80) --cut;
    note.name = std::string(token.text.substr(0, cut));
    if (cut < token.text.size()) note.name += "...";
    // Where UTF-8 and a page were weighed against each other, the text as the other reads it,
    // for the texts the result lists.
    const bool weighed = choice_->why != A2lPageChoice::Why::Sure && choice_->why != A2lPageChoice::Why::NotUtf8 && !mixed &&
                         (asUtf8 || choice_->other == A2lCodePage::Utf8);
    if (weighed && notes_.count(note.kind) < A2lReadNotes::kMaxListedOfKind) {
        // Views the name without the dots added above, so they are not converted along with it.
        const std::string_view shown(note.name.data(), cut);
        bool lossless = true;
        note.other = asUtf8 ? A2lFileText::ToUtf8(shown, choice_->other)
                            : A2lFileText::FromUtf8(shown, choice_->taken, &lossless);
        // A reading that loses characters or is not UTF-8 is left empty rather than shown damaged.
        if (!lossless || !plat::IsUtf8(note.other)) note.other.clear();
        else if (cut < token.text.size()) note.other += "...";
    }
    notes_.add(std::move(note));
}

bool A2lTokenizer::next(std::size_t pos, A2lToken& token, std::size_t& nextPos, std::int32_t& line) {
    const char* const base = text_.data();
    const std::size_t size = text_.size();
    pos = a2llex::SkipGap(base, pos, size, line);
    if (pos >= size) return false;
    // Taken after the gap and before the token, so a note names the line where the token begins
    // even if a string spans several.
    const std::int32_t startLine = line;

    if (state_.mode == a2llex::Mode::A2ml) {
        const a2llex::A2mlToken t = a2llex::ReadA2mlToken(base, pos, size, line);
        token.text = text_.substr(t.begin, t.end - t.begin);
        token.end = t.end;
        nextPos = t.next;
    } else if (base[pos] == '"') {
        readString(pos, token, nextPos, line);
    } else {
        const std::size_t i = a2llex::TokenEnd(base, pos, size);
        token.text = text_.substr(pos, i - pos);
        token.end = i;
        if (i < size) {
            // The white space that ends the token is consumed here, and the next gap starts behind
            // it. Its line feed would go uncounted otherwise.
            if (base[i] == '\n') ++line;
            nextPos = i + 1;
        } else {
            nextPos = size;
        }
    }
    if (choice_ && state_.mode != a2llex::Mode::A2ml) noteDecoded(pos, token, startLine);
    a2llex::BlockTally tally;  // weighed by the looks ahead only
    // Done last, so a quote in doubt is judged by the state before its own string.
    a2llex::Follow(state_, open_, token.text, tally);
    return true;
}
