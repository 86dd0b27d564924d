#include "recfiles/framexport/WriteBehind.h"

#include "recfiles/framexport/OutputWriter.h"

#include <cerrno>
#include <utility>

namespace framexport {

WriteBehind::WriteBehind() : thread_([this] { Loop(); }) {}

WriteBehind::~WriteBehind() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void WriteBehind::Submit(IOutputWriter& writer, int handle, const TextSlices& slices) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(Job{&writer, handle, slices});
    }
    wake_.notify_one();
}

int WriteBehind::Drain(int* handle) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    const int error = error_;
    if (handle) *handle = errorHandle_;
    error_ = 0;
    errorHandle_ = -1;
    return error;
}

void WriteBehind::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and everything handed over is written
        const Job job = std::move(jobs_.front());
        jobs_.pop_front();
        const bool skip = error_ != 0;
        busy_ = true;
        lock.unlock();
        int error = 0;
        if (!skip) {
            std::uint64_t length = 0;
            for (const DTU_Slice& s : job.slices) length += s.length;
            if (job.writer->WriteGather(job.handle, job.slices, &error) != length && error == 0) error = EIO;
        }
        lock.lock();
        busy_ = false;
        if (!skip && error != 0) {
            error_ = error;
            errorHandle_ = job.handle;
        }
        if (jobs_.empty()) done_.notify_all();
    }
}

}  // namespace framexport
