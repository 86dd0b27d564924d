// What the build has to tell a user beyond its progress reaches the screen, not
// only its log: scripts/build.sh (which scripts/run.sh runs) shows the copy
// step's notice of a default configuration laid beside the user's.
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

TEST(BuildNotice, TheBuildScriptShowsADefaultLaidBesideTheUsers) {
    testkit::TempDir dir;
    // A build folder that is configured already, and a ninja that builds it as
    // the copy step does when it lays a shipped default beside the user's.
    std::filesystem::create_directories(dir.file("build"));
    ASSERT_TRUE(testkit::WriteFile(dir.file("build/build.ninja"), ""));
    ASSERT_TRUE(testkit::WriteFile(dir.file("build/.ninja_log"), ""));
    std::filesystem::create_directories(dir.file("tools"));
    const std::string notice =
        "Program files: config/defconfigkd3.dtu in /x/bin is a default saved there, kept as it is; the shipped "
        "config/defconfigkd3.dtu, which differs from it, is laid beside it as defconfigkd3.shipped.dtu.";
    ASSERT_TRUE(testkit::WriteFile(dir.file("tools/ninja"), "#!/bin/sh\n"
                                                             "echo '[1/2] Program files'\n"
                                                             "echo '" + notice + "'\n"
                                                             "echo '[2/2] Linking logstudio'\n"));
    ::chmod(dir.file("tools/ninja").c_str(), 0755);
    // The build settings CI exports would make the script configure the fake
    // build folder again: the script runs as a user's shell starts it.
    const testkit::CommandResult r = testkit::RunCommand(
        "unset LS_WERROR LS_DEBUG_INFO LS_UNITY; PATH=" + testkit::ShellQuote(dir.file("tools")) + ":\"$PATH\" bash " +
        testkit::ShellQuote(testkit::SourceDir() + "/scripts/build.sh") + " --dir " +
        testkit::ShellQuote(dir.file("build")) + " logstudio </dev/null 2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find(notice + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("build: done"), std::string::npos) << r.out;
}

}  // namespace
