/*
 * Checks the log file class and the LOG_LINE macro by matching file content and captured debugger
 * output against regular expressions, since the time stamps vary. Opening an existing file writes
 * two banner lines, and the text of Write and Log follows them. A missing file is not created, so
 * tests that expect file output write the file before the log opens. The last tests cover the size
 * limit, the cutting of long messages and several threads writing at once.
 */
#include "foundation/LogFile.h"

#include "platform/DebugOutput.h"
#include "platform/ProgramDir.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kStamp = R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] )";

// Puts a backslash before each regex special character, so the dot in logstudio.log matches only a
// dot when a path becomes part of a pattern.
std::string Escaped(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// Collects the debugger output while it lives.
class DebugCapture {
public:
    DebugCapture() {
        // The sink holds this object's address, so the destructor has to take it out before the
        // members die. Threads may log at the same time, hence the lock.
        plat::SetDebugSink([this](const std::string& text) {
            std::lock_guard lock(mutex_);
            lines_.push_back(text);
        });
    }
    ~DebugCapture() { plat::SetDebugSink({}); }
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

std::string BannerPattern(const std::string& path) {
    return kStamp + "Write to file\\[" + Escaped(path) + "\\]\n" + kStamp +
           "================= Logging =================\n";
}

}  // namespace

// The process-wide log of the program folder: the only test here that touches it.
TEST(LogFileTest, LogLineReachesDebuggerAndProgramFolderFile) {
    static testkit::TempDir dir;  // the instance keeps its stream until process end
    plat::SetProgramDirForTesting(dir.path());
    const std::string path = dir.file("logstudio.log");
    ASSERT_TRUE(testkit::WriteFile(path, ""));
    DebugCapture capture;

    // __LINE__ and LOG_LINE share one source line so that the number kept equals the one the macro
    // logs; moving them apart breaks the patterns below.
    const int line1 = __LINE__; LOG_LINE("CDeviceMgr::GetDevInfo", "IsUSBDevice : %d", 1);
    // The percent signs in the argument must come out as they are: text once formatted is not
    // taken as a format again.
    const int line2 = __LINE__; LOG_LINE("CDeviceMgr::Open", "name %s\n", "dev%s%d 100%");
    plat::SetProgramDirForTesting("");

    const std::string first = "\\[ERR\\] " + kStamp + "CDeviceMgr::GetDevInfo<" + std::to_string(line1) +
                              "> : IsUSBDevice : 1";
    const std::string second = "\\[ERR\\] " + kStamp + "CDeviceMgr::Open<" + std::to_string(line2) +
                               "> : name dev%s%d 100%\n";
    // Banners first, then the lines as built; no line end is added after the first.
    EXPECT_TRUE(std::regex_match(testkit::ReadFile(path), std::regex(BannerPattern(path) + first + second)))
        << testkit::ReadFile(path);

    // The debugger hears the first line before the log opens on first use.
    std::vector<std::string> debug = capture.Lines();
    ASSERT_EQ(debug.size(), 4u);
    EXPECT_TRUE(std::regex_match(debug[0], std::regex(first))) << debug[0];
    EXPECT_TRUE(std::regex_match(debug[1] + debug[2], std::regex(BannerPattern(path)))) << debug[1] << debug[2];
    EXPECT_TRUE(std::regex_match(debug[3], std::regex(second))) << debug[3];
}

TEST(LogFileTest, MissingFileIsNotCreatedAndOnlyTheDebuggerHearsOfIt) {
    testkit::TempDir dir;
    const std::string path = dir.file("logstudio.log");
    DebugCapture capture;
    {
        CLogFile log(path);
        EXPECT_FALSE(log.IsOpen());
        // Write answers 0 here as well as on success, so IsOpen is what tells that no file is
        // behind it. Its text does not reach the debugger: the two lines counted below come from
        // the failed open and from Log.
        EXPECT_EQ(log.Write("[ERR] nothing\n"), 0);
        log.Log(1, "still %s", "debugger only");
    }
    EXPECT_FALSE(fs::exists(path));
    std::vector<std::string> debug = capture.Lines();
    ASSERT_EQ(debug.size(), 2u);
    EXPECT_TRUE(std::regex_match(debug[0], std::regex(kStamp + "Log file\\[" + Escaped(path) + "\\] open failed!\n")))
        << debug[0];
    EXPECT_TRUE(std::regex_match(debug[1], std::regex(kStamp + "still debugger only\n"))) << debug[1];
}

TEST(LogFileTest, WriteAppendsTextUnchangedAfterTheBanners) {
    testkit::TempDir dir;
    const std::string path = dir.file("logstudio.log");
    ASSERT_TRUE(testkit::WriteFile(path, "earlier run\n"));
    {
        CLogFile log(path);
        ASSERT_TRUE(log.IsOpen());
        // Write takes finished text, not a format: even the doubled percent sign stays doubled.
        EXPECT_EQ(log.Write("[ERR] a %s %d %% b"), 0);
        EXPECT_EQ(log.Write("[ERR] c\n"), 0);
    }
    EXPECT_TRUE(std::regex_match(testkit::ReadFile(path),
                                 std::regex("earlier run\n" + BannerPattern(path) + "\\[ERR\\] a %s %d %% b\\[ERR\\] c\n")))
        << testkit::ReadFile(path);
}

TEST(LogFileTest, FileIsEmptiedOnlyPastTheLimit) {
    testkit::TempDir dir;
    const std::string path = dir.file("logstudio.log");
    ASSERT_TRUE(testkit::WriteFile(path, ""));
    CLogFile log(path);
    ASSERT_TRUE(log.IsOpen());

    // Sparse: no 50 MB really written.
    fs::resize_file(path, 50000000);
    // The size is checked before writing: 50000000 is not past the limit, so x brings the file to
    // 50000001, and the next Write empties it first. No new banners follow the emptying.
    log.Write("x");  // exactly at the limit: kept
    EXPECT_EQ(fs::file_size(path), 50000001u);
    log.Write("[ERR] first after clearing\n");
    // The log is still open here, so this also shows that written text reaches the file without
    // waiting for the log to close.
    EXPECT_EQ(testkit::ReadFile(path), "[ERR] first after clearing\n");
    log.Write("[ERR] next");
    EXPECT_EQ(testkit::ReadFile(path), "[ERR] first after clearing\n[ERR] next");
}

TEST(LogFileTest, LogCutsLongMessagesAndMarksErrors) {
    struct Case {
        int level;
        size_t length;
        std::string expectedMessage;
    };
    // Up to 2044 characters pass whole; from 2045 on, the first 2044 are kept and three dots
    // added, 2047 in all.
    const std::vector<Case> cases = {
        {0, 3000, std::string(2044, 'm') + "..."},
        {0, 2045, std::string(2044, 'm') + "..."},
        {0, 2044, std::string(2044, 'm')},
        {1, 5, "[ERR] mmmmm"},
    };
    for (const Case& c : cases) {
        testkit::TempDir dir;
        const std::string path = dir.file("logstudio.log");
        ASSERT_TRUE(testkit::WriteFile(path, ""));
        {
            CLogFile log(path);
            log.Log(c.level, "%s", std::string(c.length, 'm').c_str());
        }
        std::string content = testkit::ReadFile(path);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(content, m, std::regex(BannerPattern(path) + kStamp + "([^\n]*)\n")))
            << content.substr(0, 300);
        EXPECT_EQ(m[1].str(), c.expectedMessage) << "length " << c.length;
    }
}

TEST(LogFileTest, LinesFromManyThreadsStayWholeWhileTheFileIsEmptied) {
    testkit::TempDir dir;
    const std::string path = dir.file("logstudio.log");
    ASSERT_TRUE(testkit::WriteFile(path, ""));
    DebugCapture quiet;  // keeps the Log lines off standard error
    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    const std::string payload(60, 'p');
    {
        // 8 threads with 500 lines of 91 to 119 bytes make over 400000 bytes, so the limit of
        // 20000 is passed about twenty times.
        CLogFile log(path, 20000);  // emptied many times during the run
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kLines; ++i) {
                    if (t % 2 == 0) {
                        std::string line = "[ERR] Worker::Run<" + std::to_string(t) + "> : line " + std::to_string(i) +
                                           " " + payload + "\n";
                        log.Write(line.c_str());
                    } else {
                        // Log adds the stamp, the error mark and the line end itself, while the
                        // text built for Write brings its own mark and line end.
                        log.Log(1, "Worker::Run<%d> : line %d %s", t, i, payload.c_str());
                    }
                }
            });
        }
        for (std::thread& th : threads) th.join();
    }

    std::string content = testkit::ReadFile(path);
    ASSERT_FALSE(content.empty());
    // One line may cross the limit before the next write empties the file; 200 bytes leave room
    // for the longest.
    EXPECT_LT(content.size(), 20000u + 200u);
    EXPECT_EQ(content.back(), '\n');
    const std::regex whole("(\\[ERR\\] |" + kStamp + "\\[ERR\\] )Worker::Run<\\d> : line \\d+ " + payload);
    std::istringstream in(content);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
        ++count;
    }
    EXPECT_GT(count, 10);
}
