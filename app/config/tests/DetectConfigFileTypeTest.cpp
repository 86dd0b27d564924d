/*
 * Writes small configuration texts to a temporary file and checks which model index
 * DetectConfigFileType reports, with -1 for none. INI texts give the index directly in DevType,
 * while JSON texts give a device-type code that has to be mapped to an index. Both tables go
 * through DetectContent, which rewrites one cfg.dtu per case, so a case sees only its own text.
 * The JSON table then asks DetectJsonConfigFileType about the same file and expects the same
 * answer.
 */
#include "app/config/DeviceCfgMgr.h"

#include "foundation/Utility.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FileCase {
    const char* what;
    // Held as std::string because the binary case begins with a zero byte; its explicit length of
    // 7 keeps the bytes after it.
    std::string content;
    int expected;
};

// The file has to be written before detection reads it. EXPECT_TRUE is used because gtest's ASSERT
// macros cannot return from a function with a result, so a failed write is reported and detection
// still runs.
int DetectContent(const testkit::TempDir& dir, const std::string& content) {
    const std::string path = dir.file("cfg.dtu");
    EXPECT_TRUE(testkit::WriteFile(path, content));
    return DetectConfigFileType(PathFromNative(path));
}

TEST(DetectConfigFileTypeTest, IniDevType) {
    // Indexes 0 to 24 are accepted. An empty DevType hands the text to the JSON check, which gives
    // -1 here because an INI text does not parse as JSON.
    const FileCase cases[] = {
        {"index 7", "[GEN]\r\nDevType=7\r\nDevName=a\r\n", 7},
        {"index 0", "[GEN]\r\nDevType=0\r\n", 0},
        {"index 24", "[GEN]\r\nDevType=24\r\n", 24},
        {"index without a model still names its row", "[GEN]\r\nDevType=13\r\n", 13},
        {"25 is past the table", "[GEN]\r\nDevType=25\r\n", -1},
        {"negative", "[GEN]\r\nDevType=-1\r\n", -1},
        {"far too large", "[GEN]\r\nDevType=99999999999\r\n", -1},
        // A DevType that is no number names no model, not model 0: a file of
        // anything else would otherwise load over model 0's configuration.
        {"not a number is no configuration", "[GEN]\r\nDevType=abc\r\n", -1},
        {"a sign alone is no number", "[GEN]\r\nDevType=-\r\n", -1},
        {"decimal prefix", "[GEN]\r\nDevType=12abc\r\n", 12},
        // Profile-INI rules: names without regard to case, blanks trimmed,
        // quotes dropped, LF-only lines, ';' comments.
        {"names in any case", "[gen]\r\ndevtype=3\r\n", 3},
        {"blanks around names and value", "  [ GEN ]  \n\t DevType \t=\t 9 \t\n", 9},
        {"quoted value", "[GEN]\nDevType=\"4\"\n", 4},
        {"LF-only lines", "[X]\nA=1\n[GEN]\nDevType=5\n", 5},
        // The configuration reader takes CR alone as a line end too: so does the check.
        {"CR-only lines", "[X]\rA=1\r[GEN]\rDevType=5\r", 5},
        {"mixed line ends", "[X]\r\nA=1\r[GEN]\nB=2\rDevType=6\r\n", 6},
        {"commented key is not there", "[GEN]\n;DevType=5\n", -1},
        {"key of another section", "[NET]\nDevType=5\n", -1},
        {"empty value falls back to JSON", "[GEN]\r\nDevType=\r\n", -1},
    };
    testkit::TempDir dir;
    for (const FileCase& c : cases) EXPECT_EQ(DetectContent(dir, c.content), c.expected) << c.what;
}

TEST(DetectConfigFileTypeTest, JsonDocument) {
    // Code 107 maps to 15, yet 15 used as a code gives -1. DevName alone also yields 15, but a
    // DevType of the wrong kind beside it blocks that fallback.
    const FileCase cases[] = {
        {"device-type code 107", R"({"DevName":"x","DevType":107})", 15},
        {"code 50", R"({"DevType":50})", 22},
        {"code 7 is index 7", R"({"DevType":7})", 7},
        {"a number is a code, not an index", R"({"DevType":15})", -1},
        {"code with a fraction is truncated", R"({"DevType":108.9})", 16},
        {"code 0", R"({"DevType":0})", -1},
        {"huge code", R"({"DevType":1e300})", -1},
        {"DevName only", R"({"DevName":"logger"})", 15},
        {"DevType as a text", R"({"DevType":"107","DevName":"x"})", -1},
        {"DevType null beside DevName", R"({"DevType":null,"DevName":"x"})", -1},
        {"member names are case-sensitive", R"({"devtype":107})", -1},
        {"neither member", R"({"Filter":{}})", -1},
        {"array", R"([{"DevType":107}])", -1},
        {"garbage", "this is neither INI nor JSON", -1},
        {"truncated JSON", R"({"DevType":107)", -1},
        {"empty file", "", -1},
        {"binary bytes", std::string("\x00\xff\x01[GEN", 7), -1},
    };
    testkit::TempDir dir;
    for (const FileCase& c : cases) {
        EXPECT_EQ(DetectContent(dir, c.content), c.expected) << c.what;
        // Reads the cfg.dtu that DetectContent has just left in dir, so it must follow that call.
        EXPECT_EQ(DetectJsonConfigFileType(PathFromNative(dir.file("cfg.dtu"))), c.expected) << c.what;
    }
}

TEST(DetectConfigFileTypeTest, MissingFile) {
    // The new directory holds no none.json, so both functions must report a failed open as -1.
    testkit::TempDir dir;
    EXPECT_EQ(DetectConfigFileType(PathFromNative(dir.file("none.json"))), -1);
    EXPECT_EQ(DetectJsonConfigFileType(PathFromNative(dir.file("none.json"))), -1);
    EXPECT_EQ(DetectConfigFileType(PathFromNative(dir.path())), -1);  // a folder
}

}  // namespace
