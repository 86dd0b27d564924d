#include "platform/WorkerPool.h"

#include <sched.h>

#include <algorithm>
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

// A job of Submit: owned by the queue, gone once run.
class TaskJob final : public WorkerPool::Job {
public:
    explicit TaskJob(std::function<void()> job) : task_(std::move(job)) {}
    std::future<void> Future() { return task_.get_future(); }
    void Run() override {
        task_();
        delete this;
    }

private:
    std::packaged_task<void()> task_;
};
}  // namespace

std::uint64_t ThreadsStarted() { return gThreadsStarted.load(std::memory_order_relaxed); }

void CountThreadStart() { gThreadsStarted.fetch_add(1, std::memory_order_relaxed); }

WorkerPool::WorkerPool(unsigned workers)
    : size_(workers == 0 ? DefaultWorkerCount() : workers), ring_(kRing) {
    threads_.reserve(size_ - 1);
}

bool WorkerPool::StartThread() {
    if (stopping_ || threads_.size() + 1 >= size_) return false;
    try {
        threads_.emplace_back([this] { Loop(); });
    } catch (...) {
        return false;  // the threads started carry the work, or its owners do
    }
    CountThreadStart();
    return true;
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    // Jobs still queued (none, when every owner waited for its own) run here.
    while (Job* job = Take()) job->Run();
}

bool WorkerPool::Queue(Job& job, bool wakeOne, bool* wake) {
    std::lock_guard lock(mutex_);
    if (size_ < 2 || stopping_ || queued_ == ring_.size()) return false;
    ring_[(head_ + queued_) % ring_.size()] = &job;
    ++queued_;
    // Waking a thread costs the poster more than a small job: a thread at
    // work takes the job when it is done, and wakes others itself when jobs
    // pile up (Loop). Jobs whose owners wait for them with WaitWhile wake a
    // pool that is all asleep only once kPileUp of them wait: each of the few
    // owners that post at once runs its own when it waits, so the pieces of
    // short files wake nobody.
    // A thread is started only when one would be woken and none sleeps: a
    // run whose work never waits for a thread (a card of short recordings)
    // keeps no stack nor allocator arena for threads that would only sleep.
    const bool wanted = wakeOne || (sleeping_ == threads_.size() && queued_ >= kPileUp);
    *wake = wanted && sleeping_ != 0;
    if (wanted && sleeping_ == 0 && !StartThread() && threads_.empty()) {
        --queued_;  // no thread at all: it runs here
        return false;
    }
    return true;
}

void WorkerPool::Post(Job& job, bool wakeNow) {
    bool wake = false;
    if (!Queue(job, wakeNow, &wake)) {
        job.Run();
        return;
    }
    if (wake) wake_.notify_one();
}

std::future<void> WorkerPool::Submit(std::function<void()> job) {
    auto* task = new TaskJob(std::move(job));
    std::future<void> done = task->Future();
    bool wake = false;
    if (!Queue(*task, true, &wake)) {
        task->Run();
        return done;
    }
    if (wake) wake_.notify_one();
    return done;
}

WorkerPool::Job* WorkerPool::Take() {
    std::lock_guard lock(mutex_);
    if (queued_ == 0) return nullptr;
    Job* job = ring_[head_];
    head_ = (head_ + 1) % ring_.size();
    --queued_;
    return job;
}

bool WorkerPool::HelpOne() {
    Job* job = Take();
    if (!job) return false;
    job->Run();
    return true;
}

void WorkerPool::WaitWhile(const std::atomic<std::uint32_t>& done, std::uint32_t pending) {
    while (done.load(std::memory_order_acquire) == pending) {
        if (HelpOne()) continue;
        done.wait(pending, std::memory_order_acquire);
    }
}

void WorkerPool::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queued_ == 0) {
            // Jobs queued before the end still run: their owners wait for them.
            if (stopping_) return;
            // Asleep until a job comes: looking for work before sleeping
            // costs more processor time than it saves the posting thread.
            ++sleeping_;
            wake_.wait(lock, [this] { return stopping_ || queued_ != 0; });
            --sleeping_;
            continue;
        }
        Job* const job = ring_[head_];
        head_ = (head_ + 1) % ring_.size();
        --queued_;
        // Jobs piling up: one more thread to work. A lone job left is taken
        // by this thread next, by its owner, or (submitted) by the thread
        // woken for it.
        const bool more = queued_ >= 2 && sleeping_ != 0;
        if (queued_ >= 2 && sleeping_ == 0) StartThread();
        lock.unlock();
        if (more) wake_.notify_one();
        job->Run();
        lock.lock();
    }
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
    const std::size_t helpers = std::min<std::size_t>(Threads(), count - 1);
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
