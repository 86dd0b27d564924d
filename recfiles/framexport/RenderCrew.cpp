#include "recfiles/framexport/RenderCrew.h"

#include "platform/WorkerPool.h"

#include <chrono>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
            queued_.store(++size_, std::memory_order_relaxed);
            queued = true;
            // Waking a thread costs the poster more than placing a piece's
            // records: a thread at work or looking for it takes the job, and
            // wakes others itself when jobs wait (Loop). Only a crew that is
            // all asleep is woken from here.
            wake = sleeping_ == threads_.size();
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
    queued_.store(--size_, std::memory_order_relaxed);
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
            // Pieces come every few tens of microseconds while records are
            // placed: a short look before sleeping spares the placing thread
            // the wake-up, which costs it more than the look costs here.
            looking_.fetch_add(1, std::memory_order_relaxed);
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kLookMicros);
            for (int n = 0; queued_.load(std::memory_order_relaxed) == 0; ++n) {
#if defined(__SSE2__)
                _mm_pause();
#endif
                if (n % 64 == 63 && std::chrono::steady_clock::now() >= until) break;
            }
            lock.lock();
            looking_.fetch_sub(1, std::memory_order_relaxed);
            if (size_ != 0 || stopping_) continue;
            ++sleeping_;
            wake_.wait(lock, [this] { return stopping_ || size_ != 0; });
            --sleeping_;
            continue;
        }
        CrewJob* const job = ring_[head_];
        head_ = (head_ + 1) % ring_.size();
        queued_.store(--size_, std::memory_order_relaxed);
        // More jobs than threads looking for them: one more thread to work.
        const bool more = size_ > looking_.load(std::memory_order_relaxed) && sleeping_ != 0;
        lock.unlock();
        if (more) wake_.notify_one();
        job->Run();
        lock.lock();
    }
}

}  // namespace framexport
