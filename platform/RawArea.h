#pragma once
// A working area of records or bytes whose new room is left
// unwritten: every byte is written before it is read, and zeroing megabytes
// for each renderer cost more than a whole conversion's rendering. Untouched
// room costs no memory either.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include <sys/mman.h>

// Under AddressSanitizer the room of an area beyond the items it holds is
// fenced, and so is the whole of an area put away (Shut): the sanitizer
// knows nothing of room mapped from the system or rounded up to whole pages,
// and a write past an area's items would land there unseen. Other builds
// fence nothing.
#if defined(__SANITIZE_ADDRESS__)
#define PLAT_FENCE_AREAS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLAT_FENCE_AREAS 1
#endif
#endif
#ifdef PLAT_FENCE_AREAS
#include <sanitizer/asan_interface.h>
#endif

namespace plat {

// Under AddressSanitizer: the first `open` bytes of `room` bytes at `at` may
// be touched, the rest not. Nothing in other builds.
inline void FenceRoom([[maybe_unused]] void* at, [[maybe_unused]] std::size_t open,
                      [[maybe_unused]] std::size_t room) {
#ifdef PLAT_FENCE_AREAS
    if (!at) return;
    ASAN_UNPOISON_MEMORY_REGION(at, open);
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(at) + open, room - open);
#endif
}

template <typename T>
class RawArea {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    RawArea() = default;
    explicit RawArea(std::size_t count) { Resize(count); }

    T* data() { return items_.get(); }
    const T* data() const { return items_.get(); }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return items_[i]; }
    const T& operator[](std::size_t i) const { return items_[i]; }

    // At least `count` items, none of them kept when it grows.
    void Reserve(std::size_t count) {
        if (count > size_) Resize(count, 0);
    }

    // From here on (only while empty) its room is mapped from the system
    // page by page and given back to it when freed: an area that many
    // threads make and free, one after another, does not stay behind in the
    // allocator's per-thread arenas.
    void MapFromSystem() {
        if (size_ == 0) mapped_ = true;
    }

    // New room is not written; the first `keep` items stay (all by default).
    void Resize(std::size_t count, std::size_t keep = static_cast<std::size_t>(-1)) {
        if (count == size_) return;
        const std::size_t bytes = count == 0 ? 1 : count * sizeof(T);
        if (mapped_) {
            ResizeMapped(count, bytes, keep);
            return;
        }
        T* fresh;
        if (bytes >= kLargePage) {
            // Large areas come in whole large pages the system may back with
            // one page each: first touching megabytes page by page costs more
            // than rendering into them.
            const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
            fresh = static_cast<T*>(std::aligned_alloc(kLargePage, rounded));
            if (fresh) madvise(fresh, rounded, MADV_HUGEPAGE);
            if (fresh) Fence(fresh, count * sizeof(T), rounded);
        } else {
            fresh = static_cast<T*>(std::malloc(bytes));
        }
        if (!fresh) throw std::bad_alloc();
        const std::size_t kept = std::min({keep, size_, count});
        if (kept != 0) std::memcpy(fresh, items_.get(), kept * sizeof(T));
        items_.reset(fresh);
        size_ = count;
    }

    // Put away (on a shelf, to be lent again): under AddressSanitizer any
    // touch of it is reported until it is opened.
    void Shut() { Fence(items_.get(), 0, size_ * sizeof(T)); }
    // Lent again: its items may be touched, the room beyond them stays fenced.
    void Open() { Fence(items_.get(), size_ * sizeof(T), size_ * sizeof(T)); }

    // The same room as items of another kind, as many as fit whole: an area
    // kept for one use (a table of addresses) that is lent as bytes between.
    template <typename U>
    RawArea<U> Recast() && {
        RawArea<U> other;
        other.size_ = size_ * sizeof(T) / sizeof(U);
        other.mapped_ = mapped_;
        other.items_ = std::unique_ptr<U[], typename RawArea<U>::Free>(
            reinterpret_cast<U*>(items_.release()), typename RawArea<U>::Free{items_.get_deleter().mapped});
        items_.get_deleter().mapped = 0;
        FenceRoom(other.items_.get(), other.size_ * sizeof(U), size_ * sizeof(T));
        size_ = 0;
        return other;
    }

private:
    template <typename U>
    friend class RawArea;
    static constexpr std::size_t kLargePage = std::size_t{2} << 20;
    static constexpr std::size_t kPage = 4096;

    // Moved by copying what is kept, not by remapping: the thread checkers
    // follow mapping and unmapping only.
    void ResizeMapped(std::size_t count, std::size_t bytes, std::size_t keep) {
        const std::size_t rounded = (bytes + kPage - 1) / kPage * kPage;
        if (rounded == items_.get_deleter().mapped) {
            size_ = count;
            Fence(items_.get(), count * sizeof(T), rounded);
            return;
        }
        void* fresh = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (fresh == MAP_FAILED) throw std::bad_alloc();
        Fence(fresh, count * sizeof(T), rounded);
        const std::size_t kept = std::min({keep, size_, count});
        if (kept != 0) std::memcpy(fresh, items_.get(), kept * sizeof(T));
        items_.reset(static_cast<T*>(fresh));  // the old room freed as it came
        items_.get_deleter().mapped = rounded;
        size_ = count;
    }

    static void Fence(void* at, std::size_t open, std::size_t room) { FenceRoom(at, open, room); }

    struct Free {
        std::size_t mapped = 0;  // bytes mapped from the system, 0: from the allocator
        void operator()(T* p) const {
            if (mapped != 0) {
                // The addresses may be mapped again, by anyone: no fence stays on them.
                Fence(p, mapped, mapped);
                munmap(p, mapped);
            } else {
                std::free(p);
            }
        }
    };
    std::unique_ptr<T[], Free> items_;
    std::size_t size_ = 0;
    bool mapped_ = false;
};

}  // namespace plat
