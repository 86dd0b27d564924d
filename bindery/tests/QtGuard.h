#pragma once
// Qt test support: one application per program, a message handler that turns
// failed string connects and item-model tester complaints into test failures,
// and a bounded wait for deferred work.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "testkit/QtTestApp.h"

namespace binderytest {

inline void FailOnQtMisuse(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool badConnect = message.contains("No such signal") || message.contains("No such slot") ||
                            message.startsWith("QObject::connect:");
    const bool modelTester = context.category && QByteArray(context.category) == "qt.modeltest";
    if (badConnect || modelTester || type == QtFatalMsg)
        ADD_FAILURE() << "Qt: " << message.toStdString();
}

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        testkit::EnsureQtApp();
        qInstallMessageHandler(FailOnQtMisuse);
    }
};

// Processes events until cond holds (bounded against a hang only).
inline bool WaitFor(const std::function<bool()>& cond) { return testkit::WaitUntilQt(cond); }

// Lets every timer of up to the given delay started so far fire: a timer of
// that delay started now fires after them, however late the loop gets to them
// on a loaded machine.
inline void Settle(int ms = 60) {
    auto fired = std::make_shared<bool>(false);
    QTimer::singleShot(ms, qApp, [fired] { *fired = true; });
    EXPECT_TRUE(WaitFor([fired] { return *fired; }));
}

}  // namespace binderytest

// Every Qt test program of bindery installs the guard once.
static ::testing::Environment* const g_qt_environment =
    ::testing::AddGlobalTestEnvironment(new binderytest::QtEnvironment);
