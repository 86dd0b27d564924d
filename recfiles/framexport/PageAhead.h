#pragma once
// Maps the pages of an area that is being filled on a pool thread, a window
// ahead of the filling: fresh pages are otherwise mapped under the filling
// thread's first writes, which then wait for them to be cleared. Only a
// window ahead, which grows with what is filled: mapping the whole area at
// once would hold megabytes for a short recording that never fills them.
#include "platform/WorkerPool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>

namespace framexport {

class PageAhead {
public:
    static constexpr std::size_t kWindow = std::size_t{1} << 20;

    PageAhead() = default;
    PageAhead(const PageAhead&) = delete;
    PageAhead& operator=(const PageAhead&) = delete;
    ~PageAhead() { Wait(); }

    // The area to follow, nothing of it mapped ahead yet; waits for the
    // mapping of the one before (which may be about to move).
    void Restart(const void* data, std::size_t bytes) {
        Wait();
        data_ = reinterpret_cast<std::uintptr_t>(data);
        bytes_ = bytes;
        mapped_ = 0;
    }
    // `filled` bytes from the start are written: within half a window of
    // what is mapped, the next window is mapped on the pool. One comparison
    // while the filling is far from it.
    void Follow(plat::WorkerPool* pool, std::size_t filled) {
        if (filled + kWindow / 2 < mapped_ || mapped_ >= bytes_) return;
        MapAhead(pool, filled);
    }
    void Wait() {
        if (pending_.valid()) pending_.wait();
    }

private:
    // (Apart from Follow's comparison, which is inlined where every record is added.)
    [[gnu::noinline]] void MapAhead(plat::WorkerPool* pool, std::size_t filled) {
        if (!pool || pool->Size() < 2) {
            mapped_ = bytes_;  // no thread to map on: the filling maps its pages
            return;
        }
        if (pending_.valid()) {
            // Still mapping: the filling goes on over what is not mapped yet.
            if (pending_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
            pending_.get();
        }
        const long page = sysconf(_SC_PAGESIZE);
        if (page <= 0) {
            mapped_ = bytes_;
            return;
        }
        // Each window as large as what is mapped: a large filling asks a few times only.
        const std::size_t from = filled > mapped_ ? filled : mapped_;
        const std::size_t window = mapped_ > kWindow ? mapped_ : kWindow;
        const std::size_t to = from + window < bytes_ ? from + window : bytes_;
        mapped_ = to;
        const std::uintptr_t start = (data_ + from + page - 1) / page * page;
        const std::uintptr_t end = data_ + to;
        if (end <= start) return;
        pending_ = pool->Submit(
            [start, end] { madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE); });
    }

    std::uintptr_t data_ = 0;
    std::size_t bytes_ = 0;
    std::size_t mapped_ = 0;  // mapped, or asked to be, from the start
    std::future<void> pending_;
};

}  // namespace framexport
