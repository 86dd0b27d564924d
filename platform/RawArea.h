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

namespace plat {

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
        } else {
            fresh = static_cast<T*>(std::malloc(bytes));
        }
        if (!fresh) throw std::bad_alloc();
        const std::size_t kept = std::min({keep, size_, count});
        if (kept != 0) std::memcpy(fresh, items_.get(), kept * sizeof(T));
        items_.reset(fresh);
        size_ = count;
    }

private:
    static constexpr std::size_t kLargePage = std::size_t{2} << 20;
    static constexpr std::size_t kPage = 4096;

    // Moved by copying what is kept, not by remapping: the thread checkers
    // follow mapping and unmapping only.
    void ResizeMapped(std::size_t count, std::size_t bytes, std::size_t keep) {
        const std::size_t rounded = (bytes + kPage - 1) / kPage * kPage;
        if (rounded == items_.get_deleter().mapped) {
            size_ = count;
            return;
        }
        void* fresh = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (fresh == MAP_FAILED) throw std::bad_alloc();
        const std::size_t kept = std::min({keep, size_, count});
        if (kept != 0) std::memcpy(fresh, items_.get(), kept * sizeof(T));
        items_.reset(static_cast<T*>(fresh));  // the old room freed as it came
        items_.get_deleter().mapped = rounded;
        size_ = count;
    }

    struct Free {
        std::size_t mapped = 0;  // bytes mapped from the system, 0: from the allocator
        void operator()(T* p) const {
            if (mapped != 0) munmap(p, mapped);
            else std::free(p);
        }
    };
    std::unique_ptr<T[], Free> items_;
    std::size_t size_ = 0;
    bool mapped_ = false;
};

}  // namespace plat
