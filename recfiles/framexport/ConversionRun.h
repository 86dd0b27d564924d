#pragma once
// What every conversion of a manager shares, whatever the number of source
// files: the one worker pool (the reader's inflating, rendering ahead and
// spread rendering), the output lanes and the run's memory. Made with the manager's
// exporter, lent to every exporter and reader of its runs, and ended after
// them. The threads start when first needed and wait between runs.
#include "recfiles/framexport/OutputLanes.h"
#include "recfiles/framexport/RunMemory.h"

#include "platform/WorkerPool.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace framexport {

// What a run started and held, counted by the engine.
struct RunCounts {
    std::uint64_t threadsStarted = 0;  // threads the run started
    std::uint64_t threadBound = 0;     // the most it may have at once, its callers' not counted
    std::uint64_t mostBytesHeld = 0;   // the run memory's most held
    std::uint64_t boundBytes = 0;      // the most it reserved
    std::uint64_t mostBytesKept = 0;   // held and kept on the run's shelf for the next file, at most
    std::uint64_t mostBytesShelved = 0;  // kept on the run's shelf at once, at most
    std::uint64_t bytesOverBound = 0;  // held beyond what was reserved at that moment (0: never)
    std::uint64_t bytesMade = 0;       // taken from the system afresh, not from the run's shelf
    std::uint64_t placedAfterStop = 0; // records placed by an exporter already told to stop
    std::uint64_t areasGrown = 0;      // text areas grown past the room their pieces asked for
    std::uint64_t progressWakes = 0;   // times a file lane woke the telling with its file's progress
    std::uint64_t sourceSpans = 0;     // ranges of source frames the run's outputs held, all told
};

class ConversionRun {
public:
    // Writer threads of the output lanes.
    static constexpr unsigned kWriters = 2;

    // `workers` 0: one per hardware thread; 1: everything on the caller's thread.
    explicit ConversionRun(std::uint32_t workers);
    ~ConversionRun();
    ConversionRun(const ConversionRun&) = delete;
    ConversionRun& operator=(const ConversionRun&) = delete;

    std::uint32_t Workers() const { return workers_; }
    // Any thread: the run's one set of workers.
    plat::WorkerPool& Pool();
    // With one worker nothing renders ahead and nothing is written behind (Outputs null).
    bool RendersAhead() const { return workers_ >= 2; }
    OutputLanes* Outputs();
    RunMemory& Memory() { return memory_; }
    // Threads a run may start besides `fileLanes` threads of its own.
    std::uint64_t ThreadBound(std::size_t fileLanes) const;
    // What a Stop lets through: records placed once their exporter was told to stop.
    void CountPlacedAfterStop() { placedAfterStop_.fetch_add(1, std::memory_order_relaxed); }
    std::uint64_t TakePlacedAfterStop() { return placedAfterStop_.exchange(0); }
    // True once a run for each slot and record kind: the trace tells a slot's
    // set-up once, not once for each exporter of a card's files.
    bool FirstSetUp(int slot, int kind);
    // A new run: each slot's set-up is told again.
    void ForgetSetUps();

private:
    const std::uint32_t workers_;
    std::mutex mutex_;
    RunMemory memory_;
    // Declared after the memory: the renderers' pieces and the writes end first.
    std::unique_ptr<plat::WorkerPool> pool_;
    std::unique_ptr<OutputLanes> outputs_;
    std::atomic<std::uint64_t> placedAfterStop_{0};
    std::atomic<std::uint64_t> setUpsTold_{0};  // a bit for each slot and kind
};

}  // namespace framexport
