#include "app/a2l/A2lQuoteReadings.h"

#include <algorithm>
#include <utility>

namespace a2llex {
namespace {

// The blocks open in one reading: those open where the decision began, less the ones it closed,
// and the ones it opened since, whose names lie in the text ahead; each with its parameters
// counted up to what its record needs.
struct ReadingBlocks {
    struct Opened {
        std::string_view name;
        ParamCount params;
        bool operator==(const Opened&) const = default;
    };
    const OpenBlocks* base = nullptr;
    std::size_t closed = 0;
    ParamCount baseTop;  // of the innermost block still open from those below the decision
    std::vector<Opened> opened;

    explicit ReadingBlocks(const OpenBlocks* open) : base(open) {
        if (open->depth()) baseTop = open->paramsBelow(0);
    }
    std::size_t depth() const { return base->depth() - closed + opened.size(); }
    std::string_view top() const { return opened.empty() ? base->nameBelow(closed) : opened.back().name; }
    void push(std::string_view name) {
        opened.push_back({name, {}});
        opened.back().params.start(name);
    }
    void addParam(std::string_view tok) {
        if (!opened.empty()) opened.back().params.add(tok);
        else if (closed < base->depth()) baseTop.add(tok);
    }
    bool pop() {
        if (!opened.empty()) {
            const bool dropped = opened.back().params.isShort();
            opened.pop_back();
            return dropped;
        }
        const bool dropped = baseTop.isShort();
        ++closed;
        baseTop = closed < base->depth() ? base->paramsBelow(closed) : ParamCount();
        return dropped;
    }
    bool operator==(const ReadingBlocks& o) const {
        return closed == o.closed && baseTop == o.baseTop && opened == o.opened;
    }
    // The same blocks open, each with at least the parameters it has in `o`.
    bool atLeast(const ReadingBlocks& o) const {
        if (closed != o.closed || opened.size() != o.opened.size() || !baseTop.atLeast(o.baseTop)) return false;
        for (std::size_t i = 0; i < opened.size(); ++i)
            if (opened[i].name != o.opened[i].name || !opened[i].params.atLeast(o.opened[i].params)) return false;
        return true;
    }
};

struct Reading {
    explicit Reading(const OpenBlocks* open) : blocks(open) {}
    std::size_t pos = 0;          // the next token's start, or where the open string goes on
    std::size_t stringStart = 0;  // the open string's content
    bool inString = false;
    bool atEnd = false;  // the text ended
    bool broken = false;
    LexState state;
    ReadingBlocks blocks;
    BlockTally tally;
    int marks = 0;
    std::vector<A2lQuoteReadings::Choice> choices;

    bool live() const { return !atEnd && !broken; }
    // At the same place between tokens, so that the same tokens follow for both.
    bool inStepWith(const Reading& o) const {
        return !inString && !o.inString && pos == o.pos && atEnd == o.atEnd && state == o.state;
    }
};

// >0 when `a` keeps the text whole better than `b`, <0 when `b` does, 0 when neither.
int Better(const Reading& a, const Reading& b) {
    if (a.broken != b.broken) return a.broken ? -1 : 1;
    if (a.tally.dropped != b.tally.dropped) return a.tally.dropped < b.tally.dropped ? 1 : -1;
    if (a.marks != b.marks) return a.marks < b.marks ? 1 : -1;
    if (a.tally.blockWords != b.tally.blockWords) return a.tally.blockWords > b.tally.blockWords ? 1 : -1;
    return 0;
}

// The first choice where two readings part.
std::size_t WhereTheyPart(const Reading& a, const Reading& b) {
    std::size_t k = 0;
    while (k < a.choices.size() && k < b.choices.size() && a.choices[k].ends == b.choices[k].ends) ++k;
    return k;
}

// Of two readings neither better: the one that read the first quote where they part as its
// string's end.
Reading& EndsFirst(Reading& a, Reading& b) {
    const std::size_t k = WhereTheyPart(a, b);
    return k < b.choices.size() && b.choices[k].ends ? b : a;
}

// Neither of two readings did better: the quote where they part is marked as in doubt in the
// one kept.
void MarkInDoubt(const Reading& a, const Reading& b, Reading& kept) {
    const std::size_t k = WhereTheyPart(a, b);
    if (k < kept.choices.size()) kept.choices[k].inDoubt = true;
}

class Follower {
public:
    Follower(std::string_view text, std::size_t& budget) : base_(text.data()), size_(text.size()), budget_(budget) {}

    std::vector<A2lQuoteReadings::Choice> Decide(std::size_t start, std::size_t quote, const LexState& state,
                                                 const OpenBlocks& open) {
        Reading first(&open);
        first.state = state;
        first.stringStart = start;
        Reading goesOn = first;
        goesOn.inString = true;
        goesOn.pos = quote + 1;
        goesOn.choices.push_back({quote, false, false});
        first.choices.push_back({quote, true, false});
        Close(first, quote);
        readings_.push_back(std::move(first));
        readings_.push_back(std::move(goesOn));

        const std::size_t window = quote + std::min(A2lQuoteReadings::kWindow, size_ - quote);
        for (;;) {
            DropBroken();
            if (readings_.size() == 1) break;
            Reading* next = nullptr;
            for (Reading& r : readings_)
                if (r.live() && (!next || r.pos < next->pos)) next = &r;
            if (!next) break;  // every one at the end of the text
            // Followed as far as a decision may look: the readings are weighed where they stand.
            if (next->pos >= window || budget_ == 0) break;
            const std::size_t index = static_cast<std::size_t>(next - readings_.data());
            Step(index);
            Meet(index);
            Prune();
        }
        // Whatever is left: the best, a tie going to the reading that ends its string.
        std::size_t best = 0;
        for (std::size_t i = 1; i < readings_.size(); ++i) {
            Reading& a = readings_[best];
            Reading& b = readings_[i];
            const int better = Better(b, a);
            if (better < 0) continue;
            Reading& kept = better > 0 ? b : EndsFirst(a, b);
            if (better == 0) MarkInDoubt(a, b, kept);
            best = &kept == &b ? i : best;
        }
        return std::move(readings_[best].choices);
    }

private:
    void Spend(std::size_t from, std::size_t to) {
        const std::size_t n = to > from ? to - from : 1;
        budget_ = budget_ > n ? budget_ - n : 0;
    }

    void Take(Reading& r, std::string_view tok) {
        if (!Follow(r.state, r.blocks, tok, r.tally)) r.broken = true;
    }

    // The string of `r` closes at `quote`.
    void Close(Reading& r, std::size_t quote) {
        Take(r, std::string_view(base_ + r.stringStart, quote - r.stringStart));
        if (!Delimits(base_, quote + 1, size_)) ++r.marks;  // "a"b: a token glued to a string
        r.inString = false;
        std::int32_t line = 0;
        r.pos = SkipGap(base_, quote + 1, size_, line);
    }

    // One token of reading `index` further; a further backslash-quote before white space
    // splits it in two.
    void Step(std::size_t index) {
        Reading& r = readings_[index];
        const std::size_t from = r.pos;
        std::int32_t line = 0;
        if (!r.inString) {
            if (r.pos >= size_) {
                r.atEnd = true;
                // The text may end only with every block closed and no block word waiting.
                if (r.blocks.depth() > 0 || r.state.pending == Pending::Name || r.state.pending == Pending::EndName)
                    r.broken = true;
                return;
            }
            if (r.state.mode == Mode::A2ml) {
                const A2mlToken t = ReadA2mlToken(base_, r.pos, size_, line);
                Take(r, std::string_view(base_ + t.begin, t.end - t.begin));
                r.pos = SkipGap(base_, t.next, size_, line);
                Spend(from, r.pos);
                return;
            }
            if (base_[r.pos] != '"') {
                const std::size_t end = TokenEnd(base_, r.pos, size_);
                const std::string_view tok(base_ + r.pos, end - r.pos);
                // A quote inside a bare token, or the end of a comment outside one: what the
                // tokens of a string or a comment look like when read out of step.
                if (tok.find('"') != std::string_view::npos) ++r.marks;
                if (tok.substr(0, 2) == "*/") ++r.marks;
                Take(r, tok);
                r.pos = SkipGap(base_, end, size_, line);
                Spend(from, r.pos);
                return;
            }
            r.inString = true;
            r.stringStart = r.pos + 1;
            r.pos = r.stringStart;
        }
        const StringScan scan = ScanString(base_, r.pos, size_, line);
        Spend(from, scan.at);
        if (scan.stop == StringStop::TextEnd) {
            r.broken = true;  // a string open at the end of the text
            r.atEnd = true;
            return;
        }
        if (scan.stop == StringStop::Closed) {
            Close(r, scan.at);
            return;
        }
        Reading goesOn = r;
        goesOn.pos = scan.at + 1;
        goesOn.choices.push_back({scan.at, false, false});
        r.choices.push_back({scan.at, true, false});
        Close(r, scan.at);
        readings_.push_back(std::move(goesOn));  // `r` is not used past this
    }

    // Too many side by side. First a reading goes that another in step with it outdoes whatever
    // follows: the same blocks open, each holding at least its parameters, and not worse so far
    // (as neither was shown better, the quote where they part is in doubt); then the worst.
    void Prune() {
        while (readings_.size() > A2lQuoteReadings::kMaxReadings) {
            if (!DropOutdone()) {
                std::size_t worst = 0;
                for (std::size_t i = 1; i < readings_.size(); ++i)
                    if (Better(readings_[i], readings_[worst]) <= 0) worst = i;
                readings_.erase(readings_.begin() + static_cast<std::ptrdiff_t>(worst));
            }
        }
    }

    bool DropOutdone() {
        for (std::size_t i = 0; i < readings_.size(); ++i)
            for (std::size_t j = 0; j < readings_.size(); ++j) {
                Reading& a = readings_[i];
                Reading& b = readings_[j];
                const int better = Better(a, b);
                if (i == j || better < 0 || !a.inStepWith(b) || !a.blocks.atLeast(b.blocks)) continue;
                if (better == 0) MarkInDoubt(a, b, a);
                readings_.erase(readings_.begin() + static_cast<std::ptrdiff_t>(j));
                return true;
            }
        return false;
    }

    // Readings that now go on alike are one: of two in step with the same blocks open, each
    // holding as many parameters, the better is kept, or on a tie the one the tie rule keeps.
    void Meet(std::size_t index) {
        for (std::size_t i = 0; i < readings_.size(); ++i) {
            Reading& a = readings_[i];
            Reading& b = readings_[index];
            if (i == index || !a.inStepWith(b) || !(a.blocks == b.blocks)) continue;
            const int better = Better(a, b);
            Reading& kept = better > 0 ? a : better < 0 ? b : EndsFirst(a, b);
            if (better == 0) MarkInDoubt(a, b, kept);
            readings_.erase(readings_.begin() + static_cast<std::ptrdiff_t>(&kept == &a ? index : i));
            return;
        }
    }

    // A broken reading goes once another is not broken.
    void DropBroken() {
        const bool anyWhole = std::any_of(readings_.begin(), readings_.end(), [](const Reading& r) { return !r.broken; });
        if (!anyWhole) return;
        readings_.erase(std::remove_if(readings_.begin(), readings_.end(), [](const Reading& r) { return r.broken; }),
                        readings_.end());
    }

    const char* base_;
    std::size_t size_;
    std::size_t& budget_;
    std::vector<Reading> readings_;
};

}  // namespace
}  // namespace a2llex

std::vector<A2lQuoteReadings::Choice> A2lQuoteReadings::Decide(std::string_view text, std::size_t start,
                                                               std::size_t quote, const a2llex::LexState& state,
                                                               const a2llex::OpenBlocks& open, std::size_t& budget) {
    return a2llex::Follower(text, budget).Decide(start, quote, state, open);
}
