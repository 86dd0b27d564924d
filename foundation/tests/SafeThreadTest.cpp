/*
 * Exercises the start, stop and restart rules of CSafeThread with small subclasses whose Run and
 * SignalStop leave counts behind. A test calls Start, often waits on an event that the body sets
 * once it is running, then stops it or lets it end and reads the counts and the state. The counts
 * are atomic because the body's thread writes them while the test reads. A start reaches the
 * subclass as SignalStop(FALSE) and a stop as SignalStop(TRUE), which it turns into resetting or
 * setting the event its body sleeps on.
 */
#include "foundation/SafeThread.h"

#include "platform/Sync.h"

#include "testkit/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// A worker that loops until told to stop, or returns at once when `oneShot`.
class Worker : public CSafeThread {
public:
    explicit Worker(bool oneShot = false) : oneShot_(oneShot) {}
    // Stopping here, not in the base destructor, keeps the events and the SignalStop override
    // alive until the body has left.
    ~Worker() override { Stop(); }

    std::atomic<int> rounds{0};
    std::atomic<int> finished{0};
    std::atomic<int> signalsFalse{0};
    std::atomic<int> signalsTrue{0};
    plat::Event started;
    plat::Event release{true, false};

protected:
    DWORD Run() override {
        started.Set();
        if (oneShot_) {
            release.Wait(testkit::kHangBound);
            ++finished;
            return 7;
        }
        while (!IsStopRequested()) {
            ++rounds;
            wake_.Wait(2s);
        }
        ++finished;
        return 3;
    }
    // The reset on a start clears what the last stop left set; otherwise the first wait of the new
    // run could end at once. The set on a stop cuts the 2 second wait short.
    void SignalStop(BOOL stop) override {
        if (stop) {
            ++signalsTrue;
            wake_.Set();
        } else {
            ++signalsFalse;
            wake_.Reset();
        }
    }

private:
    bool oneShot_;
    plat::Event wake_{true, false};
};

class FailingWorker : public Worker {
public:
    std::atomic<bool> fail{true};

protected:
    // Throws what std::thread throws when the system has no thread to give, so Start takes its
    // failure path without using up real resources.
    void LaunchThread(std::thread& out) override {
        if (fail) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        CSafeThread::LaunchThread(out);
    }
};

// Polls, because a body that ends by itself gives the test no Stop call to wait in.
bool WaitIdle(CSafeThread& t) {
    return testkit::WaitUntil([&] { return t.GetState() == CSafeThread::STATE_IDLE; });
}

}  // namespace

TEST(SafeThread, StopOnIdleReturnsFalse) {
    Worker w;
    EXPECT_EQ(w.Stop(), FALSE);
    EXPECT_EQ(w.GetState(), CSafeThread::STATE_IDLE);
}

TEST(SafeThread, StopWaitsForTheBodyAndLeavesIdle) {
    Worker w;
    ASSERT_EQ(w.Start(), TRUE);
    EXPECT_EQ(w.GetState(), CSafeThread::STATE_RUNNING);
    ASSERT_TRUE(w.started.Wait(testkit::kHangBound));
    EXPECT_EQ(w.signalsFalse, 1);
    EXPECT_EQ(w.Stop(), TRUE);
    EXPECT_EQ(w.finished, 1);  // the body had returned before Stop did
    EXPECT_EQ(w.signalsTrue, 1);
    EXPECT_EQ(w.GetState(), CSafeThread::STATE_IDLE);
    EXPECT_EQ(w.GetThreadId(), std::thread::id());
    EXPECT_EQ(w.Stop(), FALSE);
}

TEST(SafeThread, SecondStartWhileRunningDoesNothing) {
    Worker w;
    ASSERT_EQ(w.Start(), TRUE);
    ASSERT_TRUE(w.started.Wait(testkit::kHangBound));
    auto id = w.GetThreadId();
    EXPECT_EQ(w.Start(), FALSE);
    EXPECT_EQ(w.GetThreadId(), id);
    // Still 1: a refused Start must not signal FALSE, which would reset the event of the running
    // body.
    EXPECT_EQ(w.signalsFalse, 1);
    EXPECT_EQ(w.Stop(), TRUE);
    EXPECT_EQ(w.finished, 1);
}

TEST(SafeThread, BodyEndingByItselfLeavesIdleAndCanStartAgain) {
    Worker w(true);
    w.release.Set();
    ASSERT_EQ(w.Start(), TRUE);
    ASSERT_TRUE(WaitIdle(w));
    EXPECT_EQ(w.finished, 1);
    EXPECT_EQ(w.Stop(), FALSE);  // nothing left to stop
    ASSERT_EQ(w.Start(), TRUE);
    ASSERT_TRUE(WaitIdle(w));
    EXPECT_EQ(w.finished, 2);
    EXPECT_EQ(w.signalsFalse, 2);
}

// A body that tells its owner it is done, then takes its time to leave (as a
// transfer that reports its end before its thread returns).
class TellsThenLeaves : public CSafeThread {
public:
    ~TellsThenLeaves() override { Stop(); }
    std::atomic<int> runs{0};
    plat::Event done{false, false};

protected:
    DWORD Run() override {
        ++runs;
        done.Set();
        // Only a stop signal or the time bound ends this wait, so the body can still be inside Run
        // after the owner has heard `done`.
        leave_.Wait(testkit::kHangBound);
        return 0;
    }
    void SignalStop(BOOL stop) override {
        if (stop) leave_.Set();
        else leave_.Reset();
    }

private:
    plat::Event leave_{true, false};
};

TEST(SafeThread, AStartAfterTheLastRunSaidItWasDoneWaitsForItToLeave) {
    TellsThenLeaves w;
    ASSERT_EQ(w.Start(), TRUE);
    ASSERT_TRUE(w.done.Wait(testkit::kHangBound));
    // The owner heard "done": the next run starts, not refused as one under way.
    ASSERT_EQ(w.StartAgain(), TRUE);
    ASSERT_TRUE(w.done.Wait(testkit::kHangBound));
    EXPECT_EQ(w.runs, 2);
}

TEST(SafeThread, FailedStartStaysIdleAndReportsIt) {
    FailingWorker w;
    EXPECT_EQ(w.Start(), FALSE);
    EXPECT_EQ(w.GetState(), CSafeThread::STATE_IDLE);
    EXPECT_EQ(w.Stop(), FALSE);
    w.fail = false;
    ASSERT_EQ(w.Start(), TRUE);
    EXPECT_EQ(w.Stop(), TRUE);
}

TEST(SafeThread, DestroyingARunningObjectStopsIt) {
    auto w = std::make_unique<Worker>();
    ASSERT_EQ(w->Start(), TRUE);
    ASSERT_TRUE(w->started.Wait(testkit::kHangBound));
    w.reset();  // must wait for the body, never leave it running on a dead object
    SUCCEED();
}

TEST(SafeThread, ManyStartStopRounds) {
    Worker w;
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(w.Start(), TRUE);
        // There is no wait for `started`, so the stop may come before the body's first check; Run
        // then skips its loop but still counts in `finished`.
        ASSERT_EQ(w.Stop(), TRUE);
        ASSERT_EQ(w.GetState(), CSafeThread::STATE_IDLE);
    }
    EXPECT_EQ(w.finished, 50);
}
