#pragma once
// The threads that write rendered text while the conversion goes on filling
// the next batch: the kernel's copy into the file costs as much as rendering.
// Each output file has a lane of its own, so that the files of several slots
// are written at the same time; the writes of one file leave in the order
// they were handed over. A failure is kept and reported by the next Drain of
// its lane; the lane's later writes are skipped, as the conversion stops
// there anyway.
#include "recfiles/framexport/OutputWriter.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace framexport {

class IBuffer;

class WriteBehind {
public:
    WriteBehind() = default;
    // Waits for every write handed over.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // The slices' bytes, one after the other (the slices are copied, their
    // bytes not), which must stay as they are until written: then, on the
    // lane's thread, `owner` (when given) hears of it through TextWritten(tag).
    // Called from one thread, as Drain and DrainAll.
    // With `most`, waits first until fewer than that many writes of the
    // handle wait or run.
    void Submit(IOutputWriter& writer, int handle, const TextSlices& slices, IBuffer* owner = nullptr,
                std::uint64_t tag = 0, std::size_t most = 0);
    // Bytes copied here, to be written after what waits for the handle.
    void SubmitBytes(IOutputWriter& writer, int handle, const void* data, std::size_t length);
    // Closes the handle's file once what waits for it is written (also after
    // a failed write); a failed close is kept as a failed write.
    void SubmitClose(IOutputWriter& writer, int handle);
    // True when a write of the handle failed (Drain tells which); does not wait.
    bool Failed(int handle);
    // True while writes of the handle wait or run.
    bool Busy(int handle);
    // Waits until every write handed over for the handle is done; 0, or the
    // errno of the first failed one (then cleared).
    int Drain(int handle);
    // The same for every handle: failed(handle, errno) for each lane whose
    // write failed; returns the first such errno, 0 when none.
    template <typename Fn>
    int DrainAll(Fn&& failed) {
        int first = 0;
        for (auto& [handle, lane] : lanes_) {
            const int error = DrainLane(*lane);
            if (error == 0) continue;
            if (first == 0) first = error;
            failed(handle, error);
        }
        return first;
    }

private:
    struct Job {
        IOutputWriter* writer;
        TextSlices slices;
        IBuffer* owner;
        std::uint64_t tag;  // of the owner's Render
        std::string bytes;  // written instead of the slices when not empty
        bool close = false;
    };
    struct Lane {
        int handle = -1;
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable done;
        std::deque<Job> jobs;
        std::vector<TextSlices> spare;  // room of the slices of jobs done, kept
        bool busy = false;
        bool stopping = false;
        int error = 0;
        std::thread thread;
    };
    Lane& LaneOf(int handle);
    void Push(Lane& lane, Job job, std::size_t most);
    static void Loop(Lane& lane);
    static int DrainLane(Lane& lane);

    std::map<int, std::unique_ptr<Lane>> lanes_;
};

}  // namespace framexport
