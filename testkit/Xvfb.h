#pragma once
// Tests that need a real window system (screenshots, a browser engine) run
// themselves again under Xvfb: the first run starts `xvfb-run` on its own
// program with a filter for the current test and reports the outcome; the
// run inside the virtual screen finds the flag in its environment and goes on.
//   TEST(Shots, Page) {
//       LS_RUN_ON_VIRTUAL_SCREEN("PAGESHOTS_ON_XVFB");
//       ... the test proper, on the virtual screen ...
//   }
// A child that skipped its test makes the outer test skip too.
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace testkit {

enum class VirtualScreen { Here, Done, Skipped };

inline VirtualScreen RunOnVirtualScreen(const char* flag, const char* screen = "1280x1024x24") {
    if (getenv(flag)) return VirtualScreen::Here;
    if (RunCommand("command -v xvfb-run").exitCode != 0) {
        ADD_FAILURE() << "xvfb-run is missing (scripts/setup.sh installs it)";
        return VirtualScreen::Done;
    }
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return VirtualScreen::Skipped;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto r = RunCommand(std::string(flag) + "=1 QT_QPA_PLATFORM=xcb timeout 100 xvfb-run -a -s '-screen 0 " +
                              screen + "' " + ShellQuote(self) + " --gtest_filter=" + info->test_suite_name() + "." +
                              info->name() + " 2>&1");
    if (r.exitCode == 0 && r.out.find("[  SKIPPED ]") != std::string::npos) return VirtualScreen::Skipped;
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return VirtualScreen::Done;
}

}  // namespace testkit

#define LS_RUN_ON_VIRTUAL_SCREEN(flag)                                        \
    switch (::testkit::RunOnVirtualScreen(flag)) {                            \
    case ::testkit::VirtualScreen::Here: break;                               \
    case ::testkit::VirtualScreen::Skipped: GTEST_SKIP() << "skipped on the virtual screen"; \
    case ::testkit::VirtualScreen::Done: return;                              \
    }
