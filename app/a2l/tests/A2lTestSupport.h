#pragma once
// Helpers of the A2L reader tests: catching the error lines and parsing a module body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/LogFile.h"
#include "app/a2l/A2LParser.h"
#include "platform/DebugOutput.h"

namespace a2ltest {

// One error line split into its parts: "[ERR] [stamp] origin<sourceLine> : message".
struct LoggedLine {
    std::string origin;
    int sourceLine = 0;
    std::string message;
};

// Catches every debugger-output line while it lives.
class LogCapture {
public:
    LogCapture() {
        CLogFile::GetInstance();  // opened first, so its own start-up notes are not caught
        plat::SetDebugSink([this](const std::string& text) { raw.push_back(text); });
    }
    ~LogCapture() { plat::SetDebugSink({}); }

    std::vector<LoggedLine> lines() const {
        std::vector<LoggedLine> out;
        for (const std::string& text : raw) {
            LoggedLine l;
            std::size_t stampEnd = text.find("] ", 6);
            std::size_t open = text.find('<', stampEnd);
            std::size_t close = text.find("> : ", open);
            if (text.rfind("[ERR] [", 0) != 0 || stampEnd == std::string::npos || open == std::string::npos ||
                close == std::string::npos) {
                l.message = text;  // not an error line: kept whole so a test shows it
            } else {
                l.origin = text.substr(stampEnd + 2, open - stampEnd - 2);
                l.sourceLine = std::stoi(text.substr(open + 1, close - open - 1));
                l.message = text.substr(close + 4);
            }
            out.push_back(l);
        }
        return out;
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const LoggedLine& l : lines()) out.push_back(l.message);
        return out;
    }

    std::vector<std::string> raw;
};

inline std::string WrapModule(const std::string& body) {
    return "ASAP2_VERSION 1 61\n/begin PROJECT P \"\"\n/begin MODULE M \"\"\n" + body + "\n/end MODULE\n/end PROJECT\n";
}

// Parses `body` as the content of one module; the module's error messages go to `messages`.
inline A2lModule ParseModule(const std::string& body, std::vector<std::string>* messages = nullptr) {
    LogCapture capture;
    A2lAsap2 model;
    A2lResultCode rc = ParseA2lText(WrapModule(body), model);
    EXPECT_EQ(rc, A2lResultCode::OK) << body;
    if (messages) *messages = capture.messages();
    if (model.project.modules.size() != 1) {
        ADD_FAILURE() << "no module parsed from: " << body;
        return {};
    }
    return std::move(model.project.modules[0]);
}

}  // namespace a2ltest
