#pragma once
// The threads that render text for the renderers of a conversion while it
// goes on placing records: a renderer posts a piece of its records as soon as
// the piece is complete, and waits for its pieces only when it hands its text
// over. One crew serves every exporter of a run. Jobs are objects of their
// own kind (CrewJob) kept by their owner; the crew queues their addresses in
// a ring of fixed size: posting allocates nothing. A thread that waits for a
// job runs queued jobs meanwhile, so work goes on when the crew's threads are
// not given a processor.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace framexport {

// A piece of work the crew runs; its owner keeps it until it is done.
class CrewJob {
public:
    virtual void Run() = 0;

protected:
    ~CrewJob() = default;
};

class RenderCrew {
public:

    // `threads` besides the callers' own; 0 makes a crew whose posts run at once.
    explicit RenderCrew(unsigned threads);
    ~RenderCrew();
    RenderCrew(const RenderCrew&) = delete;
    RenderCrew& operator=(const RenderCrew&) = delete;

    unsigned Threads() const { return static_cast<unsigned>(threads_.size()); }
    // Queues the job; with no thread, or no room in the ring, it runs here.
    void Post(CrewJob& job);
    // Runs one queued job on this thread; false when none was queued.
    bool HelpOne();
    // Waits until `done` holds a value other than `pending`, running queued
    // jobs meanwhile. The job that changes it stores its value with release
    // order and then calls Done.
    void WaitWhile(const std::atomic<std::uint32_t>& done, std::uint32_t pending);
    // Wakes the waiters of WaitWhile; called by a job once it stored its result.
    static void Done(std::atomic<std::uint32_t>& done) { done.notify_all(); }

private:
    static constexpr std::size_t kRing = 1024;
    CrewJob* Take();
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<CrewJob*> ring_;
    std::size_t head_ = 0;  // next job to run
    std::size_t size_ = 0;  // jobs queued
    unsigned sleeping_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace framexport
