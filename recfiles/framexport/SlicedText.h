#pragma once
// Rendering a renderer's held records into one text, spread over a worker
// pool: the records are cut into consecutive slices, each slice is rendered
// into its own area on any thread, then the areas are joined in order, or
// handed out as they are for a gathering write. Lines never depend on one
// another except through their position, so the text is the same with any
// number of threads.
#include "recfiles/framexport/OutputWriter.h"
#include "platform/RawArea.h"

#include "platform/WorkerPool.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace framexport {

// memcpy whose stores go past the caches to memory, for bytes another thread
// reads next (the writer thread, the renderers). Taking lines out of another
// processor's cache one by one costs far more than reading them from memory.
// The copying thread calls StreamFence before the reader is told.
inline void StreamCopy(void* to, const void* from, std::size_t n) {
    auto* d = static_cast<char*>(to);
    const auto* s = static_cast<const char*>(from);
#if defined(__SSE2__)
    while (n != 0 && reinterpret_cast<std::uintptr_t>(d) % 16 != 0) {
        *d++ = *s++;
        --n;
    }
    for (; n >= 16; n -= 16, d += 16, s += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
#endif
    if (n != 0) std::memcpy(d, s, n);
}

inline void StreamFence() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// The slices' bytes one after the other at the start of `text` (grown when
// needed); returns its start.
inline const char* JoinSlices(const TextSlices& slices, plat::RawArea<char>& text) {
    std::size_t total = 0;
    for (const DTU_Slice& s : slices) total += s.length;
    if (text.size() < total) text.Resize(total + total / 4, 0);
    std::size_t at = 0;
    for (const DTU_Slice& s : slices) {
        std::memcpy(text.data() + at, s.data, s.length);
        at += s.length;
    }
    return text.data();
}

class SlicedText {
public:
    // renderRange(slice, first, last, area) renders items [first, last) at
    // the start of `area` (growing it as needed, keeping what it wrote) and
    // returns the bytes written; `slice` numbers the calls of one Render from
    // 0, for per-slice scratch. Returns the length of the whole text. Without
    // `pieces` it ends up in `text`; with them they get the slices' areas in
    // order (no join), valid until the next Render. Without a pool of several
    // threads, or with fewer than two slices of `minSlice` items, everything
    // is rendered in one call on this thread, into `text`.
    template <typename Fn>
    std::size_t Render(plat::WorkerPool* pool, std::size_t count, std::size_t minSlice, plat::RawArea<char>& text,
                       Fn&& renderRange, TextSlices* pieces = nullptr) {
        const std::size_t slices = SliceCount(pool, count, minSlice);
        if (pieces) pieces->clear();
        if (slices <= 1) {
            const std::size_t used = renderRange(std::size_t{0}, std::size_t{0}, count, text);
            if (pieces && used != 0) pieces->push_back({text.data(), static_cast<std::uint32_t>(used)});
            return used;
        }
        if (areas_.size() < slices) areas_.resize(slices);
        sizes_.assign(slices, 0);
        pool->ParallelFor(slices, [&](std::size_t s) {
            const std::size_t first = count * s / slices, last = count * (s + 1) / slices;
            sizes_[s] = renderRange(s, first, last, areas_[s]);
        });
        std::size_t total = 0;
        if (pieces) {
            for (std::size_t s = 0; s < slices; ++s) {
                if (sizes_[s] != 0) pieces->push_back({areas_[s].data(), static_cast<std::uint32_t>(sizes_[s])});
                total += sizes_[s];
            }
            return total;
        }
        offsets_.assign(slices, 0);
        for (std::size_t s = 0; s < slices; ++s) {
            offsets_[s] = total;
            total += sizes_[s];
        }
        if (text.size() < total) text.Resize(total + total / 4, 0);
        // Joined in memory, not in the caches of the threads that joined them.
        pool->ParallelFor(slices, [&](std::size_t s) {
            StreamCopy(text.data() + offsets_[s], areas_[s].data(), sizes_[s]);
            StreamFence();
        });
        return total;
    }

    // The slices Render cuts `count` items into.
    static std::size_t SliceCount(plat::WorkerPool* pool, std::size_t count, std::size_t minSlice) {
        if (!pool || pool->Size() < 2 || minSlice == 0) return 1;
        std::size_t slices = count / minSlice;
        // A few slices per thread even out lines of different lengths.
        const std::size_t most = static_cast<std::size_t>(pool->Size()) * 4;
        if (slices > most) slices = most;
        return slices < 2 ? 1 : slices;
    }

private:
    std::vector<plat::RawArea<char>> areas_;
    std::vector<std::size_t> sizes_;
    std::vector<std::size_t> offsets_;
};

}  // namespace framexport
