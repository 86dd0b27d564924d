#include "platform/CodePage.h"
#include "platform/CrashHandler.h"
#include "platform/FileUtil.h"
#include "platform/LogSink.h"
#include "platform/NumText.h"
#include "platform/ProfileIni.h"
#include "platform/ProgramDir.h"
#include "platform/RawArea.h"
#include "platform/Sync.h"
#include "platform/SystemTime.h"
#include "platform/TextForm.h"
#include "platform/Utf16.h"
#include "testkit/TestUtil.h"

#include "testkit/Wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

using testkit::ReadFile;
using testkit::TempDir;
using testkit::WriteFile;

TEST(CodePage, Cp936RoundTripAndSubstitution) {
    const std::string gbk = "\xD6\xD0\xCE\xC4";  // 中文
    bool lossless = false;
    EXPECT_EQ(plat::LegacyToWide(gbk, &lossless), L"中文");
    EXPECT_TRUE(lossless);
    EXPECT_EQ(plat::WideToLegacy(L"a中文b", &lossless), "a" + gbk + "b");
    EXPECT_TRUE(lossless);

    // One character the code page lacks costs that character only.
    EXPECT_EQ(plat::WideToLegacy(L"x\U0001F600y", &lossless), "x?y");
    EXPECT_FALSE(lossless);
    // An undecodable byte costs that byte only.
    EXPECT_EQ(plat::LegacyToWide(std::string("a\xFF" "b"), &lossless), L"a\xFFFD" L"b");
    EXPECT_FALSE(lossless);
    // A lead byte cut off at the end.
    EXPECT_EQ(plat::LegacyToWide(std::string("ab\xD6"), &lossless), L"ab\xFFFD");
}

// Texts that are written again keep every byte: what the code page decodes
// as its characters, any other byte as a kept byte that is written back as
// that byte and shown as the replacement mark. In the program's code page and
// in one where other bytes are undecodable.
TEST(CodePage, KeepingBytesWritesTheTextBackAsItCame) {
    struct Case {
        const char* codePage;
        std::string bytes;
        std::wstring shown;
    };
    const Case cases[] = {
        {"CP936", "\xD6\xD0\xCE\xC4", L"中文"},
        {"CP936", "\xE4\xB8\xAD\xE6\x96\x87", plat::LegacyToWide("\xE4\xB8\xAD\xE6\x96\x87")},  // UTF-8 中文
        {"CP936", "Caf\xE9", L"Caf\xFFFD"},
        {"CP936", "ab\xFF\xFF" "cd", L"ab\xFFFD\xFFFD" L"cd"},
        {"CP936", "\xD6", L"\xFFFD"},
        {"CP936", "\x80", L"\x20AC"},
        {"CP1252", "a\x81\xE9", L"a\xFFFD\xE9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage + std::string(" ") + c.bytes);
        ASSERT_TRUE(plat::SetLegacyCodePage(c.codePage));
        const std::wstring held = plat::LegacyToWideKeepingBytes(c.bytes);
        bool lossless = false;
        EXPECT_EQ(plat::WideToLegacy(held, &lossless), c.bytes);
        EXPECT_TRUE(lossless);
        EXPECT_EQ(plat::ShownText(held), c.shown);
        EXPECT_EQ(std::count_if(held.begin(), held.end(), plat::IsKeptByte),
                  std::count(c.shown.begin(), c.shown.end(), L'\xFFFD'));
    }
    ASSERT_TRUE(plat::SetLegacyCodePage("CP936"));
    // A character the code page lacks is still its default character.
    EXPECT_EQ(plat::WideToLegacy(L"x\U0001F600" + std::wstring(1, wchar_t(0xDCFF))), "x?\xFF");
}

TEST(CodePage, SwitchingCodePageAndThreads) {
    ASSERT_FALSE(plat::SetLegacyCodePage("NO-SUCH-CODEPAGE"));
    EXPECT_EQ(plat::GetLegacyCodePage(), "CP936");
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                if (plat::WideToLegacy(plat::LegacyToWide("\xD6\xD0")) != "\xD6\xD0") ++bad;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad, 0);
    ASSERT_TRUE(plat::SetLegacyCodePage("CP1252"));
    EXPECT_EQ(plat::LegacyToWide("\x80"), L"\x20AC");
    ASSERT_TRUE(plat::SetLegacyCodePage("CP936"));
}

TEST(CodePage, Utf8) {
    EXPECT_EQ(plat::Utf8ToWide("a\xE4\xB8\xAD\xF0\x9F\x98\x80"), L"a中\U0001F600");
    EXPECT_EQ(plat::WideToUtf8(L"a中\U0001F600"), "a\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(plat::Utf8ToWide("a\xC3"), L"a\xFFFD");
    EXPECT_EQ(plat::Utf8ToWide("\xC0\xAF"), L"\xFFFD\xFFFD");  // overlong form refused
}

// One decision per text: the mark says UTF-8; without it the bytes above 0x7F
// decide, UTF-8 when they are UTF-8 as a whole. Either reading writes the
// bytes back as they came.
TEST(TextForm, TheWholeTextDecidesItsReadingAndEveryByteIsKept) {
    using plat::TextReading;
    struct Case {
        const char* bytes;
        bool mark;
        TextReading reading;
    };
    const Case cases[] = {
        {"DevName=abc\r\n", false, TextReading::Legacy},                      // ASCII alone
        {"\xEF\xBB\xBF[GEN]\r\n", true, TextReading::Utf8},                   // the mark alone
        {"N=\xE6\xB5\x8B\xE8\xAF\x95", false, TextReading::Utf8},              // 测试 in UTF-8
        {"N=\xB2\xE2\xCA\xD4", false, TextReading::Legacy},                    // 测试 in the legacy page
        {"N=\xE6\xB5\x8B B=\xB2\xE2", false, TextReading::Legacy},            // UTF-8 and legacy: not UTF-8 as a whole
        {"N=\xC0\xAF", false, TextReading::Legacy},                            // an overlong '/'
        {"N=\xED\xB2\x80", false, TextReading::Legacy},                       // a surrogate
        {"N=\xF4\x90\x80\x80", false, TextReading::Legacy},                   // above U+10FFFF
        {"N=\xE6\xB5", false, TextReading::Legacy},                            // a sequence cut off
        {"N=\xF0\x9F\x98\x80", false, TextReading::Utf8},                     // beyond the first plane
        {"\xEF\xBB\xBFN=\xB2\xE2", true, TextReading::Utf8},                   // a mark before other bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        plat::TextForm form;
        const std::wstring text = plat::DocumentToWide(c.bytes, &form);
        EXPECT_EQ(form, (plat::TextForm{c.mark, c.reading}));
        EXPECT_EQ(plat::WideToDocument(text, form), c.bytes);
    }
    EXPECT_EQ(plat::DocumentToWide("\xEF\xBB\xBFN=\xE4\xB8\xAD"), L"N=\u4e2d");
    EXPECT_EQ(plat::ReadText("\xE4\xB8\xAD\xFF", TextReading::Utf8), (std::wstring{L'\u4e2d', L'\xDCFF'}));
    EXPECT_EQ(plat::WriteText(L"\u4e2d", TextReading::Utf8), "\xE4\xB8\xAD");
    EXPECT_EQ(plat::WriteText(L"\u4e2d", TextReading::Legacy), "\xD6\xD0");
    EXPECT_TRUE(plat::CanWrite(L'\u4e2d', TextReading::Legacy));
    EXPECT_FALSE(plat::CanWrite(static_cast<wchar_t>(0x1F600), TextReading::Legacy));
    EXPECT_TRUE(plat::CanWrite(static_cast<wchar_t>(0x1F600), TextReading::Utf8));
    EXPECT_FALSE(plat::CanWrite(static_cast<wchar_t>(0xD800), TextReading::Utf8));
}

TEST(Utf16, OrdinalOrderByCodeUnits) {
    struct Case { const wchar_t* a; const wchar_t* b; int expected; };
    const Case cases[] = {
        {L"CAN10", L"CAN2", -1},
        {L"NET1", L"NetFlt", -1},
        {L"A", L"a", -1},
        {L"ab", L"abc", -1},
        {L"abc", L"abc", 0},
        // A supplementary character (surrogates D83D..) sorts before U+E000..U+FFFF.
        {L"\U0001F600", L"\xFF01", -1},
        {L"\xD7FF", L"\U0001F600", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::CompareUtf16(c.a, c.b), c.expected) << plat::WideToUtf8(c.a);
        EXPECT_EQ(plat::CompareUtf16(c.b, c.a), -c.expected);
    }
    EXPECT_EQ(plat::ToUtf16(L"a\U0001F600"), u"a\xD83D\xDE00");
    EXPECT_EQ(plat::FromUtf16(u"a\xD83D\xDE00"), L"a\U0001F600");
    EXPECT_EQ(plat::Utf16Length(L"a\U0001F600"), 3u);
}

TEST(NumText, DecimalPrefixReading) {
    struct Case { const char* text; int expected; };
    const Case cases[] = {
        {"42", 42},       {"  -17x", -17}, {"+8", 8},         {"abc", 0},
        {"", 0},          {"12.9", 12},    {" \t7", 7},       {"- 3", 0},
        {"99999999999", INT_MAX},          {"-99999999999", INT_MIN},
        {"2147483647", INT_MAX},           {"-2147483648", INT_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::ParseIntPrefix(std::string_view(c.text)), c.expected) << c.text;
        std::wstring w(c.text, c.text + strlen(c.text));
        EXPECT_EQ(plat::ParseIntPrefix(std::wstring_view(w)), c.expected) << c.text;
    }
    EXPECT_EQ(plat::ParseInt64Prefix(std::string_view("-9223372036854775808")), INT64_MIN);
}

TEST(NumText, UnsignedScan) {
    std::uint32_t u = 5;
    EXPECT_FALSE(plat::ScanUnsigned(L"x1", &u));
    EXPECT_EQ(u, 5u);
    EXPECT_TRUE(plat::ScanUnsigned(L" 4000000000", &u));
    EXPECT_EQ(u, 4000000000u);
    EXPECT_TRUE(plat::ScanUnsigned(L"-1", &u));  // wraps as the C scan does
    EXPECT_EQ(u, 0xFFFFFFFFu);
    std::uint64_t v = 0;
    EXPECT_TRUE(plat::ScanUnsigned64(L"18446744073709551615", &v));
    EXPECT_EQ(v, ~0ull);
}

TEST(NumText, IndependentOfTheProcessLocale) {
    // A locale with a decimal comma, when the machine has one.
    const char* old = setlocale(LC_ALL, nullptr);
    std::string saved = old ? old : "C";
    bool comma = setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    EXPECT_DOUBLE_EQ(plat::ParseDoublePrefix(std::string_view("2.5km")), 2.5);
    EXPECT_DOUBLE_EQ(plat::ParseDoublePrefix(std::wstring_view(L" -0.125")), -0.125);
    EXPECT_DOUBLE_EQ(plat::ParseDoublePrefix(std::string_view("x")), 0.0);
    EXPECT_EQ(plat::Format("%.3f|%d", 1.5, -3), "1.500|-3");
    EXPECT_EQ(plat::WFormat(L"%.1f %ls", 0.5, L"中"), L"0.5 中");
    setlocale(LC_ALL, saved.c_str());
    if (!comma) GTEST_LOG_(INFO) << "no decimal-comma locale here; checked in the C locale only";
}

TEST(NumText, LongFormats) {
    std::string big(1000, 'x');
    EXPECT_EQ(plat::Format("%s!", big.c_str()), big + "!");
    std::wstring wbig(1000, L'y');
    EXPECT_EQ(plat::WFormat(L"%ls!", wbig.c_str()), wbig + L"!");
}

TEST(SystemTime, UtcLocalAndSeconds) {
    setenv("TZ", "CST-8", 1);
    tzset();
    SYSTEMTIME utc{};
    utc.wYear = 2020; utc.wMonth = 1; utc.wDay = 2; utc.wHour = 3; utc.wMinute = 4; utc.wSecond = 5;
    utc.wMilliseconds = 123;
    EXPECT_EQ(plat::UtcToSeconds(utc), 1577934245);
    SYSTEMTIME local{};
    ASSERT_TRUE(plat::UtcToLocal(utc, &local));
    EXPECT_EQ(local.wHour, 11);
    EXPECT_EQ(local.wDay, 2);
    EXPECT_EQ(local.wMilliseconds, 123);
    EXPECT_EQ(plat::LocalToSeconds(local), 1577934245);
    SYSTEMTIME back{};
    ASSERT_TRUE(plat::SecondsToUtc(1577934245, &back));
    EXPECT_EQ(back.wHour, 3);
    EXPECT_EQ(back.wDayOfWeek, 4);  // a Thursday

    SYSTEMTIME bad = utc;
    bad.wMonth = 2; bad.wDay = 30;
    EXPECT_EQ(plat::UtcToSeconds(bad), -1);
    bad = SYSTEMTIME{};
    EXPECT_FALSE(plat::UtcToLocal(bad, &local));
    EXPECT_FALSE(plat::SecondsToLocal(-5, &local));
    unsetenv("TZ");
    tzset();
}

TEST(FileUtil, AtomicWriteReplacesWholeOrNothing) {
    TempDir dir;
    std::string path = dir.file("a.ini");
    ASSERT_TRUE(WriteFile(path, "old"));
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(plat::WriteFileAtomic(path, "new content"));
    EXPECT_EQ(ReadFile(path), "new content");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A target that cannot be replaced leaves it as it was and reports it.
    std::string asDir = dir.file("sub");
    std::filesystem::create_directories(asDir + "/inner");
    EXPECT_FALSE(plat::WriteFileAtomic(asDir, "x"));
    EXPECT_TRUE(std::filesystem::is_directory(asDir));
    EXPECT_FALSE(plat::WriteFileAtomic(dir.file("missing/a.ini"), "x"));
    // No temporary files are left behind.
    int count = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) { (void)e; ++count; }
    EXPECT_EQ(count, 2);

    std::string bytes;
    EXPECT_FALSE(plat::ReadFileBytes(dir.file("none"), bytes));
    EXPECT_TRUE(plat::ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes, "new content");
}

TEST(FileUtil, AtomicSaveThroughASymbolicLinkReplacesTheTarget) {
    namespace fs = std::filesystem;
    TempDir dir;
    fs::create_directories(dir.file("real"));
    fs::create_directories(dir.file("links"));
    const std::string target = dir.file("real/config.ini");
    ASSERT_TRUE(WriteFile(target, "old"));
    chmod(target.c_str(), 0600);
    // A relative link, and a link to that link.
    fs::create_symlink("../real/config.ini", dir.file("links/config.ini"));
    fs::create_symlink(dir.file("links/config.ini"), dir.file("chain.ini"));

    ASSERT_TRUE(plat::WriteFileAtomic(dir.file("links/config.ini"), "through the link"));
    EXPECT_TRUE(fs::is_symlink(dir.file("links/config.ini")));
    EXPECT_EQ(ReadFile(target), "through the link");
    ASSERT_TRUE(plat::WriteFileAtomic(dir.file("chain.ini"), "through two links"));
    EXPECT_TRUE(fs::is_symlink(dir.file("chain.ini")));
    EXPECT_EQ(ReadFile(target), "through two links");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The temporary file lived beside the target, and is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("links")), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("real")), fs::directory_iterator()), 1);

    // A dangling link gets its target created; a loop of links is a failure.
    fs::create_symlink("made.ini", dir.file("real/dangling.ini"));
    ASSERT_TRUE(plat::WriteFileAtomic(dir.file("real/dangling.ini"), "new"));
    EXPECT_TRUE(fs::is_symlink(dir.file("real/dangling.ini")));
    EXPECT_EQ(ReadFile(dir.file("real/made.ini")), "new");
    fs::create_symlink("loop_b", dir.file("loop_a"));
    fs::create_symlink("loop_a", dir.file("loop_b"));
    EXPECT_FALSE(plat::WriteFileAtomic(dir.file("loop_a"), "x"));
    EXPECT_TRUE(fs::is_symlink(dir.file("loop_a")));
}

TEST(FileUtil, SavesKilledHalfWayLeaveNothingAfterTheNextSave) {
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string path = dir.file("logstudio.ini");
    ASSERT_TRUE(WriteFile(path, "old"));
    // Each child is killed by the file-size limit in the middle of its write.
    const std::string big(1 << 20, 'x');
    for (int i = 0; i < 5; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const rlimit size{4096, 4096}, core{0, 0};
            setrlimit(RLIMIT_CORE, &core);
            setrlimit(RLIMIT_FSIZE, &size);
            signal(SIGXFSZ, SIG_DFL);
            plat::WriteFileAtomic(path, big);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    }
    EXPECT_EQ(ReadFile(path), "old");
    // Each save clears what the one before it left: one temporary at the most.
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(names().size(), 2u);

    // Beside them: a save still running (it holds its file), and files that only look alike.
    const std::string live = dir.file("logstudio.ini.tmp-Live01");
    ASSERT_TRUE(WriteFile(live, "partial"));
    const int liveFd = open(live.c_str(), O_RDONLY);
    ASSERT_GE(liveFd, 0);
    ASSERT_EQ(flock(liveFd, LOCK_EX), 0);
    for (const char* other : {"logstudio.ini.tmp-abc", "logstudio.ini.bak", "other.ini.tmp-abcdef"})
        ASSERT_TRUE(WriteFile(dir.file(other), "keep"));

    ASSERT_TRUE(plat::WriteFileAtomic(path, "new"));
    close(liveFd);
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(names(), (std::vector<std::string>{"logstudio.ini", "logstudio.ini.bak", "logstudio.ini.tmp-Live01",
                                                 "logstudio.ini.tmp-abc", "other.ini.tmp-abcdef"}));
}

TEST(ProfileIni, ReadsLikeThePrivateProfileFunctions) {
    TempDir dir;
    std::string path = dir.file("config.ini");
    ASSERT_TRUE(WriteFile(path,
        "; comment\r\n[LANGUAGES]\r\nCount = 2 \r\n0=4|2|chs|zh_cn.xml|\xD6\xD0\xCE\xC4\r\n"
        "quoted=\"a b\"\r\n[Last]\r\nSel=1\r\n"));
    EXPECT_EQ(plat::ReadProfileString(path, L"languages", L"COUNT").value_or(L"-"), L"2");
    EXPECT_EQ(plat::ReadProfileString(path, L"LANGUAGES", L"0").value_or(L"-"), L"4|2|chs|zh_cn.xml|中文");
    EXPECT_EQ(plat::ReadProfileString(path, L"LANGUAGES", L"quoted").value_or(L"-"), L"a b");
    EXPECT_EQ(plat::ReadProfileString(path, L"LAST", L"Sel").value_or(L"-"), L"1");
    EXPECT_FALSE(plat::ReadProfileString(path, L"LAST", L"Missing"));
    EXPECT_FALSE(plat::ReadProfileString(dir.file("none.ini"), L"LAST", L"Sel"));
    EXPECT_EQ(plat::ReadProfileString(path, L"LANGUAGES", L"0", 6).value_or(L"-"), L"4|2|c");
}

TEST(ProfileIni, FileLoadedOnceAnswersLikeReadProfileString) {
    TempDir dir;
    const std::string path = dir.file("dev.ini");
    ASSERT_TRUE(WriteFile(path,
        "Loose=before any section\r\n"
        "[GEN]\r\n"
        "TrgMode = 3 \r\n"
        "\tTmPd\t=\t100\t\r\n"
        ";TrgCnt=9\r\n"
        "  ; Note=commented\r\n"
        "Dq=\"  a b  \"\r\n"
        "Sq='x'\r\n"
        "Lone=\"x\r\n"
        "Eq=a=b\r\n"
        "Empty=\r\n"
        "Dup=first\r\n"
        "dup=second\n"
        "[ trg0 ]\n"
        "IdS=0x100\n"
        "Name=\xD6\xD0\xCE\xC4\n"
        "[Gen]\r\n"
        "TmPd=999\r\n"
        "Late=from repeated section\r\n"));
    const std::string missing = dir.file("none.ini");
    struct Case {
        const std::string* file;
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* want;  // nullptr: not found
    };
    const Case cases[] = {
        {&path, L"gen", L"TRGMODE", L"3"},
        {&path, L"GEN", L"TmPd", L"100"},  // first match wins over the repeated section
        {&path, L"GEN", L"Late", L"from repeated section"},
        {&path, L"GEN", L"TrgCnt", nullptr},
        {&path, L"GEN", L"Note", nullptr},
        {&path, L"GEN", L"Dq", L"  a b  "},
        {&path, L"GEN", L"Sq", L"x"},
        {&path, L"GEN", L"Lone", L"\"x"},
        {&path, L"GEN", L"Eq", L"a=b"},
        {&path, L"GEN", L"Empty", L""},
        {&path, L"GEN", L"DUP", L"first"},
        {&path, L"TRG0", L"ids", L"0x100"},
        {&path, L"TRG0", L"Name", L"中文"},
        {&path, L"GEN", L"Loose", nullptr},
        {&path, L"TRG1", L"IdS", nullptr},
        {&path, L" GEN", L"TmPd", nullptr},  // the caller's names are taken as given
        {&missing, L"GEN", L"TrgMode", nullptr},
    };
    const plat::ProfileIniFile file(path);
    const plat::ProfileIniFile none(missing);
    EXPECT_TRUE(file.Exists());
    EXPECT_FALSE(none.Exists());
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::WideToUtf8(std::wstring(c.section) + L"/" + c.key));
        const auto direct = plat::ReadProfileString(*c.file, c.section, c.key);
        const auto loaded = (c.file == &path ? file : none).ReadString(c.section, c.key);
        EXPECT_EQ(loaded, direct);
        if (c.want) EXPECT_EQ(loaded.value_or(L"<missing>"), c.want);
        else EXPECT_FALSE(loaded.has_value());
    }
    EXPECT_EQ(file.ReadString(L"GEN", L"Eq", 3).value_or(L"-"), L"a=");
    // Later changes to the file are not seen: it was read once.
    ASSERT_TRUE(plat::WriteProfileString(path, L"GEN", L"TrgMode", L"1"));
    EXPECT_EQ(file.ReadString(L"GEN", L"TrgMode").value_or(L"-"), L"3");
    EXPECT_EQ(plat::ProfileIniFile(path).ReadString(L"GEN", L"TrgMode").value_or(L"-"), L"1");
}

TEST(ProfileIni, WritesInPlaceKeepingTheRest) {
    TempDir dir;
    std::string path = dir.file("config.ini");
    ASSERT_TRUE(WriteFile(path, "; keep me\r\n[LANGUAGES]\r\nCount=1\r\n\r\n[LAST]\r\nSel=0\r\n"));
    ASSERT_TRUE(plat::WriteProfileString(path, L"last", L"SEL", L"3"));
    ASSERT_TRUE(plat::WriteProfileString(path, L"LANGUAGES", L"0", L"中"));
    ASSERT_TRUE(plat::WriteProfileString(path, L"NEW", L"k", L"v"));
    EXPECT_EQ(ReadFile(path),
              "; keep me\r\n[LANGUAGES]\r\nCount=1\r\n0=\xD6\xD0\r\n\r\n[LAST]\r\nSEL=3\r\n[NEW]\r\nk=v\r\n");
    // A file that does not exist yet is created.
    ASSERT_TRUE(plat::WriteProfileString(dir.file("fresh.ini"), L"LAST", L"Sel", L"1"));
    EXPECT_EQ(ReadFile(dir.file("fresh.ini")), "[LAST]\r\nSel=1\r\n");
}

// A file an editor saved with UTF-8's byte-order mark: the mark is no text,
// the first section is read (the USB ids of logstudio.ini stand there), the
// values read as UTF-8, and a write keeps the mark and the form of every line.
TEST(ProfileIni, AByteOrderMarkIsTheMarkAndKeptOnWrite) {
    TempDir dir;
    const std::string path = dir.file("logstudio.ini");
    ASSERT_TRUE(WriteFile(path, "\xEF\xBB\xBF[Usb]\r\nFdIds=04cc:1240\r\n[Main]\r\n"
                                "DstFolder=/home/\xE6\xB5\x8B\xE8\xAF\x95\r\n"));
    EXPECT_EQ(plat::ReadProfileString(path, L"Usb", L"FdIds").value_or(L"-"), L"04cc:1240");
    EXPECT_EQ(plat::ReadProfileString(path, L"Main", L"DstFolder").value_or(L"-"), L"/home/\u6d4b\u8bd5");
    ASSERT_TRUE(plat::WriteProfileString(path, L"Usb", L"MiniIds", L"04cc:1241"));
    ASSERT_TRUE(plat::WriteProfileString(path, L"Main", L"Note", L"\u4e2d"));
    EXPECT_EQ(testkit::ReadFile(path),
              "\xEF\xBB\xBF[Usb]\r\nFdIds=04cc:1240\r\nMiniIds=04cc:1241\r\n[Main]\r\n"
              "DstFolder=/home/\xE6\xB5\x8B\xE8\xAF\x95\r\nNote=\xE4\xB8\xAD\r\n");
    // A file in the legacy code page keeps it, bytes it does not decode among them.
    const std::string legacy = dir.file("legacy.ini");
    ASSERT_TRUE(WriteFile(legacy, "[LAST]\r\nName=\xD6\xD0\xFF\r\n"));
    ASSERT_TRUE(plat::WriteProfileString(legacy, L"LAST", L"Sel", L"\u4e2d"));
    EXPECT_EQ(testkit::ReadFile(legacy), "[LAST]\r\nName=\xD6\xD0\xFF\r\nSel=\xD6\xD0\r\n");
}

TEST(ProgramDir, OverrideAndLocate) {
    TempDir dir;
    plat::SetProgramDirForTesting(dir.path());
    EXPECT_EQ(plat::GetProgramDir(), dir.path() + "/");
    EXPECT_EQ(plat::GetDataDir(), dir.path() + "/");
    EXPECT_EQ(plat::LocateProgramFile("language/config.ini"), dir.path() + "/language/config.ini");
    plat::SetProgramDirForTesting("");
    EXPECT_NE(plat::GetProgramDir(), dir.path() + "/");
    EXPECT_EQ(plat::GetProgramDir().back(), '/');
}

TEST(ProgramDir, ReadOnlyProgramFolderFallsBackToXdgData) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    TempDir dir, data;
    std::filesystem::create_directories(dir.path() + "/language");
    WriteFile(dir.path() + "/language/config.ini", "[LAST]\r\nSel=0\r\n");
    chmod(dir.path().c_str(), 0555);
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    plat::SetProgramDirForTesting(dir.path());
    EXPECT_EQ(plat::GetDataDir(), data.path() + "/logstudio/");
    EXPECT_EQ(plat::LocateProgramFile("language/config.ini"), dir.path() + "/language/config.ini");
    WriteFile(data.path() + "/logstudio/x.ini", "");
    EXPECT_EQ(plat::LocateProgramFile("x.ini"), data.path() + "/logstudio/x.ini");
    plat::SetProgramDirForTesting("");
    chmod(dir.path().c_str(), 0755);
    unsetenv("XDG_DATA_HOME");
}

TEST(CrashHandler, WritesSignalAndBacktracePrivately) {
    TempDir dir;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        plat::InstallCrashHandler(dir.path(), "logstudio_V2.66.11_");
        raise(SIGSEGV);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::vector<std::string> files;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files.push_back(e.path().string());
    ASSERT_EQ(files.size(), 1u);
    const std::string name = std::filesystem::path(files[0]).filename().string();
    EXPECT_EQ(name.rfind("logstudio_V2.66.11_", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("logstudio_V2.66.11_20261212130505.dmp").size());
    struct stat st {};
    ASSERT_EQ(stat(files[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string content = ReadFile(files[0]);
    EXPECT_EQ(content.rfind("signal 11\n", 0), 0u);
    EXPECT_GT(content.size(), 12u);  // backtrace lines follow
    EXPECT_EQ(plat::CrashFileName("/c", "p_", 2026, 1, 2, 3, 4, 5), "/c/p_20260102030405.dmp");
}

TEST(Sync, ManualAndAutoResetEvents) {
    using namespace std::chrono_literals;
    plat::Event manual(true, false);
    EXPECT_FALSE(manual.Wait(1ms));
    std::thread setter([&] { manual.Set(); });
    EXPECT_TRUE(manual.Wait(testkit::kHangBound));
    setter.join();
    EXPECT_TRUE(manual.Wait(1ms));  // stays set for every waiter
    manual.Reset();
    EXPECT_FALSE(manual.IsSet());

    plat::Event autoReset(false, true);
    EXPECT_TRUE(autoReset.Wait(1ms));
    EXPECT_FALSE(autoReset.Wait(1ms));  // released one waiter and cleared itself

    // Two waiters on an auto-reset event: each Set releases exactly one (a Set on
    // an event that is already set is not counted twice).
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (autoReset.Wait(testkit::kHangBound)) ++released;
        });
    autoReset.Set();
    testkit::WaitUntil([&] { return released != 0; });
    EXPECT_EQ(released, 1);
    autoReset.Set();
    for (auto& w : waiters) w.join();
    EXPECT_EQ(released, 2);
    EXPECT_FALSE(autoReset.IsSet());
}

// An area mapped from the system keeps what it is told to keep through any
// growing and shrinking, whether it grows where it lies or moves; seeded.
TEST(RawArea, MappedAreaKeepsItsBytesThroughResizes) {
    std::mt19937 random(7);
    plat::RawArea<char> area;
    area.MapFromSystem();
    std::vector<char> model;
    for (int step = 0; step < 200; ++step) {
        const std::size_t count = 1 + random() % 700000;
        const std::size_t keep = random() % 3 == 0 ? random() % (model.size() + 1) : static_cast<std::size_t>(-1);
        area.Resize(count, keep);
        model.resize(std::min({keep, model.size(), count}));
        ASSERT_EQ(area.size(), count);
        ASSERT_TRUE(std::equal(model.begin(), model.end(), area.data())) << "step " << step;
        const std::size_t kept = model.size();
        model.resize(count);
        for (std::size_t i = kept; i < count; ++i) model[i] = area[i] = static_cast<char>(i * 31 + step);
    }
}

TEST(CappedLogFile, AnAppendedLogIsEmptiedOnlyPastTheLimitHoweverItGrew) {
    // The size is the file's as the system has it before each entry: grown
    // by another writer too, and emptied only once it is past the limit.
    testkit::TempDir dir;
    const std::string path = dir.file("module.log");
    constexpr long long kLimit = 1000;
    plat::CappedLogFile log(path, "a+", kLimit);
    ASSERT_TRUE(log.IsOpen());
    EXPECT_EQ(log.Append({"first\n"}), 0);
    std::filesystem::resize_file(path, kLimit);  // another writer filled it up to the limit
    EXPECT_EQ(log.Append({"x"}), 0);            // exactly at the limit: kept
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(kLimit + 1));
    EXPECT_EQ(log.Append({"after\n"}), 0);
    EXPECT_EQ(testkit::ReadFile(path), "after\n");
    EXPECT_EQ(log.Append({"next\n"}), 0);
    EXPECT_EQ(testkit::ReadFile(path), "after\nnext\n");
}
