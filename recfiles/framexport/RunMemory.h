#pragma once
// The large areas of a conversion (text rendered ahead, read areas) and the
// ledger of what they hold. An area given back stays on the run's shelf for
// the next file instead of going back to the allocator: freed on another
// thread it would stay in that thread's arena, and the memory of a run would
// grow with its files. What it holds and keeps together grows only when it
// holds more: areas the shelf could not lend give way to a new one.
// What the parts of a run may hold is reserved while they live, so that the
// bound of the run is known and counted.
#include "platform/RawArea.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace framexport {

// Raises `value` to `to` when it is lower, whatever other threads do meanwhile.
inline void RaiseTo(std::atomic<std::uint32_t>& value, std::uint32_t to) {
    std::uint32_t was = value.load(std::memory_order_relaxed);
    while (to > was && !value.compare_exchange_weak(was, to, std::memory_order_relaxed)) {
    }
}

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
    // An area borrowed grew (or shrank) where it is: the ledger follows it.
    void Regrown(std::size_t before, std::size_t after);
    // Areas grown since StartCounting: each growth copies the area and drops
    // areas from the shelf.
    std::uint64_t TimesGrown() const;

    // The room per line the run's text took at most (0: none yet, or no
    // text): a card's next file asks for it from its first piece on instead
    // of growing that piece's area. Any thread.
    std::uint32_t LineRoom() const { return lineRoom_.load(std::memory_order_relaxed); }
    void KeepLineRoom(std::uint32_t room) { RaiseTo(lineRoom_, room); }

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
    // The most the shelf kept at once: never more than kShelfBytes, nor
    // than the run reserved.
    std::uint64_t MostShelved() const;
    static constexpr std::uint64_t kShelfBytes = std::uint64_t{8} << 20;
    // Held beyond the bound at any moment since StartCounting (0 when never).
    std::uint64_t MostOver() const;
    // Bytes made anew (areas the shelf could not lend, and their growth)
    // since StartCounting: what the run takes from the system afresh.
    std::uint64_t Made() const;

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

    mutable std::mutex mutex_;
    std::vector<plat::RawArea<char>> shelf_;  // oldest first
    std::uint64_t shelved_ = 0;
    std::uint64_t held_ = 0;
    std::uint64_t bound_ = 0;
    std::uint64_t mostHeld_ = 0;
    std::uint64_t mostBound_ = 0;
    std::uint64_t mostOver_ = 0;
    std::uint64_t mostKept_ = 0;
    std::uint64_t mostShelved_ = 0;
    std::uint64_t made_ = 0;
    std::uint64_t grown_ = 0;
    std::atomic<std::uint32_t> lineRoom_{0};
    std::function<void(std::uint64_t, std::uint64_t)> watch_;
};

}  // namespace framexport
