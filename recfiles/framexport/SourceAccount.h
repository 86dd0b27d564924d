#pragma once
// The account of one source file's frames in an export: every frame read is
// placed in an output, left outside the time range or trigger windows the
// user chose, left out as carrying nothing the export was chosen to show, or
// dropped for a named reason. Close() balances it: what the others do not
// account for is itself a drop (kDropOther), so a frame refused where nobody
// named a reason is still counted and said.
#include "recfiles/framexport/XportLog.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace framexport {

// Why a frame is not converted. Each kind has its message (DropMessage).
enum DropKind : int {
    kDropOtherChannel,  // another channel than the source file's name gives
    kDropLength,        // a data length no frame has
    kDropNoSlot,        // a channel number past the slots
    kDropWideFrame,     // a CAN FD frame of more than 8 data bytes, in a format of classic frames
    kDropTriggerPoint,  // a trigger record the format leaves out
    kDropErrorFrame,    // an error frame the format cannot carry
    kDropDigitalInput,  // a digital input the format cannot carry
    kDropNoRenderer,    // the format renders nothing of the slot's kind
    kDropOther,         // none of the above: the rest of the balance
    kDropKinds
};

// The message key of a drop's reason. A kind without one does not compile:
// the static_assert below evaluates every kind, and falling off the switch
// is no constant.
constexpr int DropMessage(DropKind kind) {
    switch (kind) {
    case kDropOtherChannel: return kMsgDropOtherChannel;
    case kDropLength: return kMsgDropLength;
    case kDropNoSlot: return kMsgDropNoSlot;
    case kDropWideFrame: return kMsgDropWideFrame;
    case kDropTriggerPoint: return kMsgDropTriggerPoint;
    case kDropErrorFrame: return kMsgDropErrorFrame;
    case kDropDigitalInput: return kMsgDropDigitalInput;
    case kDropNoRenderer: return kMsgDropNoRenderer;
    case kDropOther: return kMsgDropOther;
    case kDropKinds: break;
    }
    throw "a drop kind without its message";
}

constexpr bool EveryDropHasItsMessage() {
    for (int kind = 0; kind < kDropKinds; ++kind)
        for (int other = 0; other < kind; ++other)
            if (DropMessage(static_cast<DropKind>(kind)) == DropMessage(static_cast<DropKind>(other))) return false;
    return true;
}
static_assert(EveryDropHasItsMessage(), "each drop kind has a message of its own");

// Whether frames dropped for the reason are the format's limit (a kind of
// frame it has no record for) rather than damage of the source: they end
// nothing, whatever the failure policy, and make no run a damaged one.
constexpr bool IsFormatLimit(DropKind kind) {
    switch (kind) {
    case kDropWideFrame:
    case kDropTriggerPoint:
    case kDropErrorFrame:
    case kDropDigitalInput:
    case kDropNoRenderer: return true;
    default: return false;
    }
}

struct SourceAccount {
    std::uint64_t frames = 0;          // records of the file seen
    std::uint64_t lastMicros = 0;      // the time of the last of them
    std::uint64_t backSteps = 0;       // records whose time lies before the one's before them
    std::uint64_t largestBack = 0;     // microseconds of the largest such step
    std::uint64_t largestBackAt = 0;   // the record after it, counted from 1
    std::uint64_t placed = 0;          // taken by an output's renderer
    std::uint64_t outside = 0;         // outside the chosen time range or trigger windows
    std::uint64_t unchosen = 0;        // carrying nothing the export shows (no selected signal)
    std::uint64_t shortened = 0;       // placed, but the format holds their data in part (a long CAN FD frame's first 8 bytes)
    std::array<std::uint64_t, kDropKinds> dropped{};
    // Frames before the start of their outputs, where new outputs began (the first such frame, from 1).
    std::uint64_t restarts = 0;
    std::uint64_t firstRestartAt = 0;
    // Frames further from the start of their outputs than the format's times
    // reach, where new outputs began (the first such frame, from 1).
    std::uint64_t passes = 0;
    std::uint64_t firstPassAt = 0;
    // Version-2 frames whose time word reads a pause of days or a clock set
    // back alike (WordTicks.h): how many, the first (from 1), its step as
    // read and as it could as well be (100 us ticks, two's complement).
    std::uint64_t doubts = 0;
    std::uint64_t firstDoubtAt = 0;
    std::uint64_t doubtRead = 0;
    std::uint64_t doubtOther = 0;

    // Counts a frame read at `micros` and notes a time that goes back.
    void Read(std::uint64_t micros) {
        ++frames;
        if (frames > 1 && micros < lastMicros) {
            ++backSteps;
            if (lastMicros - micros > largestBack) {
                largestBack = lastMicros - micros;
                largestBackAt = frames;
            }
        }
        lastMicros = micros;
    }
    void Drop(DropKind kind) { ++dropped[kind]; }
    // The frame just read is in doubt: `read` ticks on from the one before, or `other`.
    void Doubt(std::int64_t read, std::int64_t other) {
        if (doubts++ != 0) return;
        firstDoubtAt = frames;
        doubtRead = static_cast<std::uint64_t>(read);
        doubtOther = static_cast<std::uint64_t>(other);
    }

    std::uint64_t Accounted() const {
        std::uint64_t sum = placed + outside + unchosen;
        for (const std::uint64_t n : dropped) sum += n;
        return sum;
    }
    // Closes the balance once the file was read to its end: the frames no
    // other entry accounts for are dropped as kDropOther. False when more was
    // accounted for than read, which no conversion may do.
    bool Close() {
        const std::uint64_t accounted = Accounted();
        if (accounted > frames) return false;
        dropped[kDropOther] += frames - accounted;
        return true;
    }
    // Every count in its order: the accounts a run keeps are stored by these.
    template <class Account, class Visit>
    static void EachCount(Account& a, Visit&& visit) {
        for (auto* n : {&a.frames, &a.lastMicros, &a.backSteps, &a.largestBack, &a.largestBackAt, &a.placed,
                        &a.outside, &a.unchosen, &a.shortened, &a.restarts, &a.firstRestartAt, &a.passes,
                        &a.firstPassAt, &a.doubts, &a.firstDoubtAt, &a.doubtRead, &a.doubtOther})
            visit(*n);
        for (auto& n : a.dropped) visit(n);
    }
    static constexpr int kCounts = 17 + kDropKinds;
};
static_assert(sizeof(SourceAccount) == SourceAccount::kCounts * sizeof(std::uint64_t),
              "each count of an account is one that EachCount visits");

// The accounts of a run's files, kept after the run: each as the counts it
// holds that are not zero. A file that placed every frame it read keeps
// three, a card of a thousand short recordings tens of kilobytes less than
// whole accounts. Lanes keep their files' accounts at once.
class AccountBook {
public:
    void Reset(std::size_t files) {
        std::lock_guard lock(mutex_);
        entries_.assign(files, Entry{});
        std::vector<std::uint64_t>().swap(counts_);
    }
    void Keep(std::size_t file, const SourceAccount& account) {
        std::lock_guard lock(mutex_);
        Entry& entry = entries_[file];
        entry = Entry{static_cast<std::uint32_t>(counts_.size()), 0};
        std::uint32_t bit = 1;
        SourceAccount::EachCount(account, [&](std::uint64_t n) {
            if (n != 0) {
                entry.held |= bit;
                counts_.push_back(n);
            }
            bit <<= 1;
        });
    }
    std::vector<SourceAccount> All() const {
        std::lock_guard lock(mutex_);
        std::vector<SourceAccount> all(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            std::size_t at = entries_[i].at;
            std::uint32_t bit = 1;
            SourceAccount::EachCount(all[i], [&](std::uint64_t& n) {
                if (entries_[i].held & bit) n = counts_[at++];
                bit <<= 1;
            });
        }
        return all;
    }
    // What the book holds (its areas' room).
    std::size_t BytesHeld() const {
        std::lock_guard lock(mutex_);
        return entries_.capacity() * sizeof(Entry) + counts_.capacity() * sizeof(std::uint64_t);
    }

private:
    struct Entry {
        std::uint32_t at = 0;    // its first count in counts_
        std::uint32_t held = 0;  // a bit for each count not zero, in EachCount's order
    };
    static_assert(SourceAccount::kCounts <= 32, "a bit for each count");
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::vector<std::uint64_t> counts_;  // a file kept again (converted again in turn) leaves its earlier ones
};

}  // namespace framexport
