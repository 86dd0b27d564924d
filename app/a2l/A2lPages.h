#pragma once
// Large blocks of memory for the reader: the text of a file, the stores and the record
// lists of a large model. Blocks of a few MiB are mapped with transparent huge pages where
// the system offers them, so filling them takes a few faults instead of one per 4 KiB page.
#include <cstddef>
#include <utility>

class A2lPages {
public:
    // The size from which a block is mapped rather than taken from the heap.
    static constexpr std::size_t kMapFrom = std::size_t{2} << 20;

    // `size` bytes of zeroed memory, nullptr when there is none. Free with release().
    // `reserve`: only the pages written are taken from the system, so a block may be made as
    // large as its content can grow (a mapped block only).
    static void* allocate(std::size_t size, bool reserve = false);
    static void release(void* block, std::size_t size) noexcept;
    // Hands the whole huge pages (or pages) inside [block, block + size) back to the system;
    // reading them again gives zeros.
    static void discard(void* block, std::size_t size) noexcept;
};

// One block of A2lPages memory that is read front to back and handed back as it is done with,
// a huge page at a time: the bytes of a file, the text decoded from them.
class A2lPageBlock {
public:
    A2lPageBlock() = default;
    ~A2lPageBlock() { A2lPages::release(data_, capacity_); }
    A2lPageBlock(const A2lPageBlock&) = delete;
    A2lPageBlock& operator=(const A2lPageBlock&) = delete;
    A2lPageBlock(A2lPageBlock&& o) noexcept { *this = std::move(o); }
    A2lPageBlock& operator=(A2lPageBlock&& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(capacity_, o.capacity_);
        std::swap(released_, o.released_);
        return *this;
    }

    // A new block of `capacity` bytes (see A2lPages::allocate); false when there is none.
    bool allocate(std::size_t capacity, bool reserve = false) {
        A2lPages::release(data_, capacity_);
        released_ = 0;
        capacity_ = capacity;
        data_ = static_cast<char*>(A2lPages::allocate(capacity, reserve));
        if (!data_) capacity_ = 0;
        return data_ != nullptr;
    }
    char* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }
    // Hands back the memory below `offset`; reading it again gives zeros.
    void letGo(std::size_t offset) {
        if (capacity_ < A2lPages::kMapFrom) return;
        const std::size_t upTo = offset / A2lPages::kMapFrom * A2lPages::kMapFrom;
        if (upTo <= released_) return;
        A2lPages::discard(data_ + released_, upTo - released_);
        released_ = upTo;
    }

private:
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t released_ = 0;
};
