#include "skyconf/CloudLog.h"

#include "platform/DebugOutput.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The message part of a file line: after the time stamp.
std::string MessageOf(const std::string& line) {
    static const std::regex stamp(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] )");
    std::smatch m;
    if (!std::regex_search(line, m, stamp)) return "<no stamp>";
    return line.substr(m.length());
}

class DebugCapture {
public:
    DebugCapture() {
        old_ = plat::SetDebugSink([this](const std::string& s) { text += s; });
    }
    ~DebugCapture() { plat::SetDebugSink(old_); }
    std::string text;

private:
    plat::DebugSink old_;
};

}  // namespace

TEST(CloudLogTest, LinesAreStampedCutAndMarked) {
    testkit::TempDir dir;
    DebugCapture debug;
    CloudLog log(dir.file("skyconf.log"));
    ASSERT_TRUE(log.IsOpen());
    const std::string m2043(2043, 'a'), m2044(2044, 'b'), m3000(3000, 'c');
    log.Write(CloudLog::kInfo, "%s", m2043.c_str());
    log.Write(CloudLog::kInfo, "%s", m2044.c_str());
    log.Write(CloudLog::kInfo, "%s", m3000.c_str());
    log.Write(CloudLog::kInfo, "%s", "copied 50%d%%");
    log.Write(CloudLog::kError, "failed, ret=%d", -13);

    auto lines = Lines(testkit::ReadFile(log.GetPath()));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(MessageOf(lines[0]), "================= Logging =================");
    EXPECT_EQ(MessageOf(lines[1]), m2043);
    EXPECT_EQ(MessageOf(lines[2]), m2044 + "...");
    EXPECT_EQ(MessageOf(lines[3]), std::string(2044, 'c') + "...");
    EXPECT_EQ(MessageOf(lines[4]), "copied 50%d%%");
    EXPECT_EQ(MessageOf(lines[5]), "[ERR] failed, ret=-13");
    // The debugger output carries no level marker.
    EXPECT_NE(debug.text.find("] failed, ret=-13\n"), std::string::npos);
    EXPECT_EQ(debug.text.find("[ERR]"), std::string::npos);
}

TEST(CloudLogTest, AppendsToAnExistingFileAndEmptiesItPastTheLimit) {
    testkit::TempDir dir;
    const std::string path = dir.file("skyconf.log");
    ASSERT_TRUE(testkit::WriteFile(path, "old line\n"));
    CloudLog log(path);
    log.Write(CloudLog::kInfo, "first");
    auto lines = Lines(testkit::ReadFile(path));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "old line");

    // A file of 50,000,001 bytes is emptied before the next line.
    ASSERT_EQ(::truncate(path.c_str(), 50000001), 0);
    log.Write(CloudLog::kInfo, "after the limit");
    lines = Lines(testkit::ReadFile(path));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(MessageOf(lines[0]), "after the limit");
}

TEST(CloudLogTest, WithoutAFileLinesGoToTheDebuggerOnly) {
    testkit::TempDir dir;
    DebugCapture debug;
    CloudLog log(dir.file("missing/skyconf.log"));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(log.Write(CloudLog::kInfo, "hello"), 0);
    EXPECT_NE(debug.text.find("Log file[" + dir.file("missing/skyconf.log") + "] open failed!"), std::string::npos);
    EXPECT_NE(debug.text.find("hello"), std::string::npos);
}

TEST(CloudLogTest, LinesFromManyThreadsStayWhole) {
    testkit::TempDir dir;
    CloudLog log(dir.file("skyconf.log"), 4000);  // small limit: the file is emptied while threads write
    // A second between any two lines: none is left out as part of a run.
    std::atomic<std::uint64_t> now{0};
    log.SetTickSource([&now] { return now += 1000; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 300; ++i) log.Write(CloudLog::kInfo, "thread %d line %03d end", t, i);
        });
    for (auto& th : threads) th.join();
    static const std::regex whole(R"(^\[[^\]]+\] thread \d line \d{3} end$)");
    for (const auto& line : Lines(testkit::ReadFile(log.GetPath()))) {
        if (line.find("Logging") == std::string::npos) {
            EXPECT_TRUE(std::regex_match(line, whole)) << line;
        }
    }
}

// A line that comes again and again (a device that floods) is written for the
// first part of its run and then about once a second, saying how many like it
// were left out; lines that come at that pace or slower all go in.
TEST(CloudLogTest, ARunOfLikeLinesIsCountedNotWritten) {
    testkit::TempDir dir;
    std::uint64_t now = 1000;
    CloudLog log(dir.file("skyconf.log"));
    log.SetTickSource([&now] { return now; });
    const auto fileBytes = [&] { return testkit::ReadFile(log.GetPath()).size(); };
    const std::size_t before = fileBytes();
    constexpr int kFlood = 100000;  // one a millisecond: 100 seconds
    for (int i = 0; i < kFlood; ++i) {
        log.Write(CloudLog::kError, "[Device%d] dev not in recv state current:%d", 2, i % 7);
        if (i % 1000 == 0) log.Write(CloudLog::kInfo, "other line %d", i);
        now += 1;
    }
    const std::size_t flooded = fileBytes() - before;
    const auto lines = Lines(testkit::ReadFile(log.GetPath()));
    std::size_t flood = 0, other = 0;
    for (const auto& line : lines) {
        flood += line.find("dev not in recv state") != std::string::npos;
        other += line.find("other line") != std::string::npos;
    }
    EXPECT_EQ(other, 100u);
    // The first 50, then one a second.
    EXPECT_GE(flood, 50u + 99u);
    EXPECT_LE(flood, 50u + 101u);
    EXPECT_LT(flooded, 30000u) << "a line each would be " << kFlood * 60 << " bytes";
    // Quiet for a while: the next line goes in at once, with the count of the rest.
    now += 60000;
    log.Write(CloudLog::kError, "[Device%d] dev not in recv state current:%d", 2, 0);
    log.Write(CloudLog::kError, "[Device%d] dev not in recv state current:%d", 2, 1);
    const auto after = Lines(testkit::ReadFile(log.GetPath()));
    EXPECT_EQ(MessageOf(after.back()), "[ERR] [Device2] dev not in recv state current:1");
    // Every line left out is counted in the next one written.
    std::size_t written = 0, told = 0;
    for (const auto& line : after) {
        if (line.find("dev not in recv state") == std::string::npos) continue;
        ++written;
        const std::size_t at = line.find(" like lines before this one were left out)");
        if (at != std::string::npos) told += std::stoul(line.substr(line.rfind('(', at) + 1));
    }
    EXPECT_EQ(written + told, static_cast<std::size_t>(kFlood) + 2);
}
