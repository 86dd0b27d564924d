#pragma once
// What a cloud client suite runs in: a program folder of its own, a test CA the
// library trusts, and every line the library writes to the debugger output kept,
// so that the suite's end can show that no secret reached that output or the log file.
#include "testkit/TestUtil.h"
#include "testkit/cloud/FakeCloudService.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace testkit {

class CloudSuiteEnvironment : public ::testing::Environment {
public:
    struct Options {
        // None of these may appear in the output or the log file (asked for at the end:
        // some are conversions that must not run before main).
        std::function<std::vector<std::string>()> secrets;
        bool logFileWritten = false;       // the suite logs enough that the log file cannot be empty
    };

    // Registers one for the whole program; gtest owns it.
    static CloudSuiteEnvironment& Install(Options options);
    static CloudSuiteEnvironment& Get();

    void SetUp() override;
    void TearDown() override;

    const TestCa& Ca() const { return ca_; }
    // The debugger output so far, and how often a text appears in it.
    std::string Output(std::size_t from = 0) const;
    std::size_t OutputSize() const;
    std::size_t CountInOutput(const std::string& text) const;

private:
    explicit CloudSuiteEnvironment(Options options) : options_(std::move(options)) {}

    Options options_;
    TempDir dir_;
    TestCa ca_;
    mutable std::mutex mutex_;
    std::string output_;
};

}  // namespace testkit
