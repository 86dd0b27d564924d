#pragma once
// The threads that write rendered text while the conversion goes on filling
// the next batch: the kernel's copy into the file costs as much as rendering.
// One set of writer threads serves the whole run, whatever the number of
// outputs and files: each output has an ordered queue of its own, which one
// thread at a time works on, so its writes leave in the order they were
// handed over while the queues of several outputs are written at once. A
// failure is kept and reported by the next Drain of its output; the output's
// later writes are skipped, as the conversion stops there anyway.
#include "recfiles/framexport/OutputWriter.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace framexport {

class IBuffer;
class RunMemory;

class OutputLanes {
public:
    // `writers` threads, started at the first hand-over.
    explicit OutputLanes(unsigned writers);
    // Waits for every write handed over.
    ~OutputLanes();
    OutputLanes(const OutputLanes&) = delete;
    OutputLanes& operator=(const OutputLanes&) = delete;

    unsigned Writers() const { return writers_; }
    // Where a hand-over that must wait for room says so (tests watch it).
    void SetMemory(RunMemory* memory) { memory_ = memory; }

    // The slices' bytes, one after the other (the slices are copied, their
    // bytes not), which must stay as they are until written: then, on a
    // writer thread, `owner` (when given) hears of it through TextWritten(tag).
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
    // Drains the handle and forgets its queue: the handle's number may come
    // back for another output.
    int Forget(int handle);

private:
    struct Job {
        IOutputWriter* writer = nullptr;
        TextSlices slices;
        IBuffer* owner = nullptr;
        std::uint64_t tag = 0;  // of the owner's Render
        std::string bytes;      // written instead of the slices when not empty
        bool close = false;
    };
    struct Queue {
        int handle = -1;
        std::deque<Job> jobs;
        std::vector<TextSlices> spare;  // room of the slices of jobs done, kept
        bool busy = false;              // a writer works on its front job
        int error = 0;
    };
    Queue& QueueOf(int handle);  // under mutex_
    void Push(int handle, Job job, std::size_t most);
    void StartWriters();  // under mutex_
    void Loop();
    static void Perform(Queue& queue, Job& job, bool skip, int* error);

    const unsigned writers_;
    RunMemory* memory_ = nullptr;
    std::mutex mutex_;
    std::condition_variable work_;  // a queue became ready, or the end
    std::condition_variable done_;  // a job is done
    std::map<int, std::unique_ptr<Queue>> queues_;
    std::deque<Queue*> ready_;  // queues with jobs that no writer works on
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace framexport
