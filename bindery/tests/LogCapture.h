#pragma once
// Sends the library's log lines to a scratch file for the life of a test.
#include <string>

#include "bindery/base/Log.h"
#include "testkit/TestUtil.h"

namespace binderytest {

class LogCapture {
public:
    LogCapture() : path_(dir_.file("bindery.log")) { base::LogInit(path_.c_str(), 0); }
    ~LogCapture() {
        base::LogDeinit();
        base::LogInit(nullptr, 0);
    }
    // Everything logged since the last call.
    std::string Take() {
        base::LogDeinit();
        std::string text = testkit::ReadFile(path_);
        testkit::WriteFile(path_, "");
        base::LogInit(path_.c_str(), 0);
        return text;
    }

private:
    testkit::TempDir dir_;
    std::string path_;
};

}  // namespace binderytest
