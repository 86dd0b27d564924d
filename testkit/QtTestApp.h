#pragma once
// One QApplication per test program, created on first use (offscreen platform).
#include <QApplication>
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

}  // namespace testkit
