/*
 * Collects the debugger output between SetUp and TearDown in one string, then searches it and the
 * log file for the suite's secrets. mutex_ guards that string between the sink, which appends, and
 * the readers, which tests may call at any point. Install has to run before Get, which has no
 * object to return until then.
 */
#include "testkit/cloud/CloudSuiteEnvironment.h"

#include "platform/DebugOutput.h"
#include "platform/ProgramDir.h"
#include "skyconf/CloudLog.h"
#include "skyconf/IotNetwork.h"

namespace testkit {

namespace {
CloudSuiteEnvironment* g_installed = nullptr;
}

CloudSuiteEnvironment& CloudSuiteEnvironment::Install(Options options) {
    g_installed = new CloudSuiteEnvironment(std::move(options));
    ::testing::AddGlobalTestEnvironment(g_installed);
    return *g_installed;
}

CloudSuiteEnvironment& CloudSuiteEnvironment::Get() { return *g_installed; }

void CloudSuiteEnvironment::SetUp() {
    plat::SetProgramDirForTesting(dir_.path());
    plat::SetDebugSink([this](const std::string& s) {
        std::lock_guard lock(mutex_);
        output_ += s;
    });
    ASSERT_TRUE(MakeTestCa(dir_.path(), "localhost", &ca_));
    SetTlsCaFile(ca_.caCert);
}

void CloudSuiteEnvironment::TearDown() {
    // The sink goes first: it takes our lock inside the output's own lock.
    plat::SetDebugSink({});
    const std::string file = ReadFile(CloudLog::GetInstance().GetPath());
    // ReadFile gives an empty text for a missing file, and the search below would pass on that.
    if (options_.logFileWritten) {
        ASSERT_FALSE(file.empty());
    }
    std::lock_guard lock(mutex_);
    // An empty secret would be found at position 0 and fail the suite.
    for (const std::string& secret : options_.secrets()) {
        EXPECT_EQ(output_.find(secret), std::string::npos) << secret;
        EXPECT_EQ(file.find(secret), std::string::npos) << secret;
    }
}

std::string CloudSuiteEnvironment::Output(std::size_t from) const {
    std::lock_guard lock(mutex_);
    // substr throws for a start past the end, so such a start gives an empty text.
    return from < output_.size() ? output_.substr(from) : std::string();
}

std::size_t CloudSuiteEnvironment::OutputSize() const {
    std::lock_guard lock(mutex_);
    return output_.size();
}

std::size_t CloudSuiteEnvironment::CountInOutput(const std::string& text) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    // Moves on by one character, so overlapping finds count: "aa" is in "aaa" twice.
    for (std::size_t at = output_.find(text); at != std::string::npos; at = output_.find(text, at + 1)) ++n;
    return n;
}

}  // namespace testkit
