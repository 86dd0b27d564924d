#pragma once
// The memory a conversion needs again for every file (the text rendered
// ahead, the renderers' tables of records, read areas) and the ledger of what
// it holds. What a file gives back stays with the run for the next file
// instead of going back to the allocator or to the system: freed on another
// thread it would stay in that thread's arena, and given back to the system
// it would cost every file a mapping, its page faults and the other
// processors' flush of their address caches. What it holds and keeps
// together grows only when it holds more.
// What the parts of a run may hold is reserved while they live, so that the
// bound of the run is known and counted.
#include "platform/RawArea.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace framexport {

class RunMemory {
public:
    RunMemory() = default;
    RunMemory(const RunMemory&) = delete;
    RunMemory& operator=(const RunMemory&) = delete;

    // An area of at least `bytes`: the smallest on the shelf that is not much
    // larger, else a new one of its SizeClass. Counted as held until it is
    // given back.
    plat::RawArea<char> Borrow(std::size_t bytes);
    void GiveBack(plat::RawArea<char>&& area);

    // Text is kept in blocks of kBlockBytes, all alike: any block serves any
    // piece of text, so that the blocks a file's renderers give back serve
    // the next file's whatever the lengths of its pieces and lines, and the
    // run takes blocks from the system only when it holds more text than it
    // ever held. They are made kSlabBlocks at a time and kept until the run
    // ends. Counted as held while taken; any thread.
    static constexpr std::size_t kBlockBytes = 4096;
    static constexpr std::size_t kSlabBlocks = 256;
    void TakeBlocks(std::size_t count, std::vector<char*>& into);
    void GiveBackBlocks(const std::vector<char*>& blocks);

    // A renderer's table of `items` (the addresses of the records its batch
    // holds): lent for a file's output and kept for the next file's renderer
    // once given back. Mapped: only the entries written take memory. Not in
    // the ledger of what the run holds (a table holds no text).
    template <typename T>
    plat::RawArea<T> BorrowTable(std::size_t items) {
        return LendTable(items * sizeof(T)).template Recast<T>();
    }
    template <typename T>
    void GiveBackTable(plat::RawArea<T>&& table) {
        KeepTable(std::move(table).template Recast<char>());
    }
    // An area borrowed grew (or shrank) where it is: the ledger follows it.
    void Regrown(std::size_t before, std::size_t after);
    // Areas grown since StartCounting: each growth copies the area and drops
    // areas from the shelf.
    std::uint64_t TimesGrown() const;

    // The most a part of the run may hold, for as long as it lives.
    void Reserve(std::uint64_t bytes);
    void Unreserve(std::uint64_t bytes);

    // A part of the run waits until what it lent is written: held bytes do
    // not grow meanwhile. The watch (tests) hears the held bytes and the bound.
    void ReportWait();
    void SetWaitWatch(std::function<void(std::uint64_t held, std::uint64_t bound)> watch);

    // From here on the most held and the most bound count afresh.
    void StartCounting();
    std::uint64_t Held() const;
    std::uint64_t MostHeld() const;
    std::uint64_t Bound() const;
    std::uint64_t MostBound() const;
    // The most held and kept on the shelf together.
    std::uint64_t MostKept() const;
    // The most the shelf kept at once: never more than the run reserved;
    // areas only as far as kShelfBytes (they go beyond it, and give way to
    // text blocks), text blocks whatever it is (never more than the run held
    // at once).
    std::uint64_t MostShelved() const;
    static constexpr std::uint64_t kShelfBytes = std::uint64_t{8} << 20;
    // Held beyond the bound at any moment since StartCounting (0 when never).
    std::uint64_t MostOver() const;
    // Bytes made anew (areas the shelf could not lend, and their growth)
    // since StartCounting: what the run takes from the system afresh.
    std::uint64_t Made() const;
    // The text blocks among them, ever, lent or on the shelf (never counted afresh).
    std::uint64_t BlocksMade() const;

private:
    void Note();  // under mutex_
    // Drops the oldest areas on the shelf until `bytes` more keep no more
    // than the run kept at its most, or all.
    void MakeRoom(std::uint64_t bytes);  // under mutex_
    static constexpr std::size_t kPage = 4096;
    // The size an area is made for a request of `bytes`.
    static std::size_t SizeClass(std::size_t bytes);
    // An area on the shelf serves a request of up to half its size and this.
    static constexpr std::size_t kSlack = std::size_t{64} << 10;
    plat::RawArea<char> LendTable(std::size_t bytes);
    void KeepTable(plat::RawArea<char>&& table);

    mutable std::mutex mutex_;
    std::vector<plat::RawArea<char>> shelf_;  // oldest first
    std::vector<plat::RawArea<char>> slabs_;  // the text blocks' room, kept until the run ends
    std::vector<char*> freeBlocks_;           // on the shelf: the last given back first
    char* fresh_ = nullptr;                   // the first block of the last slab never lent
    std::size_t freshLeft_ = 0;
    std::vector<plat::RawArea<char>> tables_;  // the tables not lent
    std::uint64_t shelved_ = 0;
    std::uint64_t held_ = 0;
    std::uint64_t bound_ = 0;
    std::uint64_t mostHeld_ = 0;
    std::uint64_t mostBound_ = 0;
    std::uint64_t mostOver_ = 0;
    std::uint64_t mostKept_ = 0;
    std::uint64_t mostShelved_ = 0;
    std::uint64_t made_ = 0;
    std::uint64_t blocksMade_ = 0;
    std::uint64_t grown_ = 0;
    std::function<void(std::uint64_t, std::uint64_t)> watch_;
};

}  // namespace framexport
