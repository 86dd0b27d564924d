#pragma once
// The one set of threads of a piece of work that splits into independent
// jobs (inflating record blocks, rendering text ahead, deflating BLF
// containers). A pool of n works on n threads: the caller's and n - 1 of its
// own, each started when work first waits for it; a pool of 1 runs everything
// on the caller's thread, in order, with no thread of its own. Jobs are queued by address in a ring of fixed size, so
// posting a job its owner keeps allocates nothing; a thread that waits for a
// job runs queued jobs meanwhile, so work goes on when the pool's threads are
// not given a processor.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
    // A piece of work the pool runs; its owner keeps it until it has run.
    class Job {
    public:
        virtual void Run() = 0;

    protected:
        ~Job() = default;
    };

    // 0 means DefaultWorkerCount().
    explicit WorkerPool(unsigned workers = 0);
    // Jobs still queued run before the threads end.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned Size() const { return size_; }
    // The threads of its own it works on at most; each is started when work
    // first waits for it.
    unsigned Threads() const { return size_ - 1; }

    // Queues a job its owner waits for with WaitWhile (which runs it when no
    // thread took it yet); with no thread, or no room in the ring, it runs
    // here. Wakes a thread only when all sleep and several jobs wait, or with
    // `wakeNow` whenever one sleeps: for work meant to go on while its owner
    // does other work before it waits.
    void Post(Job& job, bool wakeNow = false);
    // Runs one queued job on this thread; false when none was queued.
    bool HelpOne();
    // Waits until `done` holds a value other than `pending`, running queued
    // jobs meanwhile. The job that changes it stores its value with release
    // order and then calls Done.
    void WaitWhile(const std::atomic<std::uint32_t>& done, std::uint32_t pending);
    // Wakes the waiters of WaitWhile; called by a job once it stored its result.
    static void Done(std::atomic<std::uint32_t>& done) { done.notify_all(); }

    // Runs the job on a thread of the pool, woken for it when one sleeps;
    // with a pool of 1, or no room in the ring, right here.
    std::future<void> Submit(std::function<void()> job);

    // Calls fn(i) for every i below count, spread over the pool's threads and
    // the caller's; returns when every call has returned. Calls that throw
    // end their own piece only.
    void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& fn);

private:
    static constexpr std::size_t kRing = 1024;
    // Posted jobs waiting before a pool that is all asleep is woken for them.
    static constexpr std::size_t kPileUp = 4;
    // Queues the job under the lock; false when it must run on the caller's thread.
    bool Queue(Job& job, bool wakeOne, bool* wake);
    Job* Take();
    void Loop();
    // One more thread, while fewer than Threads() run; under mutex_.
    bool StartThread();

    unsigned size_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Job*> ring_;
    std::size_t head_ = 0;  // next job to run
    std::size_t queued_ = 0;  // jobs queued
    unsigned sleeping_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace plat
