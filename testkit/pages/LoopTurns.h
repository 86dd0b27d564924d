#pragma once
// Counts how often the window's event loop turns: a timer that fires every
// 10 ms while the loop runs. Read it right after a click whose device request
// took its time: a window that waited for the device in place counted nothing.
// Another thread (a simulated device holding its answer) may read it.
#include <QTimer>

#include <atomic>

namespace testkit {

class LoopTurns {
public:
    LoopTurns() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_turns; });
        m_timer.start(10);
    }
    int Turns() const { return m_turns.load(); }
    void Reset() { m_turns = 0; }

private:
    QTimer m_timer;
    std::atomic<int> m_turns{0};
};

// A window that waited for the device in place counts no turn (or one, when
// it lets the loop run once after the answer); one whose loop kept turning
// counts more. A loaded machine skips timer ticks, so ask for no more than that.
constexpr int kFewTurns = 2;

}  // namespace testkit
