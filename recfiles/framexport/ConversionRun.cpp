#include "recfiles/framexport/ConversionRun.h"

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

}  // namespace framexport
