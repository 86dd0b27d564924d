#include "platform/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(WorkerPool, EveryIndexRunsOnceWhateverTheSize) {
    for (unsigned size : {1u, 4u}) {
        plat::WorkerPool pool(size);
        EXPECT_EQ(pool.Size(), size);
        std::vector<std::atomic<int>> hits(1000);
        pool.ParallelFor(hits.size(), [&](std::size_t i) {
            if (i == 7) throw std::runtime_error("one piece fails alone");
            ++hits[i];
        });
        for (std::size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i].load(), i == 7 ? 0 : 1) << size << " " << i;
    }
}

TEST(WorkerPool, APoolOfOneWorksOnTheCallersThread) {
    plat::WorkerPool pool(1);
    std::thread::id ran;
    pool.Submit([&] { ran = std::this_thread::get_id(); }).get();
    EXPECT_EQ(ran, std::this_thread::get_id());
    EXPECT_GE(plat::WorkerPool().Size(), 1u);
}

TEST(WorkerPool, AParallelForInsideABusyPoolStillEnds) {
    plat::WorkerPool pool(2);
    // The only thread of the pool is taken by a job that itself waits on a
    // ParallelFor of the same pool: the caller's share must carry it.
    std::atomic<int> sum{0};
    pool.Submit([&] { pool.ParallelFor(100, [&](std::size_t i) { sum += static_cast<int>(i); }); }).get();
    EXPECT_EQ(sum.load(), 4950);
}

}  // namespace
