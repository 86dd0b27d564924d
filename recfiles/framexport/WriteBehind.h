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
    // lane's thread, `owner` (when given) hears of it through TextWritten.
    // Called from one thread, as Drain and DrainAll.
    // With `most`, waits first until fewer than that many writes of the
    // handle wait or run.
    void Submit(IOutputWriter& writer, int handle, const TextSlices& slices, IBuffer* owner = nullptr,
                std::size_t most = 0);
    // True when a write of the handle failed (Drain tells which); does not wait.
    bool Failed(int handle);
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
    static void Loop(Lane& lane);
    static int DrainLane(Lane& lane);

    std::map<int, std::unique_ptr<Lane>> lanes_;
};

}  // namespace framexport
