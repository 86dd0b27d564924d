/*
 * Pins down the exact results of general helpers for numbers, texts, versions, addresses, code
 * pages, JSON, times and files. Many are checked by tables that put the odd inputs next to the
 * plain ones. Some helpers depend on process-wide state, so their tests check the code page, swap
 * the time zone in a fixture and restore it, or set the program folder first. The file tests build
 * real trees in temporary folders. Several output arguments start with stale content, to show
 * whether a helper clears, overwrites or adds to what it is given.
 */
#include "foundation/Utility.h"

#include "platform/CodePage.h"
#include "platform/ProgramDir.h"
#include "testkit/TestUtil.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::wstring>;

// --- numbers -----------------------------------------------------------------

TEST(UtilityNumbers, TextsOfIntegers) {
    // Signed hex has no leading zeros, while unsigned hex is padded to eight digits and short hex
    // to four: 255 gives ff, 10 gives 0000000a, 1 gives 0001. A negative number in hex shows its
    // 32-bit two's complement, so -1 gives ffffffff. INT_MIN is listed because its magnitude does
    // not fit an int, which breaks code that negates before printing.
    struct Case { std::wstring got, want; };
    const Case cases[] = {
        {IntToWStr(255, true), L"ff"},
        {IntToWStr(-1, true), L"ffffffff"},
        {IntToWStr(0, true), L"0"},
        {IntToWStr(-42, false), L"-42"},
        {IntToWStr(INT_MIN, false), L"-2147483648"},
        {UIntToWStr(10, true), L"0000000a"},
        {UIntToWStr(0xDEADBEEFu, true), L"deadbeef"},
        {UIntToWStr(4294967295u, false), L"4294967295"},
        {UInt64ToWStr(18446744073709551615ull), L"18446744073709551615"},
        {UInt64ToWStr(0), L"0"},
        {UShortToHexWStr(0xBEEF), L"beef"},
        {UShortToHexWStr(0x1), L"0001"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(UtilityNumbers, ReadingStopsAtFirstNonDigit) {
    // Leading blanks and a sign are accepted, and text without digits reads as 0. Too large a
    // number stops at INT_MAX instead of wrapping. Both readers run over the same table, so they
    // must agree on each row.
    struct Case { const wchar_t* text; int want; };
    const Case cases[] = {
        {L"  -12abc", -12}, {L"+7", 7}, {L"abc", 0}, {L"", 0}, {L"3.9", 3}, {L"99999999999", INT_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WStrToInt(c.text), c.want) << c.text;
        EXPECT_EQ(CStrToInt(c.text), c.want) << c.text;
    }
    EXPECT_EQ(StrAppendInt("CAN", 3), "CAN3");
    EXPECT_EQ(StrAppendInt("Rule", -12), "Rule-12");
    EXPECT_EQ(StrAppendInt("x", INT_MIN), "x-2147483648");
    EXPECT_EQ(StrAppendInt("n", 1234567), "n1234567");  // no grouping
    // A null prefix counts as an empty one.
    EXPECT_EQ(StrAppendInt(nullptr, 5), "5");
}

// --- texts of values ------------------------------------------------------------

TEST(UtilityTexts, FormatByteSize) {
    // The unit is chosen from the exact size and the number is rounded afterwards. So 1073741823,
    // one byte short of a GB, stays in MB and shows as 1024.000, and INT_MAX / 2^30 = 1.9999999990
    // shows as 2.000 GB. Negative sizes fall below the first limit and are printed as bytes.
    struct Case { int bytes; const wchar_t* want; };
    const Case cases[] = {
        {0, L"0 Bytes"},          {1023, L"1023 Bytes"},     {1024, L"1.000 KB"},
        {1536, L"1.500 KB"},      {1048575, L"1023.999 KB"}, {1048576, L"1.000 MB"},
        {1073741823, L"1024.000 MB"}, {1073741824, L"1.000 GB"}, {INT_MAX, L"2.000 GB"},
        {-5, L"-5 Bytes"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatByteSize(c.bytes), c.want) << c.bytes;
    // Record files of 2 GiB and more.
    EXPECT_EQ(FormatByteSize(std::int64_t{3} << 30), L"3.000 GB");
    // Needs the 64-bit parameter: squeezed into an int this value would be -1 and print as bytes.
    // Here 4294967295 / 2^30 rounds up to 4.000.
    EXPECT_EQ(FormatByteSize(std::int64_t{0xFFFFFFFF}), L"4.000 GB");
}

TEST(UtilityTexts, SecondsToHms) {
    // 3725 = 1 * 3600 + 2 * 60 + 5. Hours are not folded into days and may take more than two
    // digits: 360000 / 3600 = 100.
    EXPECT_EQ(SecondsToHms(3725), L"01:02:05");
    EXPECT_EQ(SecondsToHms(360000), L"100:00:00");
    EXPECT_EQ(SecondsToHms(0), L"00:00:00");
    EXPECT_EQ(SecondsToHms(86399), L"23:59:59");
}

TEST(UtilityTexts, BytesToHexText) {
    const BYTE two[] = {0x01, 0xAB};
    EXPECT_EQ(BytesToHexText(two, 2), L"01 AB");
    // A count of zero or less, or a null pointer, gives an empty text.
    EXPECT_EQ(BytesToHexText(two, 0), L"");
    EXPECT_EQ(BytesToHexText(two, -1), L"");
    EXPECT_EQ(BytesToHexText(nullptr, 4), L"");

    std::vector<BYTE> many(100, 0xF0);
    std::wstring text = BytesToHexText(many.data(), static_cast<int>(many.size()));
    // Two digits and a blank for each of the 64 bytes, less the blank after the last one: 191
    // characters.
    EXPECT_EQ(text.size(), 64u * 3 - 1);  // only the first 64 bytes, no trailing blank
    EXPECT_EQ(text.substr(0, 6), L"F0 F0 ");
    EXPECT_EQ(text.back(), L'0');
}

TEST(UtilityTexts, ChannelMaskToText) {
    // Bit n of the mask stands for CANn, and the first argument is how many bits are looked at. 5
    // is binary 101, hence CAN0 and CAN2; 0xFF with a count of 2 stops after CAN1. A zero or
    // negative count looks at none.
    EXPECT_EQ(ChannelMaskToText(4, 5), L"CAN0,CAN2");
    EXPECT_EQ(ChannelMaskToText(2, 0xFF), L"CAN0,CAN1");
    EXPECT_EQ(ChannelMaskToText(4, 8), L"CAN3");
    EXPECT_EQ(ChannelMaskToText(0, 5), L"");
    EXPECT_EQ(ChannelMaskToText(4, 0), L"");
    EXPECT_EQ(ChannelMaskToText(-3, 0xFF), L"");
    // A count beyond the mask's width finds no bits past 31.
    EXPECT_EQ(ChannelMaskToText(40, 0x80000001u), L"CAN0,CAN31");
}

TEST(UtilityTexts, SanitizeHostName) {
    const std::wstring letters70(70, L'h');
    struct Case { std::wstring text, want; };
    // Characters such as blanks, underscores and Chinese are dropped, dots and hyphens are trimmed
    // from both ends but kept inside, and the result is cut to 63 characters. The first row loses
    // its blanks and underscore, then the outer hyphens. A name made of dots and hyphens alone
    // ends up empty, so callers must expect that.
    const Case cases[] = {
        {L" -my_host.name- ", L"myhost.name"},
        {letters70, std::wstring(63, L'h')},
        {std::wstring(63, L'a'), std::wstring(63, L'a')},
        {std::wstring(64, L'a'), std::wstring(63, L'a')},
        {L"..-a.b-..", L"a.b"},
        {L"中文Box-1", L"Box-1"},
        {L".-.-", L""},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(SanitizeHostName(c.text), c.want) << plat::WideToUtf8(c.text);
}

TEST(UtilityTexts, NormalizeNewlines) {
    struct Case { std::string text, want; };
    const Case cases[] = {
        {"a\nb", "a\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"a\r\nb\nc", "a\r\nb\nc"},  // any CR leaves the text alone
        {"a\rb", "a\rb"},
        {"abc", "abc"},
        {"", ""},
    };
    // Taken by value because NormalizeNewlines changes its argument in place and the table is
    // const.
    for (Case c : cases) {
        NormalizeNewlines(c.text);
        EXPECT_EQ(c.text, c.want);
    }
}

// --- splitting, versions, addresses ------------------------------------------------

TEST(UtilitySplit, SplitByChar) {
    struct Case { std::wstring text; char sep; Strings want; };
    // A separator closes the field before it, even an empty one, but what follows the last
    // separator counts only when it is not empty. So \",\" gives one empty field, \"a,b,\" gives
    // two fields and \"\" gives none.
    const Case cases[] = {
        {L"a,,b", ',', {L"a", L"", L"b"}},
        {L",a", ',', {L"", L"a"}},
        {L"a,b,", ',', {L"a", L"b"}},
        {L"", ',', {}},
        {L",", ',', {L""}},
        {L"abc", ',', {L"abc"}},
        {L"1;2", ';', {L"1", L"2"}},
    };
    for (const Case& c : cases) {
        // The stale entry must be gone afterwards: the output is replaced, not added to.
        Strings out{L"stale"};
        SplitByChar(c.text, c.sep, out);
        EXPECT_EQ(out, c.want) << plat::WideToUtf8(c.text);
    }
}

TEST(UtilitySplit, SplitByDelimsDropsEmptyTokens) {
    // Every character of the second argument is a separator of its own, so the blank after the
    // comma only makes another empty token. With no separators the text comes back whole.
    EXPECT_EQ(SplitByDelims(L",,a, b;;c,,", L", ;"), (Strings{L"a", L"b", L"c"}));
    EXPECT_EQ(SplitByDelims(L"one", L","), (Strings{L"one"}));
    EXPECT_EQ(SplitByDelims(L"", L","), Strings{});
    EXPECT_EQ(SplitByDelims(L",,,", L","), Strings{});
    EXPECT_EQ(SplitByDelims(L"a b", L""), (Strings{L"a b"}));
}

TEST(UtilityVersion, ParseVersionNumbers) {
    EXPECT_EQ(ParseVersionNumbers("V2.66.11"), (std::vector<int>{2, 66, 11}));
    // Empty pieces are dropped rather than read as 0. Since other characters go before the split
    // at the dots, \"v1.2-rc3\" first becomes \"1.23\".
    EXPECT_EQ(ParseVersionNumbers("1..2."), (std::vector<int>{1, 2}));
    EXPECT_EQ(ParseVersionNumbers("v1.2-rc3"), (std::vector<int>{1, 23}));  // only digits and dots are kept
    EXPECT_EQ(ParseVersionNumbers(""), std::vector<int>{});
    EXPECT_EQ(ParseVersionNumbers(nullptr), std::vector<int>{});
}

TEST(UtilityVersion, CompareVersion) {
    struct Case { const char* a; const char* b; int want; };
    const Case cases[] = {
        {"V2.66.11", "2.66.12", -1},
        {"2.66.12", "v2.66.11", 1},
        {"2.66.11", "V2.66.11", 0},
        {"1.0", "1.0.0", 0},
        {"1.0", "1.0.0.5", 0},  // only the first extra number counts
        {"1.0.1", "1.0", 1},
        {"1.0", "1.0.1", -1},
        {"2.0", "1.99.99", 1},
        {"1.10", "1.9", 1},
        {"", "", 0},
        {"", "1", -1},
        {"1", "", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(CompareVersion(c.a, c.b), c.want) << c.a << " vs " << c.b;

    // A negative extra number (not produced by the parser) reverses the answer.
    EXPECT_EQ(CompareVersionNumbers({1, -1}, {1}), -1);
    // The extra number now belongs to the second version; being below zero, it makes the first one
    // the greater.
    EXPECT_EQ(CompareVersionNumbers({1}, {1, -2}), 1);
}

TEST(UtilityAddress, IsValidHostIp) {
    auto ip = [](unsigned a, unsigned b, unsigned c, unsigned d) { return (a << 24) | (b << 16) | (c << 8) | d; };
    struct Case { std::uint32_t addr; bool want; };
    // The first part decides: 0, 127 and everything from 224 up are refused. The rows sit on both
    // sides of these limits, with 126 and 128 around 127 and 223 just below 224.
    const Case cases[] = {
        {ip(127, 0, 0, 1), false}, {ip(0, 1, 2, 3), false},   {ip(224, 0, 0, 1), false},
        {ip(255, 255, 255, 255), false}, {ip(223, 255, 255, 255), true}, {ip(1, 0, 0, 0), true},
        {ip(192, 168, 1, 10), true}, {ip(126, 255, 255, 255), true}, {ip(128, 0, 0, 0), true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidHostIp(c.addr), c.want) << std::hex << c.addr;
}

// --- text conversions ---------------------------------------------------------------

TEST(UtilityConvert, ChineseRoundTripInLegacyCodePage) {
    // The byte strings below hold only in this code page. It is process-wide, so another test that
    // changed it would otherwise cause confusing failures here.
    ASSERT_EQ(plat::GetLegacyCodePage(), "CP936");
    const std::string gbk = "\xD6\xD0\xCE\xC4";
    // A null locale only asks for the current one. The answer is copied because a later setlocale
    // call may overwrite the returned text.
    std::string localeBefore = std::setlocale(LC_ALL, nullptr);

    bool lossless = false;
    EXPECT_EQ(AnsiToWide(gbk, &lossless), L"中文");
    EXPECT_TRUE(lossless);
    // Set to the opposite of the expected answer, so the check below proves that the function
    // wrote it.
    lossless = false;
    EXPECT_EQ(WideToAnsi(L"中文", &lossless), gbk);
    EXPECT_TRUE(lossless);
    EXPECT_EQ(AcpToWideString(gbk), L"中文");
    EXPECT_EQ(WideToAcpString(L"中文"), gbk);
    EXPECT_EQ(Utf8ToAnsi("a\xE4\xB8\xAD\xE6\x96\x87"), "a" + gbk);
    EXPECT_EQ(AnsiToWide(""), L"");
    EXPECT_EQ(WideToAnsi(L""), "");

    // The conversions leave the process locale alone.
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), localeBefore);
}

TEST(UtilityConvert, UnconvertibleCharactersAreReplacedNotTheWholeText) {
    bool lossless = true;
    // The character outside the code page costs one '?', and its neighbours survive. The wanted
    // literal is split after \\xD0 because b is a hex digit and would become part of the escape.
    EXPECT_EQ(WideToAnsi(L"a\U0001F600中b", &lossless), "a?\xD6\xD0" "b");
    EXPECT_FALSE(lossless);
    EXPECT_EQ(WideToAcpString(L"x\U0001F600"), "x?");
    EXPECT_EQ(Utf8ToAnsi("x\xF0\x9F\x98\x80y"), "x?y");

    // A lead byte without its trail byte, and a byte CP936 does not use.
    lossless = true;
    EXPECT_EQ(AnsiToWide("a\xD6", &lossless), L"a\uFFFD");
    EXPECT_FALSE(lossless);
    lossless = true;
    EXPECT_EQ(AnsiToWide("\xFF" "ok\xD6\xD0", &lossless), L"\uFFFDok中");
    EXPECT_FALSE(lossless);
    EXPECT_EQ(AcpToWideString("a\xD6"), L"a\uFFFD");
}

// --- JSON values ------------------------------------------------------------------

struct JsonDeleter {
    // Deletes the whole tree, so the item pointers the test takes from the root are borrowed and
    // must not be freed or outlive it.
    void operator()(cJSON* p) const { cJSON_Delete(p); }
};

TEST(UtilityJson, ReadersCheckTheType) {
    std::unique_ptr<cJSON, JsonDeleter> root(cJSON_CreateObject());
    // The value is in CP936, not UTF-8. JsonGetString must hand these bytes back as they are,
    // while JsonGetWString decodes them with the legacy code page.
    cJSON_AddStringToObject(root.get(), "name", "\xD6\xD0\xCE\xC4");
    cJSON_AddNumberToObject(root.get(), "num", 12.5);
    cJSON_AddTrueToObject(root.get(), "flag");
    cJSON_AddNullToObject(root.get(), "nil");
    cJSON_AddItemToObject(root.get(), "arr", cJSON_CreateArray());
    cJSON_AddItemToObject(root.get(), "ref", cJSON_CreateStringReference("byref"));
    cJSON_AddItemToObjectCS(root.get(), "constName", cJSON_CreateNumber(7));

    const cJSON* name = cJSON_GetObjectItemCaseSensitive(root.get(), "name");
    const cJSON* num = cJSON_GetObjectItemCaseSensitive(root.get(), "num");
    EXPECT_EQ(JsonGetString(name), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(JsonGetWString(name), L"中文");
    EXPECT_DOUBLE_EQ(JsonGetNumber(num), 12.5);

    // Wrong types and missing items read as the defaults.
    EXPECT_EQ(JsonGetString(num), "");
    EXPECT_EQ(JsonGetWString(num), L"");
    EXPECT_DOUBLE_EQ(JsonGetNumber(name), 0.0);
    // The lookup of \"missing\" returns null, so this row also covers a reader that is given the
    // result of a failed lookup.
    for (const char* key : {"flag", "nil", "arr", "missing"}) {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(root.get(), key);
        EXPECT_EQ(JsonGetString(item), "") << key;
        EXPECT_DOUBLE_EQ(JsonGetNumber(item), 0.0) << key;
    }
    EXPECT_EQ(JsonGetString(nullptr), "");
    EXPECT_DOUBLE_EQ(JsonGetNumber(nullptr), 0.0);

    // The library's reference and constant-name flags do not change the type.
    const cJSON* ref = cJSON_GetObjectItemCaseSensitive(root.get(), "ref");
    // cJSON keeps such flags in the same field as the type, so a reader comparing the whole field
    // would miss this string. The assertion makes sure the flag is really set, or the next check
    // would prove nothing.
    ASSERT_NE(ref->type & cJSON_IsReference, 0);
    EXPECT_EQ(JsonGetString(ref), "byref");
    const cJSON* constName = cJSON_GetObjectItemCaseSensitive(root.get(), "constName");
    ASSERT_NE(constName->type & cJSON_StringIsConst, 0);
    EXPECT_DOUBLE_EQ(JsonGetNumber(constName), 7.0);
}

// --- times ---------------------------------------------------------------------------

// Runs each test in a fixed zone without daylight saving (UTC+8).
class UtilityTime : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        if (tz) oldTz_ = tz;
        // POSIX counts the offset westwards, so -8 means eight hours ahead of UTC. The change
        // takes effect for the time functions with tzset.
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    void TearDown() override {
        // An unset variable is not the same as an empty one, hence the separate flag: it has to be
        // removed again, not set to nothing.
        if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool hadTz_ = false;
    std::string oldTz_;
};

SYSTEMTIME MakeTime(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return plat::MakeSystemTime(y, mo, d, h, mi, s, ms);
}

TEST_F(UtilityTime, RoundTripThroughSeconds) {
    const SYSTEMTIME st = MakeTime(2024, 2, 29, 12, 34, 56, 789);  // milliseconds are ignored
    // TRUE reads the fields as UTC, FALSE as local time. 12:34:56 in UTC+8 is 04:34:56 UTC, hence
    // 8 * 3600 = 28800 seconds less.
    EXPECT_EQ(SystemTimeToTime64(&st, TRUE), 1709210096);
    EXPECT_EQ(SystemTimeToTime64(&st, FALSE), 1709210096 - 8 * 3600);

    SYSTEMTIME back;
    // The way back gives local time, so it undoes the FALSE variant and returns 12:34:56. The
    // milliseconds are lost and the weekday is worked out from the date.
    ASSERT_TRUE(Time64ToSystemTime(1709210096 - 8 * 3600, &back));
    SYSTEMTIME want = st;
    want.wMilliseconds = 0;
    want.wDayOfWeek = 4;  // a Thursday
    EXPECT_EQ(back, want);

    EXPECT_EQ(Time64ToText(1709210096), L"2024-02-29 20:34:56");
    EXPECT_EQ(Time64ToText(0), L"1970-01-01 08:00:00");
}

TEST_F(UtilityTime, InconvertibleValues) {
    // Filled with values other than zero, so the comparison below shows that a failed conversion
    // clears the output.
    SYSTEMTIME out = MakeTime(1, 2, 3, 4, 5, 6, 7);
    out.wDayOfWeek = 3;
    EXPECT_FALSE(Time64ToSystemTime(-5, &out));
    EXPECT_EQ(out, SYSTEMTIME{});
    EXPECT_FALSE(Time64ToSystemTime(INT64_MAX, &out));
    EXPECT_EQ(Time64ToText(-5), L"0000-00-00 00:00:00");
    EXPECT_EQ(Time64ToText(INT64_MAX), L"0000-00-00 00:00:00");

    // mktime would quietly turn this date into March 2. The helper has to notice and answer -1, in
    // both readings.
    const SYSTEMTIME feb30 = MakeTime(2023, 2, 30, 0, 0, 0);
    EXPECT_EQ(SystemTimeToTime64(&feb30, TRUE), -1);
    EXPECT_EQ(SystemTimeToTime64(&feb30, FALSE), -1);
    EXPECT_EQ(SystemTimeToTime64(nullptr, TRUE), -1);
}

TEST(UtilityTexts, SystemTimeToTextPadsYearWithBlanks) {
    EXPECT_EQ(SystemTimeToText(MakeTime(2024, 3, 4, 5, 6, 7)), L"2024-03-04 05:06:07");
    // Only the year is padded with blanks, to four places; the other fields get zeros. No fixture
    // is needed, as the fields are printed without any zone conversion.
    EXPECT_EQ(SystemTimeToText(MakeTime(999, 1, 2, 3, 4, 5)), L" 999-01-02 03:04:05");
    EXPECT_EQ(SystemTimeToText(SYSTEMTIME{}), L"   0-00-00 00:00:00");
}

// --- files and folders -------------------------------------------------------------------

std::wstring NativeW(const std::string& s) { return PathFromNative(s); }

// ASSERT_TRUE can only be used in a function returning void, and on failure it leaves just this
// helper; the calling test goes on.
void Touch(const std::string& path) { ASSERT_TRUE(testkit::WriteFile(path, "x")) << path; }

TEST(UtilityFiles, PathConversionIsUtf8) {
    // Paths use UTF-8 whatever the legacy code page is, so these bytes differ from the CP936 ones
    // for the same characters.
    EXPECT_EQ(PathToNative(L"/tmp/中文"), "/tmp/\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(PathFromNative("/tmp/\xE4\xB8\xAD\xE6\x96\x87"), L"/tmp/中文");
}

TEST(UtilityFiles, ListFilesByExtLooksOnlyInTheFolder) {
    testkit::TempDir tmp;
    const std::string dir = tmp.file("轨迹");
    fs::create_directories(dir + "/sub.gpx");  // a folder whose name ends with the ending
    Touch(dir + "/a.GPX");
    Touch(dir + "/b.gpx");
    Touch(dir + "/c.txt");
    // Has no dot, yet it is found below: the ending is compared with the end of the name as given,
    // ignoring case.
    Touch(dir + "/gpx");
    Touch(dir + "/\xE8\xBD\xA8.gpx");
    Touch(dir + "/sub.gpx/deep.gpx");

    Strings out{L"stale"};
    EXPECT_TRUE(ListFilesByExt(out, NativeW(dir), L"gpx"));
    // The order in which a folder lists its entries is not defined, so the result is sorted before
    // comparing.
    std::sort(out.begin(), out.end());
    const std::wstring wdir = NativeW(dir);
    EXPECT_EQ(out, (Strings{wdir + L"/a.GPX", wdir + L"/b.gpx", wdir + L"/gpx", wdir + L"/轨.gpx"}));

    // FALSE means that nothing was found, whether the folder has no match or does not exist; the
    // old entries are cleared in both cases.
    EXPECT_FALSE(ListFilesByExt(out, NativeW(dir), L".bin"));
    EXPECT_TRUE(out.empty());
    out = {L"stale"};
    EXPECT_FALSE(ListFilesByExt(out, NativeW(tmp.file("missing")), L"gpx"));
    EXPECT_TRUE(out.empty());
}

TEST(UtilityFiles, FindFilesByExtRecursiveSkipsHiddenEntries) {
    testkit::TempDir tmp;
    const std::string dir = tmp.path();
    fs::create_directories(dir + "/sub/deeper");
    fs::create_directories(dir + "/.hidden");
    Touch(dir + "/a.DBC");
    Touch(dir + "/b.txt");
    Touch(dir + "/.secret.dbc");
    Touch(dir + "/sub/c.dbc");
    Touch(dir + "/sub/deeper/d.Dbc");
    Touch(dir + "/.hidden/e.dbc");
    // The link leads back to a folder above it. A walk that followed it would find c.dbc again
    // under ever longer paths.
    fs::create_directory_symlink(dir + "/sub", dir + "/sub/deeper/loop");  // must not trap the walk

    // Unlike ListFilesByExt, this search adds to the set, so one set can collect the results of
    // several folders. The earlier entry must survive.
    std::set<std::wstring> out{L"/kept/x.dbc"};
    FindFilesByExtRecursive(L".dbc", NativeW(dir), out);
    const std::wstring w = NativeW(dir);
    EXPECT_EQ(out, (std::set<std::wstring>{L"/kept/x.dbc", w + L"/a.DBC", w + L"/sub/c.dbc",
                                           w + L"/sub/deeper/d.Dbc"}));

    std::set<std::wstring> none;
    FindFilesByExtRecursive(L".dbc", NativeW(tmp.file("missing")), none);
    EXPECT_TRUE(none.empty());
}

TEST(UtilityFiles, CreateDirTree) {
    testkit::TempDir tmp;
    const std::string d = tmp.path();

    // The part after the last separator is taken as a file name: its folders are made, the file
    // itself is not.
    EXPECT_TRUE(CreateDirTree(NativeW(d + "/a/b/c.txt")));
    EXPECT_TRUE(fs::is_directory(d + "/a/b"));
    EXPECT_FALSE(fs::exists(d + "/a/b/c.txt"));

    // Backslashes separate folders too; a trailing separator creates the last folder.
    EXPECT_TRUE(CreateDirTree(NativeW(d) + L"\\x\\y\\"));
    EXPECT_TRUE(fs::is_directory(d + "/x/y"));

    EXPECT_TRUE(CreateDirTree(NativeW(d + "/中文/目录/f.bin")));
    EXPECT_TRUE(fs::is_directory(d + "/\xE4\xB8\xAD\xE6\x96\x87/\xE7\x9B\xAE\xE5\xBD\x95"));

    // Folders that cannot be made still give TRUE.
    Touch(d + "/file");
    // `file` is a plain file, so no folder can be made below it. The result does not show this, so
    // a caller who needs the folder has to check for it.
    EXPECT_TRUE(CreateDirTree(NativeW(d + "/file/p/q.txt")));
    EXPECT_FALSE(fs::exists(d + "/file/p"));

    EXPECT_FALSE(CreateDirTree(L""));
}

TEST(UtilityFiles, ProgramFolder) {
    testkit::TempDir tmp;
    const std::string dir = tmp.file("程序");
    fs::create_directories(dir);
    // Process-wide, so it has to come before the getters and be set again at the end for the tests
    // that follow.
    plat::SetProgramDirForTesting(dir);

    EXPECT_EQ(GetExeDirectory(), NativeW(dir) + L"/");
    EXPECT_EQ(GetExeDir(), NativeW(dir) + L"/");
    std::wstring out = L"old";
    EXPECT_TRUE(GetExeDirW(out));
    EXPECT_EQ(out, NativeW(dir) + L"/");
    // The narrow variant has no slash at the end, unlike the wide ones, so a caller must add one
    // before appending a file name.
    EXPECT_EQ(GetExeDirA(), dir);

    plat::SetProgramDirForTesting("");
}

}  // namespace

TEST(UtilityNames, SafeBaseNameAndAsciiLower) {
    // Both kinds of slash separate folders and only the part after the last one is kept. \"..\"
    // and \".\" name folders, not files, and give an empty result, as does a path ending in a
    // slash.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"en_us.xml", L"en_us.xml"}, {L"../../evil.sh", L"evil.sh"}, {L"a\\b\\c.xml", L"c.xml"},
        {L"..", L""},                 {L"dir/.", L""},                {L"", L""},
        {L"dir/", L""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(SafeBaseName(in), out) << plat::WideToUtf8(in);
    EXPECT_EQ(AsciiLower(std::string("AbC-9F")), "abc-9f");
    // Only A to Z are changed; the Ä stays as it is, independent of any locale.
    EXPECT_EQ(AsciiLower(std::wstring(L"English_Ä")), L"english_Ä");
}
