/*
 * Creates the run's worker pool and output lanes on first request, under one mutex, and ends them
 * in a fixed order.
 */
#include "recfiles/framexport/ConversionRun.h"

#include "recfiles/framexport/SourceRecord.h"

namespace framexport {

ConversionRun::ConversionRun(std::uint32_t workers)
    : workers_(workers != 0 ? workers : plat::DefaultWorkerCount()) {}

ConversionRun::~ConversionRun() {
    // What was handed over is written, then the threads end.
    outputs_.reset();
    pool_.reset();
}

plat::WorkerPool& ConversionRun::Pool() {
    std::lock_guard lock(mutex_);
    if (!pool_) pool_ = std::make_unique<plat::WorkerPool>(workers_);
    return *pool_;
}

OutputLanes* ConversionRun::Outputs() {
    // The worker count is const, so it is read without the lock.
    if (workers_ < 2) return nullptr;
    std::lock_guard lock(mutex_);
    if (!outputs_) {
        outputs_ = std::make_unique<OutputLanes>(kWriters);
        outputs_->SetMemory(&memory_);
    }
    return outputs_.get();
}

std::uint64_t ConversionRun::ThreadBound(std::size_t fileLanes) const {
    if (workers_ < 2) return fileLanes;
    // The pool's threads besides the caller's, the writers.
    return fileLanes + (workers_ - 1) + kWriters;
}

bool ConversionRun::FirstSetUp(int slot, int kind) {
    constexpr int kKinds = kKindLin + 1;
    const int bit = slot * kKinds + kind;
    // A pair with no bit of its own is told every time; shifting by 64 or more would be undefined.
    if (slot < 0 || kind < 0 || kind >= kKinds || bit >= 64) return true;
    const std::uint64_t mask = std::uint64_t{1} << bit;
    // fetch_or returns the earlier bits, so of several threads racing on one pair exactly one gets
    // true.
    return (setUpsTold_.fetch_or(mask, std::memory_order_relaxed) & mask) == 0;
}

void ConversionRun::ForgetSetUps() { setUpsTold_.store(0, std::memory_order_relaxed); }

}  // namespace framexport
