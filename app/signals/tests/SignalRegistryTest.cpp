// The loaded-database registry and the selection registry: limits, duplicates, listeners,
// lookups, and changes handed over from worker threads.
#include "SignalTestSupport.h"

#include "app/signals/VxDbcDatabase.h"
#include "app/signals/VxSignal.h"
#include "testkit/QtTestApp.h"

#include <gtest/gtest.h>

#include <QThread>

#include <future>
#include <thread>

namespace {

// The short name is the part behind the last dot: "M.S1" gives a signal "S1" with the full name
// "M.S1".
IVxSignalPtr Signal(const std::string& db, const std::string& fullName) {
    const QString name = QString::fromStdString(fullName);
    return std::make_shared<VxSignal>(QString::fromStdString(db), name.section('.', -1), name);
}

// Records what the listeners are told, in the order they are told.
struct Events {
    std::vector<std::tuple<std::string, std::string, bool>> added;  // key, full name, duplicate
    std::vector<std::pair<std::string, std::string>> removed;
};

// Listeners stay for the life of the registry, so each test gets its own registry.
struct Fixture {
    SelectSignalsManger registry;
    Events events;
    sigtest::RecordingBoxes boxes;
    // Both listeners hold a pointer to this fixture, so it must not be copied or moved while the
    // registry is in use.
    Fixture() {
        registry.addAdditionListener([this](const std::string& k, const IVxSignalPtr& s, bool dup) {
            events.added.emplace_back(k, s->fullName().toStdString(), dup);
        });
        registry.addRemovalListener(
            [this](const std::string& k, const std::string& n) { events.removed.emplace_back(k, n); });
    }
    // Adds M.S0, M.S1 and so on, always counting from 0. A second call for the same key adds
    // duplicates unless the key was cleared in between.
    void fill(const std::string& key, int count) {
        for (int i = 0; i < count; ++i) registry.addSignal(key, Signal(key, "M.S" + std::to_string(i)));
    }
};

TEST(SelectSignalsManger, LimitOfThreeHundredPerKey) {
    Fixture f;
    f.fill("a", 299);
    // The 300th signal is still accepted, without a message box.
    EXPECT_TRUE(f.registry.addSignal("a", Signal("a", "M.new")));
    EXPECT_TRUE(f.boxes.shown.empty());
    f.events.added.clear();

    EXPECT_FALSE(f.registry.addSignal("a", Signal("a", "M.more")));
    // M.S1 is already there, yet it brings the box and no duplicate event: the limit is checked
    // before the duplicates.
    EXPECT_FALSE(f.registry.addSignal("a", Signal("a", "M.S1")));  // a duplicate at the limit, too
    ASSERT_EQ(f.boxes.shown.size(), 2u);
    EXPECT_EQ(f.boxes.shown[0].first, L"警告");
    EXPECT_EQ(f.boxes.shown[0].second, L"当前数据库选择的信号数量已经达到最大限制(300)");
    EXPECT_TRUE(f.events.added.empty());
    EXPECT_EQ(f.registry.signalList("a").size(), 300);

    // The limit counts per key.
    f.fill("b", 300);
    EXPECT_EQ(f.registry.signalList("b").size(), 300);
    // Filling the second key to its limit brought no further box.
    EXPECT_EQ(f.boxes.shown.size(), 2u);
}

TEST(SelectSignalsManger, DuplicateIsToldButNotAdded) {
    Fixture f;
    EXPECT_TRUE(f.registry.addSignal("k", Signal("k", "M.A")));
    EXPECT_FALSE(f.registry.addSignal("k", Signal("k", "M.A")));
    // A null signal is refused without telling the listeners, which is why only two events are
    // expected below.
    EXPECT_FALSE(f.registry.addSignal("k", IVxSignalPtr()));
    EXPECT_EQ(f.registry.signalList("k").size(), 1);
    using E = std::tuple<std::string, std::string, bool>;
    EXPECT_EQ(f.events.added, (std::vector<E>{{"k", "M.A", false}, {"k", "M.A", true}}));
}

TEST(SelectSignalsManger, RemoveOnlyUnderTheKeyAndFirstMatch) {
    Fixture f;
    f.registry.addSignal("k1", Signal("k1", "M.A"));
    f.registry.addSignal("k1", Signal("k1", "M.B"));
    f.registry.addSignal("k2", Signal("k2", "M.A"));
    f.registry.removeSignal("k1", "M.A");
    f.registry.removeSignal("k1", "M.none");
    f.registry.removeSignal("nokey", "M.A");
    // An unknown name and an unknown key change nothing and tell nobody. M.A under k2 stays,
    // although it has the same full name.
    EXPECT_EQ(f.events.removed, (std::vector<std::pair<std::string, std::string>>{{"k1", "M.A"}}));
    EXPECT_EQ(f.registry.signalList("k1").size(), 1);
    EXPECT_EQ(f.registry.signalList("k2").size(), 1);
}

TEST(SelectSignalsManger, ClearTellsEachSignalInOrder) {
    Fixture f;
    f.fill("k", 3);
    f.registry.clearSignals("k");
    EXPECT_EQ(f.events.removed,
              (std::vector<std::pair<std::string, std::string>>{{"k", "M.S0"}, {"k", "M.S1"}, {"k", "M.S2"}}));
    EXPECT_TRUE(f.registry.signalList("k").isEmpty());

    // The same names can be added again because the clear really removed them.
    f.fill("k", 2);
    f.events.removed.clear();
    f.registry.clearSelections();  // all keys, nobody told
    EXPECT_TRUE(f.events.removed.empty());
    EXPECT_TRUE(f.registry.signalList("k").isEmpty());
}

TEST(SelectSignalsManger, WorkerChangesRunOnTheUiThread) {
    // Must come before the worker starts, since its change is carried out on the application's
    // thread.
    QCoreApplication& app = testkit::EnsureQtApp();
    Fixture f;
    std::vector<QThread*> threads;
    f.registry.addAdditionListener(
        [&](const std::string&, const IVxSignalPtr&, bool) { threads.push_back(QThread::currentThread()); });
    std::promise<bool> done;
    std::future<bool> result = done.get_future();
    // addSignal returns the registry's answer to the worker, so the call has to wait until the
    // other thread has made the change.
    std::thread worker([&] { done.set_value(f.registry.addSignal("k", Signal("k", "M.A"))); });
    testkit::WaitUntil([&] {
        // Carries out the change the worker handed over. Without it the worker would never finish.
        QCoreApplication::processEvents();
        return result.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready;
    });
    worker.join();
    EXPECT_TRUE(result.get());
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0], app.thread());
}

TEST(CDatabaseManger, FindsByNameAcrossTypes) {
    CDatabaseManger registry;
    // A plain database with a fixed name is enough here, as the registry looks at name and type
    // only.
    auto a2l = std::make_shared<VxDatabase>("{a2l}", VxDatabase::kTypeA2l);
    auto dbc = std::make_shared<VxDbcDatabase>();
    registry.registerDatabase(dbc);
    registry.registerDatabase(a2l);
    EXPECT_EQ(registry.findDatabase(dbc->name()), dbc.get());
    EXPECT_EQ(registry.findDatabase("{a2l}"), a2l.get());
    EXPECT_EQ(registry.findDatabase("{none}"), nullptr);
    // The keys are the type numbers in ascending order: the A2L type 1 comes first although it was
    // registered last.
    EXPECT_EQ(registry.databases().keys(), (QList<int>{1, 16}));
    registry.clear();
    // The local pointer still keeps the database alive, so the null result shows that the registry
    // has let go of it.
    EXPECT_EQ(registry.findDatabase(dbc->name()), nullptr);
}

}  // namespace
