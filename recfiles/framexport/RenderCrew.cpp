#include "recfiles/framexport/RenderCrew.h"

#include "platform/WorkerPool.h"



namespace framexport {

RenderCrew::RenderCrew(unsigned threads) : ring_(kRing) {
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        plat::CountThreadStart();
        threads_.emplace_back([this] { Loop(); });
    }
}

RenderCrew::~RenderCrew() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    // Jobs still queued (none, when every owner waited for its own) run here.
    while (CrewJob* job = Take()) job->Run();
}

void RenderCrew::Post(CrewJob& job) {
    bool queued = false, wake = false;
    {
        std::lock_guard lock(mutex_);
        if (!threads_.empty() && !stopping_ && size_ < ring_.size()) {
            ring_[(head_ + size_) % ring_.size()] = &job;
            ++size_;
            queued = true;
            // Waking a thread costs the poster more than placing a piece's
            // records: a thread at work takes the job when it is done, and
            // wakes others itself when jobs wait (Loop). A crew that is all
            // asleep is woken from here once a second job waits: a lone job
            // is run by its owner when it waits for it, so the pieces of a
            // short file wake nobody.
            wake = sleeping_ == threads_.size() && size_ >= 2;
        }
    }
    if (!queued) {
        job.Run();
        return;
    }
    if (wake) wake_.notify_one();
}

CrewJob* RenderCrew::Take() {
    std::lock_guard lock(mutex_);
    if (size_ == 0) return nullptr;
    CrewJob* job = ring_[head_];
    head_ = (head_ + 1) % ring_.size();
    --size_;
    return job;
}

bool RenderCrew::HelpOne() {
    CrewJob* job = Take();
    if (!job) return false;
    job->Run();
    return true;
}

void RenderCrew::WaitWhile(const std::atomic<std::uint32_t>& done, std::uint32_t pending) {
    while (done.load(std::memory_order_acquire) == pending) {
        if (HelpOne()) continue;
        done.wait(pending, std::memory_order_acquire);
    }
}

void RenderCrew::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (size_ == 0) {
            if (stopping_) return;
            // Asleep until a job comes: a crew that looked for work before
            // sleeping cost the run more processor time than it saved the
            // placing thread, once one crew served every file.
            ++sleeping_;
            wake_.wait(lock, [this] { return stopping_ || size_ != 0; });
            --sleeping_;
            continue;
        }
        CrewJob* const job = ring_[head_];
        head_ = (head_ + 1) % ring_.size();
        --size_;
        // More jobs waiting: one more thread to work.
        const bool more = size_ != 0 && sleeping_ != 0;
        lock.unlock();
        if (more) wake_.notify_one();
        job->Run();
        lock.lock();
    }
}

}  // namespace framexport
