/*
 * Checks how an event bus hands a topic and two integers to its listeners. A recorder appends one
 * line per call to a log that the recorders of a test share, so comparing that log checks the
 * arguments, the number of calls and their order together.
 */
#include "foundation/EventBus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Recorder : IEventListener {
    Recorder(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    void OnEvent(int topic, int a, int b) override {
        log->push_back(name + ":" + std::to_string(topic) + "," + std::to_string(a) + "," + std::to_string(b));
    }
    std::vector<std::string>* log;
    std::string name;
};

}  // namespace

TEST(EventBus, DeliversInSubscriptionOrderPerTopic) {
    CEventBus bus;
    std::vector<std::string> log;
    Recorder first(&log, "first"), second(&log, "second"), other(&log, "other");
    // second subscribes before first, against the order of construction, so the expected log can
    // only follow from subscription order; other sits on another topic and must stay out.
    EXPECT_EQ(bus.Subscribe(EVT_DEVICE_SELECTED, &second), TRUE);
    EXPECT_EQ(bus.Subscribe(EVT_DEVICE_SELECTED, &first), TRUE);
    EXPECT_EQ(bus.Subscribe(EVT_DEVICE_BUSY, &other), TRUE);
    EXPECT_EQ(bus.Publish(EVT_DEVICE_SELECTED, 7, 2), TRUE);
    EXPECT_EQ(log, (std::vector<std::string>{"second:1,7,2", "first:1,7,2"}));
}

TEST(EventBus, TopicWithoutListenersDoesNothing) {
    CEventBus bus;
    EXPECT_EQ(bus.Publish(EVT_NIC_OPTION, 0, 1), TRUE);
    // With a null log a delivery to r would crash; it is only passed to Unsubscribe.
    Recorder r(nullptr, "r");
    EXPECT_EQ(bus.Unsubscribe(42, &r), TRUE);  // unknown topic is no error
}

TEST(EventBus, DoubleSubscriptionIsCalledTwiceAndRemovedAtOnce) {
    CEventBus bus;
    std::vector<std::string> log;
    Recorder r(&log, "r"), keep(&log, "keep");
    bus.Subscribe(EVT_SOURCE_ENABLE, &r);
    bus.Subscribe(EVT_SOURCE_ENABLE, &keep);
    bus.Subscribe(EVT_SOURCE_ENABLE, &r);
    bus.Publish(EVT_SOURCE_ENABLE, MakeSourceArg(SOURCE_DI, 3), 1);
    // 196611 is 3 * 65536 + 3: two values packed into one integer argument.
    EXPECT_EQ(log, (std::vector<std::string>{"r:0,196611,1", "keep:0,196611,1", "r:0,196611,1"}));
    log.clear();
    bus.Unsubscribe(EVT_SOURCE_ENABLE, &r);
    bus.Publish(EVT_SOURCE_ENABLE, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"keep:0,0,0"}));
}

TEST(EventBus, ProcessWideInstance) {
    EXPECT_EQ(&CEventBus::GetInstance(), &CEventBus::GetInstance());
}
