#pragma once
// A small fixed set of threads for work that splits into independent pieces
// (inflating record blocks, deflating BLF containers). A pool of n works on n
// threads: the caller's and n - 1 of its own; a pool of 1 runs everything on
// the caller's thread, in order, with no thread of its own.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {

// The hardware threads this process may use, at least 1.
unsigned DefaultWorkerCount();

// Threads the process has started through the owners that count them (the
// pools here and the conversion's own): a run's count is the difference.
std::uint64_t ThreadsStarted();
// Every owner of threads calls this once for each thread it starts.
void CountThreadStart();

class WorkerPool {
public:
    // 0 means DefaultWorkerCount().
    explicit WorkerPool(unsigned workers = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned Size() const { return size_; }

    // Runs the job on a thread of the pool; with a pool of 1, right here.
    std::future<void> Submit(std::function<void()> job);

    // Calls fn(i) for every i below count, spread over the pool's threads and
    // the caller's; returns when every call has returned. Calls that throw
    // end their own piece only.
    void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& fn);

private:
    void Loop();

    unsigned size_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace plat
