/*
 * Queues file writes per handle and carries them out on one thread per handle. The submitting
 * methods put a Job into the handle's lane, Loop takes the jobs out in order and writes them with
 * the mutex released, and Drain waits for the lane to go idle and collects its first error. Each
 * lane's mutex guards its queue, flags and error, but the map of lanes has no lock, which is why
 * the calls must come from one thread.
 */
#include "recfiles/framexport/WriteBehind.h"

#include "recfiles/framexport/IBuffer.h"
#include "recfiles/framexport/OutputWriter.h"

#include <cerrno>
#include <utility>

namespace framexport {

WriteBehind::~WriteBehind() {
    // Loop leaves only once its queue is empty, so each join also waits for the writes still
    // queued there.
    for (auto& [handle, lane] : lanes_) {
        {
            std::lock_guard lock(lane->mutex);
            lane->stopping = true;
        }
        lane->wake.notify_one();
        lane->thread.join();
    }
}

WriteBehind::Lane& WriteBehind::LaneOf(int handle) {
    std::unique_ptr<Lane>& lane = lanes_[handle];
    if (!lane) {
        lane = std::make_unique<Lane>();
        lane->handle = handle;
        // The thread keeps a bare pointer, which stays valid because the map owns the Lane through
        // a unique_ptr and new entries never move it.
        Lane* l = lane.get();
        lane->thread = std::thread([l] { Loop(*l); });
    }
    return *lane;
}

void WriteBehind::Push(Lane& lane, Job job, std::size_t most) {
    {
        std::unique_lock lock(lane.mutex);
        // The running job counts too: with most = 2, one running and one queued make the caller
        // wait until one is done. 0 sets no limit.
        if (most != 0) lane.done.wait(lock, [&] { return lane.jobs.size() + (lane.busy ? 1 : 0) < most; });
        lane.jobs.push_back(std::move(job));
    }
    lane.wake.notify_one();
}

void WriteBehind::Submit(IOutputWriter& writer, int handle, const TextSlices& slices, IBuffer* owner,
                         std::uint64_t tag, std::size_t most) {
    Lane& lane = LaneOf(handle);
    TextSlices copy;
    {
        std::lock_guard lock(lane.mutex);
        if (!lane.spare.empty()) {
            copy = std::move(lane.spare.back());
            lane.spare.pop_back();
        }
    }
    copy.assign(slices.begin(), slices.end());
    Push(lane, Job{&writer, std::move(copy), owner, tag, {}, false}, most);
}

void WriteBehind::SubmitBytes(IOutputWriter& writer, int handle, const void* data, std::size_t length) {
    Push(LaneOf(handle), Job{&writer, {}, nullptr, 0, std::string(static_cast<const char*>(data), length), false}, 0);
}

void WriteBehind::SubmitClose(IOutputWriter& writer, int handle) {
    Push(LaneOf(handle), Job{&writer, {}, nullptr, 0, {}, true}, 0);
}

bool WriteBehind::Busy(int handle) {
    auto found = lanes_.find(handle);
    if (found == lanes_.end()) return false;
    std::lock_guard lock(found->second->mutex);
    return !found->second->jobs.empty() || found->second->busy;
}

int WriteBehind::DrainLane(Lane& lane) {
    std::unique_lock lock(lane.mutex);
    // An empty queue is not enough, since Loop removes a job before writing it; busy covers that
    // gap.
    lane.done.wait(lock, [&lane] { return lane.jobs.empty() && !lane.busy; });
    const int error = lane.error;
    lane.error = 0;
    return error;
}

bool WriteBehind::Failed(int handle) {
    auto found = lanes_.find(handle);
    if (found == lanes_.end()) return false;
    std::lock_guard lock(found->second->mutex);
    return found->second->error != 0;
}

int WriteBehind::Drain(int handle) {
    auto found = lanes_.find(handle);
    return found == lanes_.end() ? 0 : DrainLane(*found->second);
}

void WriteBehind::Loop(Lane& lane) {
    std::unique_lock lock(lane.mutex);
    for (;;) {
        lane.wake.wait(lock, [&lane] { return lane.stopping || !lane.jobs.empty(); });
        if (lane.jobs.empty()) return;  // stopping, and everything handed over is written
        Job job = std::move(lane.jobs.front());
        lane.jobs.pop_front();
        // Still holds after the unlock: only this thread sets an error, and a drain cannot clear
        // it while busy is true.
        const bool skip = lane.error != 0;
        lane.busy = true;
        lock.unlock();
        int error = 0;
        if (job.close) {
            // Closed whatever came before: the file goes as it is.
            if (!job.writer->Close(lane.handle, &error) && error == 0) error = EIO;
        } else if (!skip && !job.bytes.empty()) {
            // A short count without an errno becomes EIO, so a partial write is never taken for
            // success.
            if (job.writer->Write(lane.handle, job.bytes.data(), static_cast<std::uint32_t>(job.bytes.size()), &error) !=
                    job.bytes.size() &&
                error == 0)
                error = EIO;
        } else if (!skip) {
            std::uint64_t length = 0;
            for (const DTU_Slice& s : job.slices) length += s.length;
            if (job.writer->WriteGather(lane.handle, job.slices, &error) != length && error == 0) error = EIO;
        }
        // Told also after a failed or skipped write, and before busy falls, so a finished drain
        // means the owner has heard of each job.
        if (job.owner) job.owner->TextWritten(job.tag);
        lock.lock();
        lane.busy = false;
        if (error != 0 && lane.error == 0) lane.error = error;
        job.slices.clear();
        lane.spare.push_back(std::move(job.slices));
        lane.done.notify_all();  // a drain, or a hand-over waiting for room
    }
}

}  // namespace framexport
