#include "platform/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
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

// A job its owner waits for: done once run, by whichever thread.
struct CountedJob final : plat::WorkerPool::Job {
    std::atomic<std::uint32_t> state{0};
    std::thread::id ranOn;
    void Run() override {
        ranOn = std::this_thread::get_id();
        state.store(1, std::memory_order_release);
        plat::WorkerPool::Done(state);
    }
};

TEST(WorkerPool, APostedJobRunsWhetherOrNotAThreadIsWokenForIt) {
    // A lone job wakes no sleeping thread: its owner runs it when it waits.
    // Jobs posted in twos wake one; either way each runs once and the wait ends.
    for (unsigned size : {1u, 3u}) {
        plat::WorkerPool pool(size);
        for (int round = 0; round < 200; ++round) {
            CountedJob first, second;
            pool.Post(first);
            if (round % 2 == 1) pool.Post(second);
            pool.WaitWhile(first.state, 0);
            if (round % 2 == 1) pool.WaitWhile(second.state, 0);
            EXPECT_EQ(first.state.load(), 1u);
            if (size == 1) {
                EXPECT_EQ(first.ranOn, std::this_thread::get_id());
            }
        }
        // Submitted work is never left for a waiter: a thread is woken for it.
        std::atomic<int> ran{0};
        std::vector<std::future<void>> done;
        for (int i = 0; i < 50; ++i) done.push_back(pool.Submit([&] { ++ran; }));
        for (std::future<void>& f : done) f.wait();
        EXPECT_EQ(ran.load(), 50);
        // Nor is a job posted to be woken for: its owner goes on without running it.
        for (int round = 0; round < 50; ++round) {
            CountedJob woken;
            pool.Post(woken, true);
            woken.state.wait(0, std::memory_order_acquire);
            EXPECT_EQ(woken.state.load(), 1u);
        }
    }
}

TEST(WorkerPool, AThreadStartsOnlyWhenWorkWaitsForOne) {
    // Work that never waits for a thread (lone jobs its owner runs when it
    // waits) starts none; each job submitted while no thread sleeps starts
    // one more, never more than the pool's own.
    const std::uint64_t before = plat::ThreadsStarted();
    plat::WorkerPool pool(4);
    EXPECT_EQ(pool.Threads(), 3u);
    for (int round = 0; round < 10; ++round) {
        CountedJob lone;
        pool.Post(lone);
        pool.WaitWhile(lone.state, 0);
        EXPECT_EQ(lone.ranOn, std::this_thread::get_id());
    }
    EXPECT_EQ(plat::ThreadsStarted() - before, 0u);
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::vector<std::future<void>> busy;
    for (int i = 0; i < 3; ++i) {
        busy.push_back(pool.Submit([opened] { opened.wait(); }));
        EXPECT_EQ(plat::ThreadsStarted() - before, static_cast<std::uint64_t>(i + 1));
    }
    std::atomic<int> ran{0};
    std::future<void> more = pool.Submit([&] { ++ran; });  // waits for a thread of the three
    EXPECT_EQ(plat::ThreadsStarted() - before, 3u);
    open.set_value();
    for (std::future<void>& f : busy) f.wait();
    more.wait();
    EXPECT_EQ(ran.load(), 1);
}

}  // namespace
