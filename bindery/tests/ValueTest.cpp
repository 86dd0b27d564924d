// Values, text helpers, file helpers and the line log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bindery/base/FileUtils.h"
#include "bindery/base/Log.h"
#include "bindery/base/StrUtils.h"
#include "bindery/base/Value.h"
#include "LogCapture.h"
#include "testkit/TestUtil.h"

using base::Value;

namespace {

// Pins down the edge behaviour of values, text helpers, file helpers and the log by exact results.
// Most value cases are table rows that pair a function with the text it must return, and the small
// helpers here turn null pointers, numbers and token lists into such text. Where a helper refuses
// its input, the message is read back through a LogCapture, which has to exist before the call.
// Files are written only inside a temporary directory.
std::string Text(const char* s) { return s ? std::string(s) : std::string("<null>"); }
// Takes bools and the narrower integers as well. Unsigned values above the signed 64-bit range
// would turn negative here, so those rows call std::to_string themselves.
std::string N(long long v) { return std::to_string(v); }

// Brackets show where each token starts and ends, so a blank or an empty token could not go
// unnoticed.
std::string Tokens(const std::string& text, const char* seps, const char* singles) {
    std::vector<std::string> out;
    // The callback has no captures and reaches the list through the user pointer; returning true
    // asks for the next token.
    base::StrToTokens(
        text, [](void* user, const std::string& t) { static_cast<std::vector<std::string>*>(user)->push_back(t); return true; },
        &out, seps, singles);
    std::string joined;
    for (const auto& t : out) joined += "[" + t + "]";
    return joined;
}

// The function is run by the loop at the end of the test, where what names the row that failed.
struct ValueRow {
    const char* what;
    std::function<std::string()> actual;
    std::string expected;
};

}  // namespace

// Cmp is a test for equality more than an order: 5 against 5.0 gives -1 both ways, and two empty
// values never match. Sorting needs Order, which has its own test below.
TEST(ValueTest, EdgeCases) {
    // Shared by the rows that convert to text; Text copies the result before the next row
    // overwrites it. The text of 1e300 is far longer than 64 bytes, so 63 characters and the final
    // NUL remain.
    char buf[64];
    // Results within a row are often joined without a gap: "40<null>" is type 4, number 0 and no
    // text, and "1-10" is 1, -1 and 0. Plain integers are compared on their low 32 bits, so 2^32
    // equals 0, while tag 2 uses all 64 bits. U8 of 0x1FF keeps the low byte, 255.
    const ValueRow rows[] = {
        {"bool is an integer 1", [] { Value v(true); return N(v.Type()) + " " + N(v.Cmp(Value(1LL))); }, "1 0"},
        {"2.9 truncates to 2", [] { return N(Value(2.9).I32()); }, "2"},
        {"-2.9 truncates to -2", [] { return N(Value(-2.9).I32()); }, "-2"},
        {"Bool of 0.5", [] { return N(Value(0.5).Bool()); }, "0"},
        {"spaces, minus, digits, letters", [] { return N(Value("  -12abc").I64()); }, "-12"},
        {"two minus signs toggle back", [] { return N(Value("--7").I64()); }, "7"},
        {"plus signs are skipped", [] { return N(Value("+-+3").I64()); }, "-3"},
        {"the text true reads 0 and false", [] { Value v("true"); return N(v.I64()) + N(v.Bool()); }, "00"},
        {"the text 1 is true", [] { return N(Value("1").Bool()); }, "1"},
        {"string without text reads 0", [] { Value v; v.Str(nullptr); return N(v.Type()) + N(v.I64()) + Text(v.Str()); }, "40<null>"},
        {"int 5 vs double 5.0", [] { return N(Value(5LL).Cmp(Value(5.0))) + N(Value(5.0).Cmp(Value(5LL))); }, "-1-1"},
        {"integers equal in low 32 bits", [] { return N(Value(1LL << 32).Cmp(Value(0LL))); }, "0"},
        {"doubles by sign", [] { return N(Value(1.0).Cmp(Value(2.0))) + N(Value(2.0).CmpFloat(1.0)); }, "-11"},
        {"strings by strcmp", [] { return N(Value("a").CmpStr("a")) + N(Value("a").CmpStr("b") < 0); }, "01"},
        {"empty values never equal", [] { return N(Value().Cmp(Value())); }, "-1"},
        {"ToStr of 1.5", [&] { return Text(Value(1.5).ToStr(buf, sizeof buf)); }, "1.500000"},
        {"ToStr of -3", [&] { return Text(Value(-3).ToStr(buf, sizeof buf)); }, "-3"},
        {"ToStr of empty", [&] { return Text(Value().ToStr(buf, sizeof buf)); }, "<null>"},
        {"ToStr of a string ignores the buffer", [] { return Text(Value("abc").ToStr(nullptr, 0)); }, "abc"},
        {"ToStr of a number without buffer", [] { return Text(Value(1).ToStr(nullptr, 10)); }, "<null>"},
        {"ToStr is bounded", [] { char small[4]; return Text(Value(1.5).ToStr(small, sizeof small)); }, "1.5"},
        {"ToStr of a huge double fits the buffer", [&] { return N(strlen(Value(1e300).ToStr(buf, sizeof buf))); }, "63"},
        {"Str copies at most maxLength", [] { Value v; v.Str("abcdef", 3); return Text(v.Str()); }, "abc"},
        {"U8 narrows", [] { return N(Value(0x1FF).U8()) + " " + N(Value(-1).U16()); }, "255 65535"},
        {"U64 of 2^63 as double", [] { return std::to_string(Value(9223372036854775808.0).U64()); }, "9223372036854775808"},
        // Out-of-range doubles saturate and NaN reads 0: a plain cast would be undefined.
        {"I64 of a huge double saturates", [] { return N(Value(1e300).I64() == LLONG_MAX); }, "1"},
        {"NaN reads 0", [] { Value v(std::nan("")); return N(v.I64()) + N(v.I32()) + std::to_string(v.U64()); }, "000"},
        {"Pointer only for tag 5", [] { int x; return N(Value(static_cast<void*>(&x)).Pointer() == &x) + N(Value(1).Pointer() == nullptr); }, "11"},
        // 64-bit integers read like integers.
        {"tag 2 as double", [] { Value v; v.I64(1LL << 40); return N(v.Type()) + " " + N(static_cast<long long>(v.F64())); }, "2 1099511627776"},
        {"tag 2 as text", [&] { Value v; v.U64(~0ull); return Text(v.ToStr(buf, sizeof buf)); }, "-1"},
        {"tag 2 differing above 32 bits", [] { Value a, b; a.Int64(1LL << 32); b.Int64(0); return N(a.Cmp(b)) + N(b.Cmp(a)) + N(a.Cmp(a)); }, "1-10"},
        {"tag 2 unsigned reads back", [] { Value v; v.U64(~0ull); return std::to_string(v.U64()); }, "18446744073709551615"},
    };
    for (const ValueRow& r : rows) EXPECT_EQ(r.actual(), r.expected) << r.what;
}

TEST(ValueTest, CopiesOwnTheirText) {
    Value src("hello");
    Value copy(src);
    // Different addresses prove that the text was copied, so resetting one value cannot touch the
    // other.
    EXPECT_NE(copy.Str(), src.Str());
    copy.Reset();
    EXPECT_EQ(copy.Type(), Value::TYPE_STRING);  // reset keeps the tag
    EXPECT_EQ(copy.Str(), nullptr);
    EXPECT_STREQ(src.Str(), "hello");
    copy = copy;  // self-assignment changes nothing
    // This is the case with text to lose: freeing the old content before copying would destroy the
    // source as well.
    src = src;
    EXPECT_STREQ(src.Str(), "hello");
}

TEST(ValueTest, OwnedObjectsAreClonedAndDestroyed) {
    static int clones, destroyed;
    // Statics keep their counts when the test is repeated in one process, so they start from zero
    // here.
    clones = destroyed = 0;
    // Operation 1 asks for a clone and returns it; anything else destroys the object. The static
    // counters can be used without a capture.
    auto manage = [](void* obj, int op) -> void* {
        if (op == 1) {
            ++clones;
            return new int(*static_cast<int*>(obj));
        }
        ++destroyed;
        delete static_cast<int*>(obj);
        return nullptr;
    };
    {
        Value a;
        // The value takes over the new int and frees it through manage.
        a.Object(new int(7), manage);
        Value b(a);
        EXPECT_EQ(clones, 1);
        EXPECT_NE(a.Object(), b.Object());
        EXPECT_EQ(*static_cast<int*>(b.Object()), 7);
        // An owned object is not given out as a plain pointer; Object() is the way to reach it.
        EXPECT_EQ(b.Pointer(), nullptr);
        b.Int(1);  // a setter frees the old content
        EXPECT_EQ(destroyed, 1);
    }
    // One original and one clone make two: the setter destroyed the clone, the end of a destroyed
    // the original, and b held only a number by then.
    EXPECT_EQ(destroyed, 2);
}

TEST(ValueTest, SortOrderIsStrictWeakAcrossKinds) {
    Value i(3LL), big, d(2.5), nan(std::nan("")), s("a"), empty;
    big.Int64(1LL << 40);
    // Kind first: empty < integers < doubles < strings.
    EXPECT_LT(empty.Order(i), 0);
    // 3 sorts before 2.5 because the kind is compared first and the numbers are not looked at.
    EXPECT_LT(i.Order(d), 0);
    EXPECT_GT(d.Order(i), 0);
    EXPECT_LT(d.Order(s), 0);
    // Integers on all 64 bits, tags 1 and 2 together.
    EXPECT_LT(i.Order(big), 0);
    // Cmp calls these two equal; Order must not, or different keys would fall together.
    EXPECT_GT(Value(1LL << 32).Order(Value(0LL)), 0);
    // NaN has a place of its own and equals itself.
    EXPECT_LT(nan.Order(d), 0);
    // NaN compares unequal to itself with ==, and a sort needs each value to be equivalent to
    // itself.
    EXPECT_EQ(nan.Order(nan), 0);
    EXPECT_EQ(Value("x").Order(Value("x")), 0);
}

TEST(StrUtilsTest, Helpers) {
    using base::StrUtils;
    EXPECT_EQ(StrUtils::ToInt("0x1F"), 31);
    EXPECT_EQ(StrUtils::ToInt("0XfF"), 255);
    EXPECT_EQ(StrUtils::ToInt("12"), 12);
    // Leading blanks are skipped and reading stops at the first character that is no digit.
    EXPECT_EQ(StrUtils::ToInt("  -12z"), -12);
    EXPECT_EQ(StrUtils::ToInt(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(StrUtils::ToInt("zz"), 0);
    EXPECT_EQ(StrUtils::ToInt("99999999999"), INT_MAX);  // long is wider here: saturate at int
    // The hexadecimal value is 8589934591, so this path needs the same limit as the decimal one.
    EXPECT_EQ(StrUtils::ToInt("0x1FFFFFFFF"), INT_MAX);
    EXPECT_FLOAT_EQ(StrUtils::ToFloat("2.5x"), 2.5f);
    EXPECT_EQ(StrUtils::FromInt(-4), "-4");
    EXPECT_EQ(StrUtils::FromFloat(1.5f), "1.500000");
    EXPECT_TRUE(StrUtils::StartWith("abc", "ab"));
    EXPECT_TRUE(StrUtils::StartWith("abc", ""));
    EXPECT_FALSE(StrUtils::StartWith("xabc", "abc"));
    EXPECT_FALSE(StrUtils::StartWith("a", "abc"));
    std::string t = "aaaa";
    // Matches are taken left to right and the inserted text is not searched again: two pairs
    // become two letters, not one.
    EXPECT_EQ(StrUtils::Replace(t, "aa", "a"), "aa");
    t = "a.b.c";
    // The new text contains the old one, so searching it again would never come to an end.
    EXPECT_EQ(StrUtils::Replace(t, ".", ".."), "a..b..c");
    t = "abc";
    // Empty search text would match at every position; the text is left as it is.
    EXPECT_EQ(StrUtils::Replace(t, "", "x"), "abc");
    // Only ASCII letters change; the bytes of a multi-byte UTF-8 letter pass through.
    EXPECT_EQ(StrUtils::ToLower("AbC\xC3\x89"), "abc\xC3\x89");
    EXPECT_EQ(StrUtils::ToUpper("abc1"), "ABC1");
    char* d = StrUtils::Dup("hello", 3);
    EXPECT_STREQ(d, "hel");
    free(d);
    // Length 0 means the whole text, not an empty copy. The caller releases the copy with free().
    d = StrUtils::Dup("hello", 0);
    EXPECT_STREQ(d, "hello");
    free(d);
    binderytest::LogCapture log;
    EXPECT_EQ(StrUtils::Dup(nullptr, 0), nullptr);
    const std::string line = log.Take();
    EXPECT_NE(line.find("[2] Dup:"), std::string::npos) << line;
    // Skips whatever stands between "Dup:" and the next blank, and compares just the condition
    // that failed.
    EXPECT_EQ(line.substr(line.find(' ', line.find("Dup:"))), " str != NULL\n");
}

TEST(StrUtilsTest, Tokens) {
    // Separators disappear and a run of them gives no empty token, while a character from the
    // second set is a token of its own.
    EXPECT_EQ(Tokens("a,b  c", " ", ","), "[a][,][b][c]");
    // Null for both sets still splits at blanks.
    EXPECT_EQ(Tokens("  x  y ", nullptr, nullptr), "[x][y]");
    EXPECT_EQ(Tokens("k=v;w", ";", "="), "[k][=][v][w]");
    EXPECT_EQ(Tokens("", " ", ","), "");
    // Both lengths are given because a literal would otherwise end at its NUL. The NUL comes out
    // as a token of its own, which makes 9 characters with the brackets.
    EXPECT_EQ(Tokens(std::string("a\0b", 3), " ", ","), std::string("[a][\0][b]", 9));
    binderytest::LogCapture log;
    // Without a callback the call is refused and logged.
    EXPECT_FALSE(base::StrToTokens("a", nullptr, nullptr, " ", ","));
    EXPECT_NE(log.Take().find("StrToTokens:"), std::string::npos);
}

// The system runs on Linux, where '/' is the only separator: backslashes of paths
// written on Windows become slashes.
TEST(FileUtilsTest, PathsUseSlashes) {
    using base::FileUtils;
    // The final slash stays, so a file name can be appended directly.
    EXPECT_EQ(FileUtils::DirName("/tmp/a/b.txt"), "/tmp/a/");
    EXPECT_EQ(FileUtils::DirName("c:\\dir\\b.txt"), "c:/dir/");
    // Without a directory part the result is empty, not "./".
    EXPECT_EQ(FileUtils::DirName("b.txt"), "");
    EXPECT_EQ(FileUtils::BaseName("b.txt"), "b.txt");
    EXPECT_EQ(FileUtils::BaseName("x/y\\z.ini"), "z.ini");
    EXPECT_EQ(FileUtils::ReplaceBaseName("/tmp/a/b.txt", "c.qss"), "/tmp/a/c.qss");
    EXPECT_EQ(FileUtils::NormalizeFileName("a\\b/c"), "a/b/c");
    std::string cwd = FileUtils::GetCWD();
    ASSERT_FALSE(cwd.empty());
    EXPECT_EQ(cwd.back(), '/');
    EXPECT_TRUE(FileUtils::DirExist(cwd));
}

TEST(FileUtilsTest, ReadWriteAndQueries) {
    using base::FileUtils;
    testkit::TempDir dir;
    std::string path = dir.file("t.txt");
    // The explicit length carries the NUL into the file; the size of 7 shows that writing does not
    // stop there, although reading does.
    ASSERT_TRUE(FileUtils::WriteTextFile(path, std::string("abc\0def", 7)));
    EXPECT_EQ(FileUtils::FileSize(path), 7);
    EXPECT_TRUE(FileUtils::FileExist(path));
    EXPECT_FALSE(FileUtils::DirExist(path));
    EXPECT_FALSE(FileUtils::FileExist(dir.path()));
    std::string text = "old";
    ASSERT_TRUE(FileUtils::ReadTextFile(path, text));
    EXPECT_EQ(text, "abc");  // up to the first NUL
    EXPECT_TRUE(FileUtils::DeleteFileW(path));
    EXPECT_TRUE(FileUtils::DeleteFileW(path));  // true also when nothing was there
    // A missing file also has size 0, so the size alone does not tell missing from empty.
    EXPECT_EQ(FileUtils::FileSize(path), 0);

    binderytest::LogCapture log;
    text = "kept";
    EXPECT_FALSE(FileUtils::ReadTextFile(path, text));
    // A failed read leaves the caller's text alone.
    EXPECT_EQ(text, "kept");
    // The folders in between do not exist, and writing does not create them.
    EXPECT_FALSE(FileUtils::WriteTextFile(dir.file("no/such/dir"), "x"));
    std::string lines = log.Take();
    EXPECT_NE(lines.find("[2] Open file failed:" + path + "\n"), std::string::npos) << lines;
}

// A size taken before the open may be stale (a log being appended to) or 0 (files
// under /proc): the reading goes to the end instead, so nothing is cut short.
TEST(FileUtilsTest, ReadTextFileReadsToTheEndWhateverSizeWasReported) {
    using base::FileUtils;
    const std::string path = "/proc/self/status";
    // The file has content but reports size 0, so a reader trusting the size would return nothing.
    ASSERT_EQ(FileUtils::FileSize(path), 0);
    std::string text;
    ASSERT_TRUE(FileUtils::ReadTextFile(path, text));
    EXPECT_EQ(text.rfind("Name:", 0), 0u) << text;
    // This line comes after the first one and holds the test's own process id, so the content was
    // really read.
    EXPECT_NE(text.find("\nPid:\t" + std::to_string(getpid()) + "\n"), std::string::npos) << text;
}

TEST(LogTest, ThresholdAndDeinit) {
    binderytest::LogCapture log;
    base::Log("/src/dir/File.cpp", 12, 2, "x=%d\n", 5);
    // File name without its folders, line, level in brackets, then the message. No newline is
    // added, as the next case shows.
    EXPECT_EQ(log.Take(), "File.cpp:12[2] x=5\n");
    base::Log("c:\\src\\Win.cpp", 3, 0, "%s", "w");
    EXPECT_EQ(log.Take(), "Win.cpp:3[0] w");
    // Closes the captured log first, because the next part opens a log of its own with a
    // threshold.
    base::LogDeinit();
    testkit::TempDir dir;
    std::string path = dir.file("l.log");
    // With threshold 3, level 2 is dropped and level 3 is written: a higher number is more severe.
    base::LogInit(path.c_str(), 3);
    base::Log(__FILE__, 1, 2, "dropped\n");
    base::Log(__FILE__, 1, 3, "kept %.1f\n", 1.5);
    base::LogDeinit();
    // Logging with no open log must do nothing, so the file still holds a single line.
    base::Log(__FILE__, 1, 3, "after deinit\n");
    EXPECT_EQ(testkit::ReadFile(path), "ValueTest.cpp:1[3] kept 1.5\n");
}
