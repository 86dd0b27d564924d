/*
 * Passes writes from the converting side to a fixed set of writer threads. A hand-over appends a
 * job to its handle's queue; Loop takes a queue off ready_, runs its front job without the lock
 * and puts the queue back at the end if jobs remain, so several outputs take turns. mutex_ guards
 * the queues, ready_ and stopping_, while work_ wakes writers and done_ wakes those waiting in
 * Push or Drain. An error stays with its queue until Drain takes it.
 */
#include "recfiles/framexport/OutputLanes.h"

#include "recfiles/framexport/IBuffer.h"
#include "recfiles/framexport/RunMemory.h"

#include "platform/WorkerPool.h"

#include <cerrno>
#include <utility>

namespace framexport {

// With no writer, jobs would never leave their queues and Drain would wait forever, so 0 becomes
// 1.
OutputLanes::OutputLanes(unsigned writers) : writers_(writers == 0 ? 1 : writers) {}

OutputLanes::~OutputLanes() {
    {
        // Set under the mutex, so that a writer between testing its condition and falling asleep
        // cannot miss the wake-up.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void OutputLanes::StartWriters() {
    if (!threads_.empty()) return;
    threads_.reserve(writers_);
    for (unsigned i = 0; i < writers_; ++i) {
        plat::CountThreadStart();
        threads_.emplace_back([this] { Loop(); });
    }
}

OutputLanes::Queue& OutputLanes::QueueOf(int handle) {
    std::unique_ptr<Queue>& queue = queues_[handle];
    if (!queue) {
        queue = std::make_unique<Queue>();
        queue->handle = handle;
    }
    return *queue;
}

void OutputLanes::Push(int handle, Job job, std::size_t most) {
    {
        std::unique_lock lock(mutex_);
        StartWriters();
        Queue& queue = QueueOf(handle);
        // The running job has already left jobs but still counts: with most 2, one waiting and one
        // running make the caller wait.
        if (most != 0 && queue.jobs.size() + (queue.busy ? 1 : 0) >= most) {
            lock.unlock();
            // Waiting for the disk: what waits to be written stays as it is.
            if (memory_) memory_->ReportWait();
            lock.lock();
            done_.wait(lock, [&] { return queue.jobs.size() + (queue.busy ? 1 : 0) < most; });
        }
        queue.jobs.push_back(std::move(job));
        // A busy queue is put back by Loop, and one with older jobs is already listed. Listed
        // twice, a queue could have two writers at once and its writes could leave out of order.
        if (!queue.busy && queue.jobs.size() == 1) ready_.push_back(&queue);
    }
    work_.notify_one();
}

void OutputLanes::Submit(IOutputWriter& writer, int handle, const TextSlices& slices, IBuffer* owner,
                         std::uint64_t tag, std::size_t most) {
    Job job;
    {
        std::lock_guard lock(mutex_);
        Queue& queue = QueueOf(handle);
        if (!queue.spare.empty()) {
            job.slices = std::move(queue.spare.back());
            queue.spare.pop_back();
        }
    }
    job.writer = &writer;
    job.slices.assign(slices.begin(), slices.end());
    job.owner = owner;
    job.tag = tag;
    Push(handle, std::move(job), most);
}

void OutputLanes::SubmitBytes(IOutputWriter& writer, int handle, const void* data, std::size_t length) {
    Job job;
    job.writer = &writer;
    job.bytes.assign(static_cast<const char*>(data), length);
    Push(handle, std::move(job), 0);
}

void OutputLanes::SubmitClose(IOutputWriter& writer, int handle) {
    Job job;
    job.writer = &writer;
    job.close = true;
    Push(handle, std::move(job), 0);
}

bool OutputLanes::Busy(int handle) {
    std::lock_guard lock(mutex_);
    const auto found = queues_.find(handle);
    return found != queues_.end() && (!found->second->jobs.empty() || found->second->busy);
}

bool OutputLanes::Failed(int handle) {
    std::lock_guard lock(mutex_);
    const auto found = queues_.find(handle);
    return found != queues_.end() && found->second->error != 0;
}

int OutputLanes::Drain(int handle) {
    std::unique_lock lock(mutex_);
    const auto found = queues_.find(handle);
    if (found == queues_.end()) return 0;
    Queue& queue = *found->second;
    // Both tests are needed: Loop removes a job before writing it, so an empty queue may still
    // have its last write running.
    done_.wait(lock, [&queue] { return queue.jobs.empty() && !queue.busy; });
    const int error = queue.error;
    queue.error = 0;
    return error;
}

int OutputLanes::Forget(int handle) {
    // Drain locks mutex_ itself, so it must finish before the lock below is taken.
    const int error = Drain(handle);
    std::lock_guard lock(mutex_);
    queues_.erase(handle);
    return error;
}

// A short count without an error code becomes EIO: 60 of 100 bytes written with *error still 0 is
// a failure. A skipped job leaves *error at 0.
void OutputLanes::Perform(Queue& queue, Job& job, bool skip, int* error) {
    if (job.close) {
        // Closed whatever came before: the file goes as it is.
        if (!job.writer->Close(queue.handle, error) && *error == 0) *error = EIO;
    } else if (skip) {
    } else if (!job.bytes.empty()) {
        const auto length = static_cast<std::uint32_t>(job.bytes.size());
        if (job.writer->Write(queue.handle, job.bytes.data(), length, error) != length && *error == 0) *error = EIO;
    } else {
        std::uint64_t length = 0;
        for (const DTU_Slice& s : job.slices) length += s.length;
        if (job.writer->WriteGather(queue.handle, job.slices, error) != length && *error == 0) *error = EIO;
    }
}

void OutputLanes::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
        // Stopping, and everything handed over is written (a destructor that
        // waits for its writes comes after every hand-over).
        if (ready_.empty()) return;
        Queue& queue = *ready_.front();
        ready_.pop_front();
        Job job = std::move(queue.jobs.front());
        queue.jobs.pop_front();
        queue.busy = true;
        const bool skip = queue.error != 0;
        lock.unlock();
        int error = 0;
        Perform(queue, job, skip, &error);
        // Told after a failed or skipped write too, and before busy falls, so once Drain returns
        // the owner has heard of every job it waited for.
        if (job.owner) job.owner->TextWritten(job.tag);
        lock.lock();
        queue.busy = false;
        if (error != 0 && queue.error == 0) queue.error = error;
        job.slices.clear();
        queue.spare.push_back(std::move(job.slices));
        if (!queue.jobs.empty()) {
            ready_.push_back(&queue);
            work_.notify_one();
        }
        // Waiters for different handles share done_, so waking just one could wake the wrong one.
        done_.notify_all();  // a drain, or a hand-over waiting for room
    }
}

}  // namespace framexport
