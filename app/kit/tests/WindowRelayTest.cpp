// A window's relay hands the answer of a lane call to the window's thread, and
// never once the window has let go: also when the answer already waits in the
// window's queue.
#include "app/kit/WindowRelay.h"
#include "testkit/QtTestApp.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

constexpr std::chrono::seconds kLaneBound(10);

TEST(WindowRelay, AnswersOnTheWindowsThread) {
    testkit::EnsureQtApp();
    CCallLane lane;
    QObject window;
    CWindowRelay relay(&window);
    QThread* ranOn = nullptr;
    QThread* answeredOn = nullptr;
    int answer = 0;
    ASSERT_TRUE(relay.Run(
        lane,
        [&ranOn] {
            ranOn = QThread::currentThread();
            return 7;
        },
        [&](int value) {
            answer = value;
            answeredOn = QThread::currentThread();
        }));
    EXPECT_EQ(relay.Pending(), 1);
    ASSERT_TRUE(lane.WaitIdle(kLaneBound));
    QCoreApplication::processEvents();
    EXPECT_EQ(answer, 7);
    EXPECT_NE(ranOn, window.thread());
    EXPECT_EQ(answeredOn, window.thread());
    EXPECT_EQ(relay.Pending(), 0);
}

TEST(WindowRelay, AnAnswerWaitingInTheQueueIsDroppedWhenTheWindowLetsGo) {
    testkit::EnsureQtApp();
    CCallLane lane;
    for (const bool relayGoes : {false, true}) {
        SCOPED_TRACE(relayGoes ? "relay destroyed" : "relay reset");
        QObject window;
        auto relay = std::make_unique<CWindowRelay>(&window);
        int answered = 0;
        ASSERT_TRUE(relay->Run(lane, [] { return 1; }, [&answered](int) { ++answered; }));
        // The call has run: its answer is posted, not yet handed over.
        ASSERT_TRUE(lane.WaitIdle(kLaneBound));
        if (relayGoes) relay.reset();
        else relay->Reset();
        QCoreApplication::processEvents();
        EXPECT_EQ(answered, 0);
        if (!relay) continue;
        // After a reset the window hears its new calls again.
        EXPECT_EQ(relay->Pending(), 0);
        ASSERT_TRUE(relay->Run(lane, [] { return 1; }, [&answered](int) { ++answered; }));
        ASSERT_TRUE(lane.WaitIdle(kLaneBound));
        QCoreApplication::processEvents();
        EXPECT_EQ(answered, 1);
    }
}

}  // namespace
