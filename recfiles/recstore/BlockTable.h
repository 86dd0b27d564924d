#pragma once
// The blocks a reader has read, found again by the hash of what each stores:
// eight bytes a block, where a table of nodes took about forty (a card's
// recording holds tens of thousands of blocks, and readers run side by side).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace recstore {

class BlockTable {
public:
    // Calls `visit(offset)` for each block noted under the tag of `hash`, until
    // it returns true (then true). A tag is part of the hash: blocks that share
    // it by chance are handed out too, and the caller compares their bytes.
    // Those sorted come first, by offset, then the tail as noted.
    template <class Visit>
    bool AnyOf(std::uint64_t hash, Visit&& visit) const {
        const std::uint64_t tag = Tag(hash);
        std::vector<std::uint64_t> found;  // (nearly always none: nothing allocated)
        auto collect = [&](std::size_t from, std::size_t to) {
            const auto end = entries_.begin() + static_cast<std::ptrdiff_t>(to);
            for (auto it = std::lower_bound(entries_.begin() + static_cast<std::ptrdiff_t>(from), end, tag << kOffsetBits);
                 it != end && (*it >> kOffsetBits) == tag; ++it)
                found.push_back(*it);
        };
        collect(0, large_);
        const std::size_t fromLarge = found.size();
        collect(large_, sorted_);
        if (fromLarge != 0 && found.size() != fromLarge) std::sort(found.begin(), found.end());
        for (const std::uint64_t entry : found)
            if (visit(entry & kOffsetMask)) return true;
        for (auto it = entries_.begin() + static_cast<std::ptrdiff_t>(sorted_); it != entries_.end(); ++it)
            if ((*it >> kOffsetBits) == tag && visit(*it & kOffsetMask)) return true;
        for (const auto& [farTag, offset] : far_)
            if (farTag == tag && visit(offset)) return true;
        return false;
    }

    void Add(std::uint64_t hash, std::uint64_t offset) {
        // A record file's header counts its length in 32 bits: offsets this
        // far only come from files joined or grown past it, and are kept whole.
        if (offset > kOffsetMask) {
            far_.emplace_back(Tag(hash), offset);
            return;
        }
        entries_.push_back(Tag(hash) << kOffsetBits | offset);
        if (entries_.size() - sorted_ == kTail) Settle();
    }

    void Clear() {
        entries_ = {};
        far_ = {};
        sorted_ = large_ = 0;
    }

private:
    static constexpr unsigned kOffsetBits = 36;
    static constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kOffsetBits) - 1;
    // Blocks noted since the last sort are looked through one by one.
    static constexpr std::size_t kTail = 64;

    static std::uint64_t Tag(std::uint64_t hash) { return hash >> kOffsetBits; }

    // Merges the sorted entries [from, mid) and [mid, to) of entries_ in
    // place from the back, with room for the second only.
    template <class Room>
    void MergeBack(std::size_t from, std::size_t mid, std::size_t to, Room& room) {
        const std::size_t n = to - mid;
        std::copy(entries_.begin() + static_cast<std::ptrdiff_t>(mid), entries_.begin() + static_cast<std::ptrdiff_t>(to), room.begin());
        std::size_t a = mid, b = n, out = to;
        while (b != 0) {
            if (a != from && entries_[a - 1] > room[b - 1])
                entries_[--out] = entries_[--a];
            else
                entries_[--out] = room[--b];
        }
    }

    // Sorts the tail into the sorted part's smaller run, and that run into
    // the large one once it holds as many as the large one's square root
    // times the tail: merging every tail into one sorted whole moved every
    // entry noted before, block after block of a file of tens of thousands
    // of small blocks; this way a block moves a hundred times or so in a
    // file of a few hundred thousand.
    void Settle() {
        std::array<std::uint64_t, kTail> tail;
        std::sort(entries_.begin() + static_cast<std::ptrdiff_t>(sorted_), entries_.end());
        MergeBack(large_, sorted_, entries_.size(), tail);
        sorted_ = entries_.size();
        const std::size_t small = sorted_ - large_;
        if (small * small >= 4 * kTail * kTail + large_ * kTail) {
            std::vector<std::uint64_t> room(small);  // (the smaller run only, for the while)
            MergeBack(0, large_, sorted_, room);
            large_ = sorted_;
        }
    }

    std::vector<std::uint64_t> entries_;  // tag above the offset: [0, large_) and [large_, sorted_) each in order, then the tail
    std::size_t sorted_ = 0, large_ = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> far_;
};

}  // namespace recstore
