#pragma once
// One QApplication per test program, created on first use (offscreen platform), and a bounded wait that keeps
// the event loop turning (queued signals and timers are delivered while it waits).
#include "testkit/Wait.h"

#include <QApplication>
#include <QEventLoop>
#include <cstdlib>

namespace testkit {

inline QApplication& EnsureQtApp() {
    static int argc = 1;
    static char name[] = "lstest";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// WaitUntil with Qt events processed between polls, deferred deletions
// (deleteLater) included, as a turning event loop would run them.
inline bool WaitUntilQt(const std::function<bool()>& pred, std::chrono::milliseconds timeout = kHangBound) {
    return WaitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return pred();
        },
        timeout);
}

}  // namespace testkit
