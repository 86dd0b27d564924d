// Events, emitters and listeners: order, consumption, snapshots and references.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "bindery/events/Event.h"
#include "bindery/events/Timer.h"
#include "Listeners.h"
#include "testkit/Wait.h"

using binderytest::Recorder;
using events::Event;
using events::EventEmitter;

TEST(EventTest, ParamsAndText) {
    Event* e = new Event("x");
    // A new event starts with one reference that belongs to its creator, and the Unref at the end
    // gives it back.
    EXPECT_EQ(e->RefCount(), 1);
    // Set in the order b, a but printed as a, b: the text lists parameters by name, each followed
    // by a space, so it does not depend on the order of the calls.
    e->SetParam("b", base::Value(2));
    e->SetParam("a", base::Value("s"));
    EXPECT_EQ(e->GetParam("missing").Type(), base::Value::TYPE_EMPTY);
    EXPECT_EQ(e->ToString(), "x:a=s b=2 ");  // the lookup above added nothing
    e->SetParam("b", base::Value(0.5));
    base::Value big;
    // 2 to the power of 40 does not fit in 32 bits, so a value narrowed on its way to the text
    // would show here.
    big.Int64(1LL << 40);
    e->SetParam("c", big);
    e->SetParam("d", base::Value());
    EXPECT_EQ(e->ToString(), "x:a=s b=0.500000 c=1099511627776 d= ");
    e->SetType("y");
    EXPECT_EQ(e->GetType(), "y");
    e->Unref();
}

TEST(EventTest, OrderConsumptionAndDuplicates) {
    std::vector<std::string> journal;
    auto* a = new Recorder("A", &journal);
    auto* b = new Recorder("B", &journal, /*consume=*/true);
    auto* c = new Recorder("C", &journal);
    auto* emitter = new EventEmitter();
    EXPECT_TRUE(emitter->On("t", a));
    EXPECT_TRUE(emitter->On("t", b));
    EXPECT_TRUE(emitter->On("t", c));
    EXPECT_TRUE(emitter->On("t", a));  // a second registration is ignored
    // One reference is the test's own and one is the registration's. A duplicate that took another
    // would never be matched by an Off.
    EXPECT_EQ(a->RefCount(), 2);
    EXPECT_TRUE(emitter->On("other", a));
    // Registrations count per event type, so the same listener holds one reference for "t" and
    // another for "other", besides the test's own.
    EXPECT_EQ(a->RefCount(), 3);

    Event* e = new Event("t");
    EXPECT_TRUE(emitter->Emit(e));
    EXPECT_EQ(journal, (std::vector<std::string>{"A:t", "B:t"}));  // B consumed it

    journal.clear();
    // The type is read when the event is emitted, so one event object can be sent again under
    // another name. Having no listeners is not a failure.
    e->SetType("nobody");
    EXPECT_TRUE(emitter->Emit(e));
    EXPECT_TRUE(journal.empty());

    EXPECT_TRUE(emitter->Off("t", a));
    // Off gives back only the reference of the named type; the registration for "other" remains.
    EXPECT_EQ(a->RefCount(), 2);
    EXPECT_FALSE(emitter->Exist("t", a));
    EXPECT_TRUE(emitter->Exist("other", a));
    EXPECT_TRUE(emitter->Off("t", a));  // not registered: nothing changes
    EXPECT_TRUE(emitter->Off("never", a));
    EXPECT_EQ(a->RefCount(), 2);

    EXPECT_TRUE(emitter->Reset());
    // Reset clears the registrations of all types at once, and the counts below show that each of
    // their references was returned.
    EXPECT_FALSE(emitter->Exist("other", a));
    EXPECT_FALSE(emitter->Exist("t", b));
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(b->RefCount(), 1);
    EXPECT_EQ(c->RefCount(), 1);
    e->Unref();
    emitter->Unref();
    a->Unref();
    b->Unref();
    c->Unref();
}

TEST(EventTest, SnapshotSemantics) {
    std::vector<std::string> journal;
    auto* emitter = new EventEmitter();
    auto* d = new Recorder("D", &journal);
    auto* a = new Recorder("A", &journal);
    auto* b = new Recorder("B", &journal);
    // A registers D and removes B inside its call; the running emission keeps
    // its list: D waits for the next one, B is still called.
    a->action = [&](Event*) {
        emitter->On("t", d);
        emitter->Off("t", b);
    };
    emitter->On("t", a);
    emitter->On("t", b);
    Event* e = new Event("t");
    emitter->Emit(e);
    EXPECT_EQ(journal, (std::vector<std::string>{"A:t", "B:t"}));
    journal.clear();
    // Without this the second emission would register D and remove B again, and the journal would
    // no longer show just the effect of the first.
    a->action = nullptr;
    emitter->Emit(e);
    EXPECT_EQ(journal, (std::vector<std::string>{"A:t", "D:t"}));
    e->Unref();
    // The emitter goes before the counts are checked, so they prove that it returned the
    // references of A and D, and that B's removal during the emission returned B's.
    emitter->Unref();
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(b->RefCount(), 1);
    EXPECT_EQ(d->RefCount(), 1);
    a->Unref();
    b->Unref();
    d->Unref();
}

TEST(EventTest, ListenerRemovedDuringEmissionLivesUntilItsCall) {
    // B's only reference is the registration. A removes it; B is still called
    // by this emission and destroyed after it, never before.
    std::vector<std::string> journal;
    bool bGone = false;
    auto* emitter = new EventEmitter();
    auto* a = new Recorder("A", &journal);
    auto* b = new Recorder("B", &journal);
    b->destroyed_ = &bGone;
    emitter->On("t", a);
    emitter->On("t", b);
    // Gives up the test's own reference, so b may be used afterwards only while the registration
    // or the running emission keeps it alive.
    b->Unref();
    a->action = [&](Event*) {
        emitter->Off("t", b);
        EXPECT_FALSE(bGone);
    };
    Event* e = new Event("t");
    emitter->Emit(e);
    EXPECT_EQ(journal, (std::vector<std::string>{"A:t", "B:t"}));
    // The reference held for the running emission is gone by the time Emit returns. B therefore
    // needs no Unref at the end of the test.
    EXPECT_TRUE(bGone);
    e->Unref();
    emitter->Unref();
    a->Unref();
}

TEST(EventTest, EmitterReleasedByAListener) {
    std::vector<std::string> journal;
    auto* emitter = new EventEmitter();
    auto* a = new Recorder("A", &journal);
    auto* b = new Recorder("B", &journal);
    emitter->On("t", a);
    emitter->On("t", b);
    a->action = [&](Event*) { emitter->Unref(); };  // the owner lets go mid-emission
    Event* e = new Event("t");
    emitter->Emit(e);
    EXPECT_EQ(journal, (std::vector<std::string>{"A:t", "B:t"}));
    // Counts of one show that the emitter was really destroyed and let go of its listeners,
    // although its last outside reference went while it was still emitting.
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(b->RefCount(), 1);
    e->Unref();
    a->Unref();
    b->Unref();
}

TEST(EventTest, DelegateListener) {
    int calls = 0;
    auto* withCallback = new events::DelegateEventListener(
        [](void* user, Event*) {
            ++*static_cast<int*>(user);
            return true;
        },
        &calls);
    // A listener without a callback has to answer false, so that it leaves the event to the
    // listeners after it.
    auto* without = new events::DelegateEventListener(nullptr, nullptr);
    Event* e = new Event("t");
    EXPECT_TRUE(withCallback->OnEvent(e));
    EXPECT_FALSE(without->OnEvent(e));
    EXPECT_EQ(calls, 1);
    e->Unref();
    withCallback->Unref();
    without->Unref();
}

namespace {
struct CountingHandler : vm::TimerHandler {
    int calls = 0;
    std::string name;
    bool OnTimer(const std::string& n) override {
        name = n;
        // Answers true for calls one and two and false for the third, so the timer should stop
        // with the count at exactly 3.
        return ++calls < 3;
    }
};
}  // namespace

TEST(EventTest, TimerStopsWhenHandlerAnswersFalse) {
    // QCoreApplication keeps references to argc and argv for its whole life, so they are static
    // rather than temporary.
    static int argc = 1;
    static char arg0[] = "test";
    static char* argv[] = {arg0, nullptr};
    // Qt allows one application object per process. If another test or the runner has one already,
    // the pointer stays null and the delete at the end does nothing.
    QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    CountingHandler handler;
    {
        // The inner scope destroys the timer while its handler and the application still exist.
        vm::Timer timer("tick", &handler);
        timer.Start(1);
        EXPECT_TRUE(timer.IsActive());
        testkit::WaitUntil([&] {
            // The ticks need a running event loop, and the test has none, so events are processed
            // by hand until the timer stops or the wait gives up.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return !timer.IsActive();
        });
        EXPECT_FALSE(timer.IsActive());
    }
    EXPECT_EQ(handler.calls, 3);
    EXPECT_EQ(handler.name, "tick");
    delete app;
}
