/*
 * Tests the update check at two levels. The first part runs CUpdateChecker over a scripted
 * downloader that answers at once, which covers the text rules, polling, failure reasons,
 * installer names, digests and the start of an installer without a network or real waits. The
 * second part drives CCloudFetch against a local HTTPS server whose certificates are made for the
 * run. In both, a test first supplies the version text, runs the check to set the installer path,
 * and only then supplies and downloads the installer.
 */
#include "app/update/CloudFetch.h"
#include "foundation/IniText.h"
#include "foundation/Sha1.h"
#include "app/update/UpdateChecker.h"
#include "platform/CodePage.h"
#include "testkit/TestUtil.h"

#include "testkit/Wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <thread>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// SHA-1 of zero bytes. It is used to show that a missing installer is not mistaken for an empty
// one.
const std::string kEmptyDigest = "da39a3ee5e6b4b0d3255bfef95601890afd80709";

bool Exists(const std::string& path) {
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

mode_t ModeOf(const std::string& path) {
    // Gives 0 when the file cannot be examined, so a check for 0700 fails on a missing folder as
    // well.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Names of the entries in a folder.
std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    // With the error code a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    return names;
}

// A downloader that answers from the test's script: it reports a fixed state
// and, when that state is "finished", writes the prepared bytes at once.
class FakeFetch : public ICloudFetch {
public:
    // The values up to installerBytes are the script a test sets; the members after them record
    // what the checker did. An unset text or payload means that no file is written.
    int downloadResult = 1;
    int statusResult = 1;
    int state = kCloudDownloadFinished;
    std::optional<std::string> versionText;
    std::optional<std::string> installerBytes;

    std::vector<std::pair<int, std::string>> cfg;
    std::vector<std::pair<int, std::string>> downloads;  // kind, path
    std::vector<int> cancelled;
    int statusCalls = 0;
    int runningPolls = 0;

    int CloudSetCfg(int item, const char* text, int length) override {
        cfg.emplace_back(item, std::string(text, static_cast<size_t>(length)));
        return 1;
    }
    int CloudDownload(int kind, const std::string& path, int* handle) override {
        downloads.emplace_back(kind, path);
        // A refused start is recorded too but gives no handle. An accepted one gets 40 plus the
        // number of downloads so far, so the first is 41, the value the cancel tests expect.
        if (downloadResult != 1) return downloadResult;
        *handle = static_cast<int>(downloads.size()) + 40;
        const auto& bytes = kind == kCloudKindVersionText ? versionText : installerBytes;
        // The file is written inside the start call, so it is already there at the first poll that
        // reports "finished".
        if (state == kCloudDownloadFinished && bytes) testkit::WriteFile(path, *bytes);
        return 1;
    }
    int CloudGetDownloadStatus(int handle, CloudDownloadProgress* progress) override {
        ++statusCalls;
        // Handle 0 is what a checker holds before it has started an installer download; failing
        // here lets its destructor find nothing to cancel.
        if (handle == 0 || statusResult != 1) return 0;
        if (state == kCloudDownloadRunning || state == kCloudDownloadProgress) ++runningPolls;
        progress->state = state;
        progress->received = 10;
        progress->total = 100;
        return 1;
    }
    int CloudCancelDownload(int handle) override {
        cancelled.push_back(handle);
        return 1;
    }
};

// A checker over a fake downloader whose polls do not really wait.
struct FakeRig {
    // Declared before the checker and therefore destroyed after it: the checker's destructor still
    // asks the downloader for a status.
    FakeFetch fetch;
    std::vector<int> sleeps;
    int closeCalls = 0;
    std::unique_ptr<CUpdateChecker> checker;

    explicit FakeRig(const std::string& host = "updates.example.org") {
        checker = std::make_unique<CUpdateChecker>(fetch, host);
        // Both functions capture the rig's address, so a rig has to stay where it was built.
        checker->SetSleepFunction([this](int ms) { sleeps.push_back(ms); });
        checker->SetCloseMainWindow([this] { ++closeCalls; });
    }
};

std::string VersionText(const std::string& appName, const std::string& version, const std::string& sha1) {
    // The line ends must be CR LF. The parser cuts lines at CR, and a text with LF alone is one
    // long line without a section head.
    return "[Version]\r\nappName=" + appName + "\r\nlatestVersion=" + version + "\r\nSHA1=" + sha1 + "\r\n";
}

}  // namespace

// ---------------------------------------------------------------------------
// Text rules

TEST(SplitStringTest, CutsAtEverySeparatorAndSkipsLeadingLineFeeds) {
    // The '\r' case is how a CR LF text falls into lines: "a\r\n b\r\n" is cut into "a", "\n b"
    // and "\n", and the skipped line feeds leave "a", " b" and "". A line feed inside a piece
    // stays, as in "b\nc".
    struct Case {
        std::string text;
        char sep;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a,b,c", ',', {"a", "b", "c"}},
        {"", ',', {""}},
        {",", ',', {"", ""}},
        {"a,,b,", ',', {"a", "", "b", ""}},
        {"\n\na,\nb\nc", ',', {"a", "b\nc"}},
        {"\n", ',', {""}},
        {"a\r\n b\r\n", '\r', {"a", " b", ""}},
        {"k=v=w", '=', {"k", "v", "w"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitString(c.text, c.sep), c.pieces) << c.text;
}

TEST(IsNewerVersionTest, ComparesThreeDottedComponentsWithOwnVersion) {
    struct Case {
        const char* version;
        bool newer;
    } cases[] = {
        {"V2.66.12", true},   {"2.66.11", false},   {"v2.66.11", false},  {"V2.66.11", false},
        {"2.67", true},       {"3", true},          {"2.65.111", false},  {"2.66.11.9", false},
        {"2.66.12.0", true},  {" V2.67.00", false}, {"vV2.66.12vV", true}, {"", false},
        {"...", false},       {"2..67", false},     {"2.66.11 ", false},  {"2.66.12abc", true},
        {"-3", false},        {"99999999999", true}, {"v", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsNewerVersion(c.version), c.newer) << c.version;
}

TEST(IniTextTest, SectionsKeysAndValues) {
    CIniText ini;
    // "stray" stands before any head and belongs to no section. The last section uses CR alone and
    // repeats its key, to show both the line rule and that the second value replaces the first.
    ini.Parse("stray=1\r\n[A]\r\n  key  = value \r\nnoequals\r\n   \r\n\r\n[]\r\nx=1\r\n[B]\rk=1\rk=2");
    EXPECT_FALSE(ini.HasKey("", "stray"));
    EXPECT_EQ(ini.Get("A", "key", "d"), " value ");  // key trimmed, value kept as written
    EXPECT_TRUE(ini.HasKey("A", "noequals"));
    EXPECT_EQ(ini.Get("A", "noequals", "d"), "");
    EXPECT_TRUE(ini.HasKey("A", "   "));  // a line of blanks is not trimmed away
    EXPECT_EQ(ini.Get("", "x", "d"), "1");  // an empty section name is a section
    EXPECT_EQ(ini.Get("B", "k", "d"), "2");  // a CR alone ends a line; later keys win
    EXPECT_EQ(ini.Get("b", "k", "d"), "d");  // names are case-sensitive
    EXPECT_EQ(ini.Get("B", "missing", "d"), "d");
    EXPECT_FALSE(ini.HasKey("C", "k"));

    ini.Parse("[C]\r\nk=3\r\n");
    EXPECT_FALSE(ini.HasKey("A", "key"));  // a new text replaces the old content
    EXPECT_EQ(ini.Get("C", "k", ""), "3");
}

// A head line with blanks around it opens its section also inside another:
// read as a key line there it would give the keys of one section to the one
// before (the configuration files read their heads the same way).
TEST(IniTextTest, HeadLineWithBlanksOpensItsSection) {
    CIniText ini;
    ini.Parse("  [Version]  \r\nlatestVersion=3\r\n [Other] \r\nSHA1=x\r\n[Last]\r\n");
    EXPECT_EQ(ini.Get("Version", "latestVersion", ""), "3");
    EXPECT_FALSE(ini.HasKey("Version", "[Other]"));
    EXPECT_FALSE(ini.HasKey("Version", "SHA1"));
    EXPECT_EQ(ini.Get("Other", "SHA1", ""), "x");
}

// The version texts a server may send, through the whole check.
TEST(UpdateCheckerTest, VersionTextCases) {
    // With LF alone the head is not recognised, so nothing parses although V2.67 would be newer.
    // The second [Version] head starts the section afresh: appName is gone and 2.60, which is
    // 26000, is not newer. The value of "abc=def" ends at the second '='. A blank after '=' stays
    // in the value and spoils the first component.
    struct Case {
        const char* name;
        std::string text;
        int result;
        bool parsed;
        UpdateVersionInfo info;
    } cases[] = {
        {"newer", "[Version]\r\nappName=Setup.exe\r\nlatestVersion=V2.66.12\r\nSHA1=abcd\r\n", 1, true,
         {"Setup.exe", "V2.66.12", "abcd"}},
        {"same", VersionText("Setup.exe", "2.66.11", "ab"), 0, true, {"Setup.exe", "2.66.11", "ab"}},
        {"same with v", VersionText("Setup.exe", "v2.66.11", "ab"), 0, true, {"Setup.exe", "v2.66.11", "ab"}},
        {"blank after =", "[Version]\r\nlatestVersion= V2.67.00\r\n", 0, true, {"", " V2.67.00", ""}},
        {"LF line ends", "[Version]\nappName=Setup.exe\nlatestVersion=V2.67\n", 0, false, {}},
        // The mark an editor puts before the text is the mark: the head behind it is read.
        {"BOM", "\xEF\xBB\xBF[Version]\r\nlatestVersion=V2.67\r\n", 1, true, {"", "V2.67", ""}},
        {"head with blanks", "  [Version]  \r\nlatestVersion=3\r\n", 1, true, {"", "3", ""}},
        {"SHA1 with two =", "[Version]\r\nlatestVersion=3\r\nSHA1=abc=def\r\n", 1, true, {"", "3", "abc"}},
        {"two sections", "[Version]\r\nappName=a.run\r\nlatestVersion=9\r\n[Version]\r\nlatestVersion=2.60\r\n", 0,
         true, {"", "2.60", ""}},
        {"no latestVersion", "[Version]\r\nappName=x\r\nSHA1=ab\r\n", 0, false, {}},
        {"section case", "[version]\r\nlatestVersion=3\r\n", 0, false, {}},
        {"blanks around key", "[Version]\r\n\r\n  latestVersion  =2.67 ", 1, true, {"", "2.67 ", ""}},
        {"zero byte kept", "[Version]\r\nappName=a\0b\r\nlatestVersion=3\r\n"s, 1, true, {"a\0b"s, "3", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRig rig;
        rig.fetch.versionText = c.text;
        // Filled beforehand so that a failed check can be seen to leave the caller's structure
        // untouched.
        UpdateVersionInfo out{"keep", "keep", "keep"};
        EXPECT_EQ(rig.checker->CheckForUpdate(&out), c.result);
        const UpdateVersionInfo expected = c.parsed ? c.info : UpdateVersionInfo{"keep", "keep", "keep"};
        EXPECT_EQ(out.appName, expected.appName);
        EXPECT_EQ(out.latestVersion, expected.latestVersion);
        EXPECT_EQ(out.SHA1, expected.SHA1);
        // A text that parsed is an answer; one that did not is a failed check.
        EXPECT_EQ(rig.checker->GetLastFailure().empty(), c.parsed);
        // The version file is deleted once read, whether it parsed or not.
        ASSERT_EQ(rig.fetch.downloads.size(), 1u);
        EXPECT_FALSE(Exists(rig.fetch.downloads[0].second));
    }
}

// Without a server nobody is asked: no address is made up, nothing is
// downloaded, and the check says why it got no answer.
TEST(UpdateCheckerTest, WithoutAServerNothingIsAsked) {
    FakeRig rig("");
    EXPECT_FALSE(rig.checker->HasServer());
    // The missing host is tested before a version file path is made or the downloader is called,
    // and a null info is allowed.
    EXPECT_EQ(rig.checker->CheckForUpdate(nullptr), 0);
    EXPECT_EQ(rig.checker->GetLastFailure(), "no update server is set");
    EXPECT_TRUE(rig.fetch.cfg.empty());
    EXPECT_TRUE(rig.fetch.downloads.empty());
}

TEST(UpdateCheckerTest, NewerVersionPutsInstallerInPrivateFolder) {
    FakeRig rig;
    const std::string folder = rig.checker->GetPrivateFolder();
    ASSERT_FALSE(folder.empty());
    // rfind with position 0 can match only at the start, so this asks whether the folder begins
    // with the temporary folder's path.
    EXPECT_EQ(folder.rfind(GetTempFolder(), 0), 0u);
    EXPECT_EQ(ModeOf(folder), 0700u);
    // No version text has named the installer yet. The minus sign is allowed because the tick is
    // cast to int and may turn negative once the count passes INT_MAX.
    EXPECT_TRUE(std::regex_match(rig.checker->GetInstallerPath(), std::regex(folder + "logstudio_-?[0-9]+")));

    rig.fetch.versionText = VersionText("Setup.exe", "V2.66.12", "ab");
    EXPECT_EQ(rig.checker->CheckForUpdate(nullptr), 1);
    EXPECT_EQ(rig.checker->GetInstallerPath(), folder + "Setup.exe");

    // The addresses the downloader was given, in order.
    const std::vector<std::pair<int, std::string>> cfg = {
        {3, "https://updates.example.org/v1/package/LOGSTUDIO?version=0.01"},
        {4, "https://updates.example.org/v1/package/LOGSTUDIO?version=1.00"}};
    // The constructor sets both addresses once, the version text first; the check itself adds
    // none.
    EXPECT_EQ(rig.fetch.cfg, cfg);
    ASSERT_EQ(rig.fetch.downloads.size(), 1u);
    EXPECT_EQ(rig.fetch.downloads[0].first, kCloudKindVersionText);
    EXPECT_TRUE(std::regex_match(rig.fetch.downloads[0].second, std::regex(folder + "logstudioVer_-?[0-9]+\\.txt")));

    EXPECT_EQ(rig.checker->DownloadInstaller(), 1);
    EXPECT_EQ(rig.fetch.downloads.back(), std::make_pair(kCloudKindInstaller, folder + "Setup.exe"));

    // Only the checker is destroyed, so its destructor's clean-up can be examined while the rig
    // lives on.
    rig.checker.reset();
    EXPECT_FALSE(Exists(folder));  // removed with its content
}

TEST(UpdateCheckerTest, TempFolderFollowsTmpdir) {
    testkit::TempDir dir;
    const char* old = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the text that getenv returned; afterwards old serves
    // only to tell "set" from "unset".
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    EXPECT_EQ(GetTempFolder(), dir.path() + "/");
    {
        FakeFetch fetch;
        // No host is given: the private folder is made before the constructor looks at the host,
        // so one entry appears all the same.
        CUpdateChecker checker(fetch);
        EXPECT_EQ(checker.GetPrivateFolder().rfind(dir.path() + "/logstudio-update.", 0), 0u);
        EXPECT_EQ(ListFolder(dir.path()).size(), 1u);
    }
    // The inner block has ended, and the checker has taken its folder with it.
    EXPECT_TRUE(ListFolder(dir.path()).empty());
    ::setenv("TMPDIR", "relative/dir", 1);
    EXPECT_EQ(GetTempFolder(), "/tmp/");
    if (old) ::setenv("TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TMPDIR");
}

TEST(UpdateCheckerTest, FailedParseKeepsPreviousInformation) {
    FakeRig rig;
    rig.fetch.versionText = VersionText("first.run", "V2.70", "ab");
    ASSERT_EQ(rig.checker->CheckForUpdate(nullptr), 1);
    const std::string path = rig.checker->GetInstallerPath();

    // LF line ends make this text unparsable, so the 9 in it must replace nothing, although it
    // would count as newer.
    rig.fetch.versionText = "[Version]\nlatestVersion=9\n";
    EXPECT_EQ(rig.checker->CheckForUpdate(nullptr), 0);
    EXPECT_EQ(rig.checker->GetVersionInfo().appName, "first.run");
    EXPECT_EQ(rig.checker->GetVersionInfo().latestVersion, "V2.70");
    EXPECT_EQ(rig.checker->GetInstallerPath(), path);
}

TEST(UpdateCheckerTest, OversizedVersionTextIsRefused) {
    testkit::TempDir dir;
    UpdateVersionInfo info;
    const std::string head = "[Version]\r\nlatestVersion=3\r\n";
    // The head has 28 bytes and 65508 blanks follow, which makes exactly 65536. A file at the
    // limit still passes because only a larger size is refused.
    ASSERT_TRUE(testkit::WriteFile(dir.file("ok.txt"), head + std::string(kMaxVersionTextBytes - head.size(), ' ')));
    EXPECT_TRUE(ParseVersionFile(dir.file("ok.txt"), info));
    // Here the blanks alone fill the limit, so the file is over it by the 28 bytes of the head.
    ASSERT_TRUE(testkit::WriteFile(dir.file("big.txt"), head + std::string(kMaxVersionTextBytes, ' ')));
    EXPECT_FALSE(ParseVersionFile(dir.file("big.txt"), info));
    EXPECT_FALSE(ParseVersionFile(dir.file("missing.txt"), info));
}

// The server's appName is only ever a file name inside the private folder.
TEST(UpdateCheckerTest, InstallerNameIsBaseNameOnly) {
    // "dir/" has no last element, and ".", ".." and "a/.." end in a name that is no file, so all
    // of them take the fallback. In the case with a zero byte the name is cut there before the
    // base name is taken; otherwise the result would be "x" instead of "a".
    struct Case {
        std::string appName;
        std::string name;  // empty: the "logstudio_<tick>" fallback
    } cases[] = {
        {"Setup.exe", "Setup.exe"},
        {"../../evil.sh", "evil.sh"},
        {"..\\..\\evil.exe", "evil.exe"},
        {"/etc/cron.d/job", "job"},
        {"dir/", ""},
        {"..", ""},
        {".", ""},
        {"a/..", ""},
        {"", ""},
        {"a\0/../../x"s, "a"},
        {"\xB0\xB2\xD7\xB0.exe", "\xE5\xAE\x89\xE8\xA3\x85.exe"},  // legacy text becomes a UTF-8 file name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.appName);
        FakeRig rig;
        rig.fetch.versionText = VersionText(c.appName, "3", "ab");
        // Version 3 counts as 30000 and is therefore newer; the check must succeed before the
        // installer path follows appName.
        ASSERT_EQ(rig.checker->CheckForUpdate(nullptr), 1);
        const std::string folder = rig.checker->GetPrivateFolder();
        if (c.name.empty())
            EXPECT_TRUE(std::regex_match(rig.checker->GetInstallerPath(), std::regex(folder + "logstudio_-?[0-9]+")));
        else
            EXPECT_EQ(rig.checker->GetInstallerPath(), folder + c.name);
    }

    // A double-byte legacy character whose second byte is '\' is not a separator.
    FakeRig rig;
    // 0x5C is the backslash in ASCII. A search byte by byte would cut the name to "setup";
    // converting to wide text first makes the two bytes one character, and the whole name
    // survives.
    const std::string name = "\x81\x5C" "setup";
    rig.fetch.versionText = VersionText(name, "3", "ab");
    ASSERT_EQ(rig.checker->CheckForUpdate(nullptr), 1);
    EXPECT_EQ(rig.checker->GetInstallerPath(), rig.checker->GetPrivateFolder() + plat::WideToUtf8(plat::LegacyToWide(name)));
}

// ---------------------------------------------------------------------------
// Polling the version-text download

TEST(UpdateCheckerTest, RunningDownloadTimesOutAfter601Polls) {
    // Both running states must count towards the limit; otherwise a server that keeps sending
    // progress could hold the check for ever.
    for (int state : {kCloudDownloadRunning, kCloudDownloadProgress}) {
        SCOPED_TRACE(state);
        FakeRig rig;
        rig.fetch.state = state;
        EXPECT_EQ(rig.checker->CheckForUpdate(nullptr), 0);
        // The counter rises after each running answer and the check gives up when it reaches 601,
        // so the last answer is counted too and no further query follows.
        EXPECT_EQ(rig.fetch.runningPolls, 601);
        EXPECT_EQ(rig.checker->GetLastFailure(), "no answer within a minute");
        EXPECT_EQ(rig.fetch.statusCalls, 601);
        // One wait precedes each query: 601 times 100 ms is 60.1 seconds, all of it only recorded
        // here.
        EXPECT_EQ(rig.sleeps, std::vector<int>(601, 100));
        // The abandoned download is stopped, not left running.
        EXPECT_EQ(rig.fetch.cancelled, std::vector<int>{41});
    }
}

TEST(UpdateCheckerTest, FailedDownloadsGiveZero) {
    // statusCalls is 0 when the start is refused, because the loop is never entered, and 1
    // otherwise, because the first answer ends it. States 0 and 6 are neither finished nor running
    // and count as failures, so an unknown value cannot keep the check polling.
    struct Case {
        const char* name;
        int downloadResult, statusResult, state, statusCalls;
    } cases[] = {
        {"not started", 0, 1, kCloudDownloadFinished, 0},
        {"failed", 1, 1, kCloudDownloadFailed, 1},
        {"cancelled", 1, 1, kCloudDownloadCancelled, 1},
        {"status query fails", 1, 0, kCloudDownloadFinished, 1},
        {"unknown state 0", 1, 1, 0, 1},
        {"unknown state 6", 1, 1, 6, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRig rig;
        // A newer version is prepared in every case. Where the state is "finished" but the query
        // fails, the file even exists, and it must still not be used.
        rig.fetch.versionText = VersionText("a", "9", "ab");
        rig.fetch.downloadResult = c.downloadResult;
        rig.fetch.statusResult = c.statusResult;
        rig.fetch.state = c.state;
        UpdateVersionInfo out{"keep", "keep", "keep"};
        EXPECT_EQ(rig.checker->CheckForUpdate(&out), 0);
        EXPECT_EQ(rig.fetch.statusCalls, c.statusCalls);
        EXPECT_EQ(out.latestVersion, "keep");
        // Not the same as "not newer": the reason is kept for the log.
        EXPECT_FALSE(rig.checker->GetLastFailure().empty());
    }
}

TEST(UpdateCheckerTest, DestructorCancelsRunningInstallerDownload) {
    FakeFetch fetch;
    {
        // The inner block destroys the checker while the downloader lives on to show what was
        // cancelled.
        CUpdateChecker checker(fetch);
        // Set before the start, so that the download counts as running when the destructor asks
        // for its state.
        fetch.state = kCloudDownloadProgress;
        ASSERT_EQ(checker.DownloadInstaller(), 1);
        EXPECT_EQ(checker.GetDownloadHandle(), 41);
    }
    EXPECT_EQ(fetch.cancelled, std::vector<int>{41});

    // Without an installer download the handle is 0 and the query fails, so nothing may be
    // cancelled.
    FakeFetch idle;
    { CUpdateChecker checker(idle); }
    EXPECT_TRUE(idle.cancelled.empty());
}

// ---------------------------------------------------------------------------
// SHA-1 and the installer check

TEST(Sha1Test, MatchesSha1sum) {
    testkit::TempDir dir;
    // The fixed seed gives the same bytes on every run, so a failing size can be repeated.
    std::mt19937 rng(1121);
    // The sizes lie around SHA-1's 64-byte blocks. Padding adds at least one byte and an 8-byte
    // length, so 55 bytes just fill one block and 56 need a second; 119 and 120 are the same edge
    // one block later. The large sizes feed many blocks.
    for (size_t size : {0, 1, 55, 56, 63, 64, 65, 119, 120, 4099, 70001}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (auto& b : bytes) b = static_cast<char>(rng() & 0xFF);
        const std::string path = dir.file("data" + std::to_string(size));
        ASSERT_TRUE(testkit::WriteFile(path, bytes));
        auto r = testkit::RunCommand("sha1sum " + testkit::ShellQuote(path));
        ASSERT_EQ(r.exitCode, 0);
        // sha1sum prints the 40 hex digits first and the file name after them.
        const std::string expected = r.out.substr(0, 40);
        EXPECT_EQ(CSha1::FromFile(path), expected);
        EXPECT_EQ(CSha1::FromBuffer(bytes), expected);

        // Fed in uneven pieces, the digest is the same.
        CSha1 sha;
        // The pieces are 1, 4, 13, 40, 24, 73 bytes and so on, so they end at changing places
        // inside a block. The last one is cut to what is left.
        for (size_t pos = 0, step = 1; pos < bytes.size(); pos += step, step = step * 3 % 97 + 1)
            sha.Update(bytes.data() + pos, std::min(step, bytes.size() - pos));
        EXPECT_EQ(sha.FinalHex(), expected);
    }
    // A published test value, which holds without the external tool.
    EXPECT_EQ(CSha1::FromBuffer("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Sha1Test, UnreadableFileGivesEmptyText) {
    testkit::TempDir dir;
    EXPECT_EQ(CSha1::FromFile(dir.file("missing")), "");
    EXPECT_EQ(CSha1::FromFile(dir.path()), "");  // a folder opens but cannot be read
}

TEST(UpdateCheckerTest, VerifyInstallerComparesDigestText) {
    const std::string payload = "installer payload\n";
    const std::string digest = CSha1::FromBuffer(payload);
    std::string upper = digest;
    // toupper is undefined for negative values, hence the detour through unsigned char.
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Only the case of letters is forgiven. The parser keeps blanks in a value, so a digest with
    // one before or after it reaches the comparison as it is and fails, as does one that lacks its
    // first digit.
    struct Case {
        std::string sha1;
        BOOL verified;
    } cases[] = {
        {digest, TRUE},       {upper, TRUE},         {" " + digest, FALSE},
        {digest + " ", FALSE}, {"", FALSE},          {kEmptyDigest, FALSE},
        {digest.substr(1), FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sha1);
        FakeRig rig;
        rig.fetch.versionText = VersionText("setup.run", "3", c.sha1);
        rig.fetch.installerBytes = payload;
        ASSERT_EQ(rig.checker->CheckForUpdate(nullptr), 1);
        // This must follow the check, which sets the path the payload is written to. The download
        // succeeds whatever the digest says.
        ASSERT_EQ(rig.checker->DownloadInstaller(), 1);
        EXPECT_EQ(rig.checker->VerifyInstaller(), c.verified);
    }
}

TEST(UpdateCheckerTest, MissingInstallerNeverVerifies) {
    // Not even against the digest of empty input.
    FakeRig rig;
    // No installer bytes are set and no download is started, so nothing lies at the path. CSha1
    // then gives empty text rather than the digest of empty input, and the comparison is not
    // reached.
    rig.fetch.versionText = VersionText("setup.run", "3", kEmptyDigest);
    ASSERT_EQ(rig.checker->CheckForUpdate(nullptr), 1);
    ASSERT_FALSE(Exists(rig.checker->GetInstallerPath()));
    EXPECT_EQ(rig.checker->VerifyInstaller(), FALSE);
    EXPECT_EQ(rig.checker->RunInstaller(), FALSE);
    EXPECT_EQ(rig.closeCalls, 0);
}

TEST(UpdateCheckerTest, RunInstallerStartsOnlyAVerifiedInstaller) {
    testkit::TempDir dir;
    const std::string marker = dir.file("marker");
    // The script leaves its mark outside the private folder, so the mark proves that the installer
    // really ran.
    const std::string script = "#!/bin/sh\necho started > " + testkit::ShellQuote(marker) + "\n";
    std::string keptFolder;
    {
        // Wrong digest: nothing starts and the program stays open.
        FakeRig rig;
        rig.fetch.versionText = VersionText("install.sh", "3", CSha1::FromBuffer("other"));
        rig.fetch.installerBytes = script;
        ASSERT_EQ(rig.checker->CheckForUpdate(nullptr), 1);
        ASSERT_EQ(rig.checker->DownloadInstaller(), 1);
        EXPECT_EQ(rig.checker->RunInstaller(), FALSE);
        EXPECT_EQ(rig.closeCalls, 0);
        EXPECT_EQ(rig.checker->GetInstallerProcessId(), 0);
        // No execute bit may be set: RunInstaller changes the mode only after the digest matched.
        EXPECT_EQ(ModeOf(rig.checker->GetInstallerPath()) & 0111, 0u);
    }
    {
        // Verified but not a program the system can start: refused, program stays open.
        FakeRig rig;
        // The digest matches, so this one gets past the check and the mode change and fails in
        // posix_spawn, since the text has neither a "#!" line nor a program format.
        rig.fetch.versionText = VersionText("install.bin", "3", CSha1::FromBuffer("plain text\n"));
        rig.fetch.installerBytes = "plain text\n";
        ASSERT_EQ(rig.checker->CheckForUpdate(nullptr), 1);
        ASSERT_EQ(rig.checker->DownloadInstaller(), 1);
        EXPECT_EQ(rig.checker->RunInstaller(), FALSE);
        EXPECT_EQ(rig.closeCalls, 0);
    }
    {
        FakeRig rig;
        rig.fetch.versionText = VersionText("install.sh", "3", CSha1::FromBuffer(script));
        rig.fetch.installerBytes = script;
        ASSERT_EQ(rig.checker->CheckForUpdate(nullptr), 1);
        ASSERT_EQ(rig.checker->DownloadInstaller(), 1);
        EXPECT_EQ(rig.checker->RunInstaller(), TRUE);
        EXPECT_EQ(rig.closeCalls, 1);
        EXPECT_EQ(ModeOf(rig.checker->GetInstallerPath()), 0700u);
        pid_t pid = rig.checker->GetInstallerProcessId();
        ASSERT_GT(pid, 0);
        int status = 0;
        // The installer is a child of the test process. Waiting for it collects it and ensures
        // that the script has written its mark before the mark is read.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Kept for the checks below, because the checker is gone when the block ends.
        keptFolder = rig.checker->GetPrivateFolder();
    }
    EXPECT_EQ(testkit::ReadFile(marker), "started\n");
    // The started installer keeps its folder.
    EXPECT_TRUE(Exists(keptFolder + "install.sh"));
    std::error_code ec;
    // The destructor left this folder for the installer, so the test has to remove it.
    fs::remove_all(keptFolder, ec);
}

// ---------------------------------------------------------------------------
// Real downloads over HTTPS from a local server

namespace {

// testkit/https_server.py as a child process; it ends when we close its stdin.
class HttpsServer {
public:
    // Connects the child through two pipes, starts it and reads its port from the first line it
    // prints. When a pipe, the start or the child fails, port_ ends up 0, which callers take as
    // "no server".
    HttpsServer(const std::string& root, const std::string& cert, const std::string& key) {
        int in[2], out[2];
        // Close-on-exec keeps the parent's ends out of the child. If the child held a copy of the
        // writing end of its own input, closing ours would bring no end of file and it would not
        // stop.
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copies made by dup2 at 0 and 1 do not carry close-on-exec, so the child keeps
        // exactly these.
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string python = testkit::SystemPython();
        const std::string script = testkit::SourceDir() + "/testkit/https_server.py";
        std::vector<std::string> args = {python, script, "--root", root, "--cert", cert, "--key", key};
        std::vector<char*> argv;
        // argv points into the strings of args, so args must neither grow nor go away before the
        // start.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Reset on failure because the destructor waits for and kills whatever positive id it
        // finds here.
        if (::posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        // The child's ends are closed in this process next. With the writing end of the output
        // still open here, a child that died without printing would leave the read below waiting
        // for ever.
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        std::string line;
        char ch;
        while (line.size() < 16 && ::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
        ::close(out[0]);
        // An empty line, as after an early end of the child, gives 0.
        port_ = std::atoi(line.c_str());
    }
    ~HttpsServer() {
        // End of file on its input asks the server to stop. It gets 100 tries of 50 ms, about 5
        // seconds, before it is killed; the last waitpid then collects it.
        if (stdin_ >= 0) ::close(stdin_);
        if (pid_ <= 0) return;
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }

private:
    pid_t pid_ = 0;
    int stdin_ = -1;
    int port_ = 0;
};

// Waits (bounded against a hang only) until the download is no longer running; its last state.
int WaitForDownload(ICloudFetch& fetch, int handle) {
    CloudDownloadProgress p;
    bool asked = true;
    testkit::WaitUntil(
        [&] {
            // A failing query ends the wait as well, and the -1 returned for it is none of the
            // download states. If the time bound runs out first, the last running state is
            // returned, so a comparison with "finished" or "failed" does not hold.
            asked = fetch.CloudGetDownloadStatus(handle, &p) == 1;
            return !asked || (p.state != kCloudDownloadRunning && p.state != kCloudDownloadProgress);
        },
        testkit::kHangBound, std::chrono::milliseconds(25));
    return asked ? p.state : -1;
}

}  // namespace

// Shares one server and one set of certificates among its tests, because making keys and starting
// a process for each would be slow. The tests take turns with a single served file, so each has to
// serve its content before it downloads.
class HttpsDownloadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Loopback only: no proxy may take the requests elsewhere.
        for (const char* v : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(v);
        certs_ = new testkit::TempDir;
        const std::string d = testkit::ShellQuote(certs_->path());
        testkit::WriteFile(certs_->file("ca.cnf"),
                           "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = logstudio test CA\n"
                           "[v3_ca]\nbasicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign,cRLSign\n"
                           "subjectKeyIdentifier = hash\n");
        testkit::WriteFile(certs_->file("server.ext"),
                           "subjectAltName = IP:127.0.0.1,DNS:localhost\nbasicConstraints = CA:FALSE\n"
                           "keyUsage = digitalSignature\nextendedKeyUsage = serverAuth\n");
        // Without -nodes openssl would ask for a pass phrase for the key and the run would stop
        // there.
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        auto r = testkit::RunCommand(
            "cd " + d + " && " +
            "openssl req -x509 -config ca.cnf -extensions v3_ca" + ec + " -keyout ca.key -out ca.pem -days 2 2>&1 && " +
            "openssl req -x509 -config ca.cnf -extensions v3_ca -subj '/CN=other CA'" + ec +
            " -keyout other.key -out other.pem -days 2 2>&1 && " +
            "openssl req -new -config ca.cnf -subj /CN=localhost" + ec + " -keyout server.key -out server.csr 2>&1 && " +
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
            "-extfile server.ext -out server.pem 2>&1");
        ASSERT_EQ(r.exitCode, 0) << r.out;
        root_ = new testkit::TempDir;
        // The folders mirror the path in the checker's addresses. Its two addresses differ only in
        // the query, so both lead to the same file.
        fs::create_directories(root_->file("v1/package"));
        server_ = new HttpsServer(root_->path(), certs_->file("server.pem"), certs_->file("server.key"));
        ASSERT_GT(server_->port(), 0);
    }
    static void TearDownTestSuite() {
        // The server goes first, while the folders it reads from still exist.
        delete server_;
        delete root_;
        delete certs_;
        server_ = nullptr;
        root_ = certs_ = nullptr;
    }
    void SetUp() override {
        // Without a server each test is skipped here, before it could use the null pointers or a
        // port of 0.
        if (!server_ || server_->port() <= 0) GTEST_SKIP() << "no test server";
    }

    static void Serve(const std::string& bytes) { testkit::WriteFile(Served(), bytes); }
    static std::string Served() { return root_->file("v1/package/LOGSTUDIO"); }
    static std::string Host() { return "127.0.0.1:" + std::to_string(server_->port()); }
    static std::string Url(const std::string& path) { return "https://" + Host() + path; }
    static std::string TrustedCa() { return certs_->file("ca.pem"); }
    static std::string OtherCa() { return certs_->file("other.pem"); }

    static testkit::TempDir* certs_;
    static testkit::TempDir* root_;
    static HttpsServer* server_;
};

testkit::TempDir* HttpsDownloadTest::certs_ = nullptr;
testkit::TempDir* HttpsDownloadTest::root_ = nullptr;
HttpsServer* HttpsDownloadTest::server_ = nullptr;

TEST_F(HttpsDownloadTest, ChecksDownloadsAndVerifiesInstaller) {
    // 17 bytes of script and 100000 of a comment line: 100017 bytes that are still a valid shell
    // script.
    const std::string installer = std::string("#!/bin/sh\nexit 0\n") + std::string(100000, '#');
    CCloudFetch fetch(TrustedCa());
    // Declared after the downloader, so it is destroyed first and can still call it. Its
    // constructor overwrites nothing a test set, as the downloader is new.
    CUpdateChecker checker(fetch, Host());
    int closeCalls = 0;
    checker.SetCloseMainWindow([&] { ++closeCalls; });

    // The digest belongs to the installer that is served only after the check, just as a real
    // version text names a file not fetched yet.
    Serve(VersionText("setup.run", "V2.67.1", CSha1::FromBuffer(installer)));
    UpdateVersionInfo info;
    ASSERT_EQ(checker.CheckForUpdate(&info), 1);
    EXPECT_EQ(info.appName, "setup.run");
    EXPECT_EQ(info.latestVersion, "V2.67.1");
    EXPECT_TRUE(ListFolder(checker.GetPrivateFolder()).empty());  // the version text is deleted after reading

    // Replaces the version text at the same address, which is possible only because the check has
    // already finished reading it.
    Serve(installer);
    ASSERT_EQ(checker.DownloadInstaller(), 1);
    EXPECT_EQ(WaitForDownload(fetch, checker.GetDownloadHandle()), kCloudDownloadFinished);
    CloudDownloadProgress p;
    ASSERT_EQ(checker.GetInstallerDownloadStatus(&p), 1);
    EXPECT_EQ(p.state, kCloudDownloadFinished);
    EXPECT_EQ(checker.GetInstallerPath(), checker.GetPrivateFolder() + "setup.run");
    EXPECT_EQ(testkit::ReadFile(checker.GetInstallerPath()), installer);
    // Exactly one entry also shows that no temporary file of the download is left beside the
    // installer.
    EXPECT_EQ(ListFolder(checker.GetPrivateFolder()), std::vector<std::string>{"setup.run"});
    EXPECT_EQ(checker.VerifyInstaller(), TRUE);
    EXPECT_EQ(closeCalls, 0);
}

TEST_F(HttpsDownloadTest, WrongDigestIsRefused) {
    CCloudFetch fetch(TrustedCa());
    CUpdateChecker checker(fetch, Host());
    int closeCalls = 0;
    checker.SetCloseMainWindow([&] { ++closeCalls; });

    Serve(VersionText("setup.run", "V2.67.1", CSha1::FromBuffer("something else")));
    // The check does not look at the digest, so it reports the newer version; the mismatch shows
    // only at VerifyInstaller.
    ASSERT_EQ(checker.CheckForUpdate(nullptr), 1);
    Serve("#!/bin/sh\nexit 0\n");
    ASSERT_EQ(checker.DownloadInstaller(), 1);
    // The transfer itself succeeds. The downloader knows nothing of the expected digest.
    ASSERT_EQ(WaitForDownload(fetch, checker.GetDownloadHandle()), kCloudDownloadFinished);
    EXPECT_EQ(checker.VerifyInstaller(), FALSE);
    EXPECT_EQ(checker.RunInstaller(), FALSE);
    EXPECT_EQ(closeCalls, 0);
    EXPECT_EQ(checker.GetInstallerProcessId(), 0);
}

TEST_F(HttpsDownloadTest, ServerNameCannotLeaveThePrivateFolder) {
    CCloudFetch fetch(TrustedCa());
    CUpdateChecker checker(fetch, Host());
    const std::string folder = checker.GetPrivateFolder();
    Serve(VersionText("../../evil.sh", "3", "ab"));
    ASSERT_EQ(checker.CheckForUpdate(nullptr), 1);
    EXPECT_EQ(checker.GetInstallerPath(), folder + "evil.sh");
    Serve("payload");
    ASSERT_EQ(checker.DownloadInstaller(), 1);
    ASSERT_EQ(WaitForDownload(fetch, checker.GetDownloadHandle()), kCloudDownloadFinished);
    EXPECT_EQ(testkit::ReadFile(folder + "evil.sh"), "payload");
    // The '/' at the end is cut off because parent_path would otherwise return the folder itself.
    // The two checks below cover one and two levels up; the second is where "../../evil.sh" would
    // have landed.
    const fs::path parent = fs::path(folder.substr(0, folder.size() - 1)).parent_path();
    EXPECT_FALSE(Exists((parent / "evil.sh").string()));
    EXPECT_FALSE(Exists((parent.parent_path() / "evil.sh").string()));
}

// Downloads that must fail, and leave nothing at their target.
TEST_F(HttpsDownloadTest, FailedDownloadsLeaveNoFile) {
    // Shared by all cases: one left-over file would also make the following cases fail.
    testkit::TempDir dir;
    Serve("content");
    struct Case {
        const char* name;
        std::string ca;
        std::string url;
    } cases[] = {
        {"server signed by another authority", OtherCa(), Url("/v1/package/LOGSTUDIO")},
        {"system store does not know the test authority", "", Url("/v1/package/LOGSTUDIO")},
        {"not found", TrustedCa(), Url("/v1/package/MISSING")},
        {"plain http refused", TrustedCa(), "http://" + Host() + "/v1/package/LOGSTUDIO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCloudFetch fetch(c.ca);
        // Even the plain http address is stored. It is refused only when the download runs, as are
        // the other cases.
        ASSERT_EQ(fetch.CloudSetCfg(kCloudCfgVersionTextUrl, c.url.c_str(), static_cast<int>(c.url.size())), 1);
        int handle = 0;
        // The start succeeds because the transfer runs on its own thread; the failure appears
        // later as a state.
        ASSERT_EQ(fetch.CloudDownload(kCloudKindVersionText, dir.file("target"), &handle), 1);
        EXPECT_GT(handle, 0);
        EXPECT_EQ(WaitForDownload(fetch, handle), kCloudDownloadFailed);
        EXPECT_TRUE(ListFolder(dir.path()).empty());
        // The downloader says why, naming the address.
        const std::string why = fetch.CloudGetDownloadError(handle);
        EXPECT_NE(why.find(c.url), std::string::npos) << why;
        // Only this case got as far as an answer from the server, so only here must the reason
        // carry the HTTP status.
        if (c.url.find("MISSING") != std::string::npos) {
            EXPECT_NE(why.find("404"), std::string::npos) << why;
        }
    }

    // Through the checker: a server it cannot trust is a failed check, not "no new version".
    CCloudFetch untrusting(OtherCa());
    CUpdateChecker checker(untrusting, Host());
    Serve(VersionText("a", "9", "ab"));
    EXPECT_EQ(checker.CheckForUpdate(nullptr), 0);
    // The downloader's reason contains the address, and therefore the host, so this shows that the
    // checker passed it on instead of its own general text.
    EXPECT_NE(checker.GetLastFailure().find(Host()), std::string::npos) << checker.GetLastFailure();
}

TEST_F(HttpsDownloadTest, CancelStopsTransferAndRemovesPartialFile) {
    testkit::TempDir dir;
    CCloudFetch fetch(TrustedCa());
    const std::string url = Url("/slow");
    ASSERT_EQ(fetch.CloudSetCfg(kCloudCfgInstallerUrl, url.c_str(), static_cast<int>(url.size())), 1);
    int handle = 0;
    ASSERT_EQ(fetch.CloudDownload(kCloudKindInstaller, dir.file("big"), &handle), 1);

    CloudDownloadProgress p;
    bool asked = true;
    testkit::WaitUntil(
        [&] {
            // Waiting for the first bytes ensures that the cancel meets a transfer in progress,
            // not one that is still connecting.
            asked = fetch.CloudGetDownloadStatus(handle, &p) == 1;
            return !asked || (p.state == kCloudDownloadProgress && p.received > 0);
        },
        testkit::kHangBound, std::chrono::milliseconds(25));
    ASSERT_TRUE(asked);
    ASSERT_EQ(p.state, kCloudDownloadProgress);
    // The announced 104857600 bytes fit an int, so the cap on the figures does not come into play.
    EXPECT_EQ(p.total, 100 * 1024 * 1024);

    EXPECT_EQ(fetch.CloudCancelDownload(handle), 1);
    // The handle stays known after the cancel, and the cancel has waited for the thread, so state
    // and folder can be examined at once.
    ASSERT_EQ(fetch.CloudGetDownloadStatus(handle, &p), 1);
    EXPECT_EQ(p.state, kCloudDownloadCancelled);
    EXPECT_TRUE(ListFolder(dir.path()).empty());

    // Unknown handles and kinds.
    EXPECT_EQ(fetch.CloudGetDownloadStatus(handle + 100, &p), 0);
    EXPECT_EQ(fetch.CloudCancelDownload(0), 0);
    int other = 0;
    EXPECT_EQ(fetch.CloudDownload(7, dir.file("x"), &other), 0);
    // Only the installer's address was set on this downloader, and the two kinds do not stand in
    // for each other.
    EXPECT_EQ(fetch.CloudDownload(kCloudKindVersionText, dir.file("x"), &other), 0);  // no address configured

    // A downloader that dies with a transfer running stops and joins it.
    ASSERT_EQ(fetch.CloudDownload(kCloudKindInstaller, dir.file("big2"), &other), 1);
    // A new download gets a new handle although the old one was cancelled. At the end of the test
    // the downloader is destroyed before the folder, so its thread has ended before the folder is
    // removed.
    EXPECT_NE(other, handle);
}
