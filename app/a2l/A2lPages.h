#pragma once
// Large blocks of memory for the reader: the text of a file, the stores and the record
// lists of a large model. Blocks of a few MiB are mapped with transparent huge pages where
// the system offers them, so filling them takes a few faults instead of one per 4 KiB page.
#include <cstddef>

class A2lPages {
public:
    // The size from which a block is mapped rather than taken from the heap.
    static constexpr std::size_t kMapFrom = std::size_t{2} << 20;

    // `size` bytes of zeroed memory, nullptr when there is none. Free with release().
    static void* allocate(std::size_t size);
    static void release(void* block, std::size_t size) noexcept;
    // Hands the whole huge pages (or pages) inside [block, block + size) back to the system;
    // reading them again gives zeros.
    static void discard(void* block, std::size_t size) noexcept;
};
