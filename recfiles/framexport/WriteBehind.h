#pragma once
// One thread that writes rendered text while the conversion goes on filling
// the next batch: the kernel's copy into the file costs as much as rendering.
// Writes leave in the order they were handed over. A failure is kept and
// reported by the next Drain; later writes are skipped, as the conversion
// stops there anyway.
#include "recfiles/framexport/OutputWriter.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace framexport {

class WriteBehind {
public:
    WriteBehind();
    // Waits for every write handed over.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // The bytes must stay as they are until the next Drain has returned.
    // The slices' bytes, one after the other (the slices are copied, their bytes not).
    void Submit(IOutputWriter& writer, int handle, const TextSlices& slices);
    // Waits until every write handed over is done; 0, or the errno of the
    // first failed one (then cleared), whose handle goes to *handle.
    int Drain(int* handle = nullptr);

private:
    struct Job {
        IOutputWriter* writer;
        int handle;
        TextSlices slices;
    };
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    int error_ = 0;
    int errorHandle_ = -1;
    std::thread thread_;
};

}  // namespace framexport
