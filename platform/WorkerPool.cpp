#include "platform/WorkerPool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace plat {

unsigned DefaultWorkerCount() {
    // The processors this process may run on (taskset, container limits),
    // else what the machine has.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

namespace {
std::atomic<std::uint64_t> gThreadsStarted{0};
}  // namespace

std::uint64_t ThreadsStarted() { return gThreadsStarted.load(std::memory_order_relaxed); }

void CountThreadStart() { gThreadsStarted.fetch_add(1, std::memory_order_relaxed); }

WorkerPool::WorkerPool(unsigned workers) : size_(workers == 0 ? DefaultWorkerCount() : workers) {
    threads_.reserve(size_ - 1);
    for (unsigned i = 1; i < size_; ++i) {
        CountThreadStart();
        threads_.emplace_back([this] { Loop(); });
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WorkerPool::Loop() {
    for (;;) {
        std::packaged_task<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Jobs queued before the end still run: their futures are awaited.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

std::future<void> WorkerPool::Submit(std::function<void()> job) {
    std::packaged_task<void()> task(std::move(job));
    std::future<void> done = task.get_future();
    if (threads_.empty()) {
        task();
        return done;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(task));
    }
    wake_.notify_one();
    return done;
}

void WorkerPool::ParallelFor(std::size_t count, const std::function<void(std::size_t)>& fn) {
    if (count == 0) return;
    struct Shared {
        std::atomic<std::size_t> next{0};
        std::mutex mutex;
        std::condition_variable idle;
        int active = 0;
        bool closed = false;  // helpers that start after this find nothing to do
    };
    auto shared = std::make_shared<Shared>();
    auto work = [shared, count, &fn] {
        for (std::size_t i; (i = shared->next.fetch_add(1)) < count;) {
            try {
                fn(i);
            } catch (...) {
            }
        }
    };
    const std::size_t helpers = std::min<std::size_t>(threads_.size(), count - 1);
    for (std::size_t h = 0; h < helpers; ++h) {
        Submit([shared, work] {
            {
                std::lock_guard lock(shared->mutex);
                if (shared->closed) return;
                ++shared->active;
            }
            work();
            std::lock_guard lock(shared->mutex);
            if (--shared->active == 0) shared->idle.notify_all();
        });
    }
    work();
    // Helpers still queued behind other jobs are not waited for: they will
    // find the range used up. Only those already at work are.
    std::unique_lock lock(shared->mutex);
    shared->closed = true;
    shared->idle.wait(lock, [&] { return shared->active == 0; });
}

}  // namespace plat
