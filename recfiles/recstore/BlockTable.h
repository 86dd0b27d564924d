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
    template <class Visit>
    bool AnyOf(std::uint64_t hash, Visit&& visit) const {
        const std::uint64_t tag = Tag(hash);
        const auto first = std::lower_bound(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(sorted_),
                                            tag << kOffsetBits);
        for (auto it = first; it != entries_.begin() + static_cast<std::ptrdiff_t>(sorted_) && (*it >> kOffsetBits) == tag;
             ++it)
            if (visit(*it & kOffsetMask)) return true;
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
        sorted_ = 0;
    }

private:
    static constexpr unsigned kOffsetBits = 36;
    static constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kOffsetBits) - 1;
    // Blocks noted since the last sort are looked through one by one.
    static constexpr std::size_t kTail = 256;

    static std::uint64_t Tag(std::uint64_t hash) { return hash >> kOffsetBits; }

    // Sorts the tail and merges it into the sorted part from the back, with
    // no more room than the tail's.
    void Settle() {
        std::array<std::uint64_t, kTail> tail;
        const std::size_t n = entries_.size() - sorted_;
        std::copy(entries_.begin() + static_cast<std::ptrdiff_t>(sorted_), entries_.end(), tail.begin());
        std::sort(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(n));
        std::size_t a = sorted_, b = n, out = entries_.size();
        while (b != 0) {
            if (a != 0 && entries_[a - 1] > tail[b - 1])
                entries_[--out] = entries_[--a];
            else
                entries_[--out] = tail[--b];
        }
        sorted_ = entries_.size();
    }

    std::vector<std::uint64_t> entries_;  // tag above the offset: [0, sorted_) in order, then the tail
    std::size_t sorted_ = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> far_;
};

}  // namespace recstore
