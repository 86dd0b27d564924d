/*
 * Serves zeroed blocks from calloc below kMapFrom and from mmap at or above it; a block carries no
 * mark of its origin, so release must get the same size that allocate was given.
 */
#include "app/a2l/A2lPages.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t PageSize() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

void* A2lPages::allocate(std::size_t size, bool reserve) {
    // A size of 0 still asks for one byte, so nullptr only ever means that memory ran out.
    if (size < kMapFrom) return std::calloc(1, size ? size : 1);
    // Over-map by one huge page and trim, so the block starts on a huge-page boundary.
    const std::size_t length = RoundUp(size, PageSize());
    const std::size_t span = length + kHugePage;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | (reserve ? MAP_NORESERVE : 0),
                       -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = RoundUp(start, kHugePage);
    // With start at 5 MiB and length 3 MiB, the map spans 5 to 10 MiB; aligned is 6 MiB, and the
    // cuts leave 6 to 9 MiB.
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t tail = aligned + length;
    if (start + span > tail) ::munmap(reinterpret_cast<void*>(tail), start + span - tail);
    void* block = reinterpret_cast<void*>(aligned);
    ::madvise(block, length, MADV_HUGEPAGE);  // a hint: without huge pages the block still works
    return block;
}

void A2lPages::release(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (size < kMapFrom) {
        std::free(block);
        return;
    }
    ::munmap(block, RoundUp(size, PageSize()));
}

void A2lPages::discard(void* block, std::size_t size) noexcept {
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    // Rounding inwards spares bytes outside the range that share its edge pages.
    const std::uintptr_t from = RoundUp(start, PageSize());
    const std::uintptr_t to = (start + size) / PageSize() * PageSize();
    // Without a whole page inside, to can lie below from, and the unsigned difference would wrap.
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}
