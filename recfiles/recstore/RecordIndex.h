#pragma once
// Where each record read so far lies, by the hash of its bytes: how a reader
// finds that a record repeats one of the file's own (a card that handed back
// an earlier cluster where ours was). A file whose clock was set may have
// every record of a long file in it, so it is kept flat: most entries in one
// array sorted by hash, 16 bytes each, and those added since in a small map
// that is merged into the array once it holds an eighth as many, so that
// what it holds stays near 16 bytes an entry (a node map takes four times as
// much).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "recfiles/recstore/LeBytes.h"

namespace recstore {

// The hash records, blocks and sectors are found again by: of their bytes as
// stored. Sixteen bytes a step, each pair folded through a 128-bit product: a
// whole file's sectors pass through it before it is read.
inline std::uint64_t HashOfBytes(const std::uint8_t* bytes, std::size_t size) {
    constexpr std::uint64_t kA = 0xa0761d6478bd642full, kB = 0xe7037ed1a0b428dbull, kC = 0x8ebc6af09c88c6e3ull;
    const auto fold = [](std::uint64_t a, std::uint64_t b) {
        const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
        return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
    };
    std::uint64_t h = kA ^ fold(size ^ kB, kC);
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) h = fold(GetLe64(bytes + i) ^ kB, GetLe64(bytes + i + 8) ^ h ^ kC);
    std::uint8_t rest[16] = {};
    std::memcpy(rest, bytes + i, size - i);
    return fold(GetLe64(rest) ^ kB ^ h, fold(GetLe64(rest + 8) ^ kC, h ^ kA));
}

class RecordIndex {
public:
    void Add(std::uint64_t hash, std::uint64_t at) {
        recent_.emplace(hash, at);
        if (recent_.size() >= std::max<std::size_t>(kLeastRecent, sorted_.size() / 8)) Merge();
    }
    // Calls seen(at) for each entry of that hash until it returns true; true then.
    template <class Seen>
    bool Find(std::uint64_t hash, Seen&& seen) const {
        const auto first = std::lower_bound(sorted_.begin(), sorted_.end(), Entry{hash, 0});
        for (auto it = first; it != sorted_.end() && it->hash == hash; ++it)
            if (seen(it->at)) return true;
        const auto [from, to] = recent_.equal_range(hash);
        for (auto it = from; it != to; ++it)
            if (seen(it->second)) return true;
        return false;
    }
    void Clear() {
        std::vector<Entry>().swap(sorted_);
        std::unordered_multimap<std::uint64_t, std::uint64_t>().swap(recent_);
    }
    std::size_t Size() const { return sorted_.size() + recent_.size(); }
    // What the entries take: the array's room, and the map's nodes (two words,
    // its link and the allocator's own word) and buckets.
    std::size_t HeldBytes() const {
        return sorted_.capacity() * sizeof(Entry) + recent_.size() * 4 * sizeof(void*) +
               recent_.bucket_count() * sizeof(void*);
    }

private:
    struct Entry {
        std::uint64_t hash;
        std::uint64_t at;
        bool operator<(const Entry& o) const { return hash != o.hash ? hash < o.hash : at < o.at; }
    };
    static constexpr std::size_t kLeastRecent = 4096;

    void Merge() {
        const std::size_t old = sorted_.size();
        // Grown by half at least, so that the merges cost little in all.
        if (sorted_.capacity() < old + recent_.size()) sorted_.reserve(std::max(old + recent_.size(), old + old / 2));
        for (const auto& [hash, at] : recent_) sorted_.push_back({hash, at});
        std::sort(sorted_.begin() + static_cast<std::ptrdiff_t>(old), sorted_.end());
        std::inplace_merge(sorted_.begin(), sorted_.begin() + static_cast<std::ptrdiff_t>(old), sorted_.end());
        std::unordered_multimap<std::uint64_t, std::uint64_t>().swap(recent_);
    }

    std::vector<Entry> sorted_;
    std::unordered_multimap<std::uint64_t, std::uint64_t> recent_;
};

}  // namespace recstore
