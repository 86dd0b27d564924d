#pragma once
// Tests that need a real screen (pictures to look at, a browser engine, a
// screen of a given size) run themselves again on a virtual X screen; a test
// body starts with
//
//   RUN_ON_VIRTUAL_SCREEN("MYTEST_ON_XVFB", "1366x768x24");
//
// and the rest of it runs only there.
#include "testkit/TestUtil.h"
#include "testkit/Wait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace testkit {

enum class ScreenRun { Here, Done, Skipped };

// Here when the environment variable `marker` is set: this process is the run
// on the virtual screen. Otherwise runs the current test in a new process under
// xvfb-run with a screen of `screen` ("WIDTHxHEIGHTxDEPTH") and the xcb platform,
// bounded against a hang only (kChildHangBound); its failures become failures
// of this test (Done), or Skipped when it skipped itself.
inline ScreenRun RunOnVirtualScreen(const char* marker, const char* screen) {
    if (std::getenv(marker)) return ScreenRun::Here;
    if (RunCommand("command -v xvfb-run").exitCode != 0) {
        ADD_FAILURE() << "xvfb-run is missing (scripts/setup.sh installs it)";
        return ScreenRun::Done;
    }
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return ScreenRun::Skipped;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto r = RunCommand(std::string(marker) + "=1 QT_QPA_PLATFORM=xcb timeout -k 10 " +
                              std::to_string(kChildHangBound.count()) + " xvfb-run -a -s '-screen 0 " + screen + "' " +
                              ShellQuote(self) + " --gtest_filter=" + info->test_suite_name() + "." + info->name() +
                              " 2>&1");
    if (r.out.find("[  SKIPPED ]") != std::string::npos) return ScreenRun::Skipped;
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return ScreenRun::Done;
}

}  // namespace testkit

#define RUN_ON_VIRTUAL_SCREEN(marker, screen)                                \
    switch (::testkit::RunOnVirtualScreen((marker), (screen))) {              \
    case ::testkit::ScreenRun::Here: break;                                   \
    case ::testkit::ScreenRun::Skipped: GTEST_SKIP() << "no virtual screen"; \
    case ::testkit::ScreenRun::Done: return;                                  \
    }
