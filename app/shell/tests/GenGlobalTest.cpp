/*
 * Exercises the settings object, which reads logstudio.ini when it is built and writes it back
 * when it is destroyed, and the texts, language list, password store and message boxes around it.
 * Most tests put a file in a temporary program folder, build the object inside its own block, and
 * look at the file after the block has ended and the save has run. Many then build a second object
 * to prove that a restart reads back the same values. The program folder, the message box host and
 * the current language belong to the whole process, so the fixture resets them after each test.
 */
#include "app/shell/settings/GenGlobal.h"

#include "foundation/Base64.h"
#include "foundation/BuiltinStrings.h"
#include "foundation/LangResource.h"
#include "app/kit/MessageBoxHost.h"
#include "platform/secrets/SecretStore.h"
#include "app/config/IniDocument.h"
#include "platform/CodePage.h"
#include "platform/FileUtil.h"
#include "platform/TextForm.h"
#include "platform/ProfileIni.h"
#include "platform/ProgramDir.h"
#include "testkit/ForeignTexts.h"
#include "testkit/QtTestApp.h"
#include "testkit/TestUtil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Legacy-code-page bytes of a UTF-8 literal.
std::string Cp936(const std::string& utf8) { return plat::WideToLegacy(plat::Utf8ToWide(utf8)); }

// Sorted because a directory is listed in no fixed order. Comparing the full list also shows that
// a save left no temporary or backup file behind.
std::vector<std::string> FolderNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test an empty program folder of its own, so a test that writes no file starts as a
// first start does.
class GenGlobalTest : public ::testing::Test {
protected:
    void SetUp() override { plat::SetProgramDirForTesting(m_dir.path()); }
    // Undoes the process-wide settings a test may have changed; a message box host left in place
    // would point to an object on the finished test's stack.
    void TearDown() override {
        plat::SetProgramDirForTesting("");
        SetMessageBoxHost(nullptr);
        CLangResource::SetCurrent(nullptr);
    }

    std::string SettingsFile() const { return m_dir.file("logstudio.ini"); }
    // Turns the literal into legacy-code-page bytes. Tests that need exact bytes, a mark or bytes
    // that are no text write the file directly instead.
    void WriteSettings(const std::string& utf8) { ASSERT_TRUE(testkit::WriteFile(SettingsFile(), Cp936(utf8))); }
    // Decodes the file as the legacy code page without looking for a mark, so it suits files that
    // the program left in that page.
    IniDocument SavedSettings() const {
        IniDocument doc;
        doc.Parse(plat::LegacyToWide(testkit::ReadFile(SettingsFile())));
        return doc;
    }
    void WriteLanguageList(const std::string& utf8) {
        fs::create_directories(m_dir.file("language"));
        ASSERT_TRUE(testkit::WriteFile(m_dir.file("language/config.ini"), Cp936(utf8)));
    }

    testkit::TempDir m_dir;
};

// Settings ---------------------------------------------------------------------------

TEST_F(GenGlobalTest, FirstStartWithoutSettingsFile) {
    {
        CGenGlobal g;
        // The object registers itself while it lives; after the block Instance gives null and
        // GetGenGlobal throws.
        EXPECT_EQ(CGenGlobal::Instance(), &g);
        EXPECT_EQ(&GetGenGlobal(), &g);
        EXPECT_EQ(g.UpdateAutoCheck, 0);
        // Without a file the server and port start empty. A file that exists but lacks these keys
        // gives kCloudHost and 8143 instead, as the next test shows.
        EXPECT_EQ(g.GetServer(), L"");
        EXPECT_EQ(g.GetPort(), L"");
        EXPECT_EQ(g.HTTPServer, kCloudHost);
        EXPECT_EQ(g.AUTHServer, kCloudHost);
        EXPECT_EQ(g.HTTPPort, 443);
        EXPECT_EQ(g.AUTHPort, 8143);
        EXPECT_EQ(g.SearchType, 3);
        EXPECT_EQ(g.BindAdapter, 0);
        EXPECT_FALSE(fs::exists(SettingsFile()));  // written at exit only
    }
    EXPECT_EQ(CGenGlobal::Instance(), nullptr);
    EXPECT_THROW(GetGenGlobal(), std::logic_error);
    // The whole file is compared, which fixes the order as well: sections and the program's own
    // keys are sorted, and lines end in CRLF.
    EXPECT_EQ(testkit::ReadFile(SettingsFile()),
              "[Main]\r\n"
              "BindAdapter=0\r\nBindAdapterDesc=\r\nFirmware=\r\nPort=\r\nSearchType=3\r\n"
              "Server=\r\nUpdateAutoCheck=0\r\nUpdateServer=\r\nUsbDataFolder=\r\n"
              "[Nimbra]\r\n"
              "AUTHPort=8143\r\nAUTHServer=cloud.tervix.example\r\nDstFolder=\r\nHTTPPort=443\r\n"
              "HTTPServer=cloud.tervix.example\r\nPass=\r\nUser=\r\n");
}

TEST_F(GenGlobalTest, MissingKeysTakeTheirDefaultsAndEveryKeyIsSaved) {
    // Retired and [Old] are unknown to the program; they are here to show that a save carries them
    // along.
    WriteSettings("[Main]\r\nUpdateAutoCheck=0\r\nRetired=1\r\n[Old]\r\nx=1\r\n");
    {
        CGenGlobal g;
        EXPECT_EQ(g.GetServer(), kCloudHost);
        EXPECT_EQ(g.GetPort(), L"8143");
        EXPECT_EQ(g.UpdateAutoCheck, 0);
        EXPECT_EQ(g.HTTPPort, 443);
        EXPECT_EQ(g.SearchType, 3);
    }
    const IniDocument saved = SavedSettings();
    std::vector<std::wstring> keys;
    // The parsed sections come back sorted, so Retired stands between Port and SearchType in this
    // list; in the file itself foreign lines follow the program's own keys.
    for (const auto& [section, map] : saved.Sections())
        for (const auto& [key, value] : map) keys.push_back(section + L"/" + key);
    // Keys and sections the program does not own stay.
    const std::vector<std::wstring> expected = {
        L"Main/BindAdapter", L"Main/BindAdapterDesc", L"Main/Firmware", L"Main/Port", L"Main/Retired",
        L"Main/SearchType", L"Main/Server", L"Main/UpdateAutoCheck", L"Main/UpdateServer", L"Main/UsbDataFolder",
        L"Nimbra/AUTHPort",
        L"Nimbra/AUTHServer", L"Nimbra/DstFolder", L"Nimbra/HTTPPort", L"Nimbra/HTTPServer", L"Nimbra/Pass",
        L"Nimbra/User", L"Old/x",
    };
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(saved.GetValue(L"Main", L"Server", L"?"), kCloudHost);
    EXPECT_EQ(saved.GetValue(L"Main", L"Port", L"?"), L"8143");
}

TEST_F(GenGlobalTest, ValuesReadAndWrittenBack) {
    // One row says what the file holds, which field to read, the value expected in memory and the
    // value expected in the file after the save.
    struct Case {
        const char* file;
        std::function<std::wstring(const CGenGlobal&)> field;
        std::wstring expected;
        std::wstring section, key, saved;
    };
    // These two turn a member pointer into a reader that gives text, so number fields and text
    // fields can share one table.
    auto num = [](int CGenGlobal::*f) { return [f](const CGenGlobal& g) { return std::to_wstring(g.*f); }; };
    auto text = [](std::wstring CGenGlobal::*f) { return [f](const CGenGlobal& g) { return g.*f; }; };
    // BindAdapter ends up as 0 or 1: 5 becomes 1, while -1 and "yes" become 0. Numbers are read
    // from their leading digits, so 12ab gives 12. A key that is present but empty is not a
    // missing one: AUTHPort= gives 0, not the default 8143. The save writes the value as it was
    // understood, not as it was typed.
    const Case cases[] = {
        {"[Main]\r\nBindAdapter=5\r\n", num(&CGenGlobal::BindAdapter), L"1", L"Main", L"BindAdapter", L"1"},
        {"[Main]\r\nBindAdapter=-1\r\n", num(&CGenGlobal::BindAdapter), L"0", L"Main", L"BindAdapter", L"0"},
        {"[Main]\r\nBindAdapter=yes\r\n", num(&CGenGlobal::BindAdapter), L"0", L"Main", L"BindAdapter", L"0"},
        {"[Main]\r\nUpdateAutoCheck=\r\n", num(&CGenGlobal::UpdateAutoCheck), L"0", L"Main", L"UpdateAutoCheck", L"0"},
        {"[Main]\r\nSearchType=12ab\r\n", num(&CGenGlobal::SearchType), L"12", L"Main", L"SearchType", L"12"},
        {"[Nimbra]\r\nHTTPPort= 8443\r\n", num(&CGenGlobal::HTTPPort), L"8443", L"Nimbra", L"HTTPPort", L"8443"},
        {"[Nimbra]\r\nAUTHPort=\r\n", num(&CGenGlobal::AUTHPort), L"0", L"Nimbra", L"AUTHPort", L"0"},
        {"[Main]\r\nPort=\r\n", text(&CGenGlobal::Port), L"", L"Main", L"Port", L""},
        {"[Main]\r\nServer=\r\n", text(&CGenGlobal::Server), L"", L"Main", L"Server", L""},
        // The update server is a setting like the cloud hosts: none unless the user names one.
        {"[Main]\r\n", text(&CGenGlobal::UpdateServer), L"", L"Main", L"UpdateServer", L""},
        {"[Main]\r\nUpdateServer=updates.example.org:8443\r\n", text(&CGenGlobal::UpdateServer),
         L"updates.example.org:8443", L"Main", L"UpdateServer", L"updates.example.org:8443"},
        {"[Main]\r\nFirmware=/固件/fw 1.bin\r\n", text(&CGenGlobal::Firmware), L"/固件/fw 1.bin", L"Main", L"Firmware",
         L"/固件/fw 1.bin"},
        {"[Nimbra]\r\nUser=用户\r\nDstFolder=/下载\r\n", text(&CGenGlobal::User), L"用户", L"Nimbra", L"User", L"用户"},
        {"[Main]\r\nBindAdapterDesc=eth0 网卡\r\n", text(&CGenGlobal::BindAdapterDesc), L"eth0 网卡", L"Main",
         L"BindAdapterDesc", L"eth0 网卡"},
    };
    for (const Case& c : cases) {
        WriteSettings(c.file);
        {
            CGenGlobal g;
            EXPECT_EQ(c.field(g), c.expected) << c.file;
        }
        // The fallback text tells a key that is absent from one saved with an empty value, which
        // several rows expect.
        EXPECT_EQ(SavedSettings().GetValue(c.section, c.key, L"<missing>"), c.saved) << c.file;
    }
}

TEST_F(GenGlobalTest, WhatOthersKeepInTheFileSurvivesASave) {
    // The USB ids the README has users add, notes, odd lines, a section of
    // another case and bytes that are no text of the code page: all go back as
    // they were; only the program's own keys are rewritten.
    const std::string old =
        "; written by hand\r\n"
        "[Usb]\r\n"
        "LoggerIds=1234:5678, 04D8:0053\n"
        "\r\n"
        "; FdIds=\r\n"
        "[Main]\r\n"
        "SearchType=9\r\n"
        "Note=a=b\r\n"
        "Server=old.example\r\n"
        "\xFF\xFF raw\r\n"
        "[main]\r\n"
        "Server=other\r\n"
        "[Nimbra]\r\n"
        "User=me";
    // Written as raw bytes, because the \xFF\xFF line is not UTF-8 and could not pass through
    // WriteSettings.
    ASSERT_TRUE(testkit::WriteFile(SettingsFile(), old));
    {
        CGenGlobal g;
        EXPECT_EQ(g.SearchType, 9);
        EXPECT_EQ(g.GetServer(), L"old.example");
        // The one change made by the program, so any other difference in the file comes from
        // saving itself.
        g.Server = L"new.example";
    }
    // Within a section the program's keys come first, sorted, and foreign lines follow in their
    // old order. [main] is another section than [Main], so its Server stays "other". Bare line
    // feeds become CRLF and the unfinished last line gets an end. UpdateAutoCheck is 1 here
    // because the file existed without that key.
    EXPECT_EQ(testkit::ReadFile(SettingsFile()),
              "; written by hand\r\n"
              "[Main]\r\n"
              "BindAdapter=0\r\nBindAdapterDesc=\r\nFirmware=\r\nPort=8143\r\nSearchType=9\r\n"
              "Server=new.example\r\nUpdateAutoCheck=1\r\nUpdateServer=\r\nUsbDataFolder=\r\n"
              "Note=a=b\r\n"
              "\xFF\xFF raw\r\n"
              "[Nimbra]\r\n"
              "AUTHPort=8143\r\nAUTHServer=cloud.tervix.example\r\nDstFolder=\r\nHTTPPort=443\r\n"
              "HTTPServer=cloud.tervix.example\r\nPass=\r\nUser=me\r\n"
              "[Usb]\r\n"
              "LoggerIds=1234:5678, 04D8:0053\r\n"
              "\r\n"
              "; FdIds=\r\n"
              "[main]\r\n"
              "Server=other\r\n");
    EXPECT_EQ(plat::ReadProfileString(SettingsFile(), L"Usb", L"LoggerIds").value_or(L"-"), L"1234:5678, 04D8:0053");
    // A second run changes nothing more.
    const std::string once = testkit::ReadFile(SettingsFile());
    { CGenGlobal g; }
    // Saving a file the program has already arranged gives the same bytes, so repeated starts do
    // not make it drift.
    EXPECT_EQ(testkit::ReadFile(SettingsFile()), once);
}

TEST_F(GenGlobalTest, LineEndsOfEveryKindAreRead) {
    for (const char* end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(end)));
        const std::string e = end;
        // The last section is foreign to the program, so the test sees both the program's own keys
        // and carried lines pass through each kind of line end.
        WriteSettings("[Main]" + e + "SearchType=7" + e + "Firmware=/fw.bin" + e + "[Nimbra]" + e + "User=u" + e +
                      "[Usb]" + e + "MiniIds=1111:2222" + e);
        {
            CGenGlobal g;
            EXPECT_EQ(g.SearchType, 7);
            EXPECT_EQ(g.GetFirmware(), L"/fw.bin");
            EXPECT_EQ(g.User, L"u");
        }
        const std::string saved = testkit::ReadFile(SettingsFile());
        // Whatever end the file came with, it is saved with CRLF, for the program's own keys and
        // for foreign ones alike.
        EXPECT_NE(saved.find("\r\nSearchType=7\r\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("\r\n[Usb]\r\nMiniIds=1111:2222\r\n"), std::string::npos) << saved;
    }
}

// The settings file as the configuration files: a byte-order mark an editor
// put before the text is the mark (read as text it hid [Main]) and says the
// text is UTF-8; without one the file reads in the legacy code page unless
// its bytes are UTF-8 as a whole. A save keeps the mark, the reading and the
// bytes of every value, also those the reading does not decode.
TEST_F(GenGlobalTest, AByteOrderMarkAndBytesOfOtherCodePagesAreReadAsTheyStand) {
    struct Case {
        const char* name;
        std::string file;
        std::wstring folder;
    };
    // The three files spell the same folder, twice in UTF-8 and once in the legacy code page, so
    // the expected folder is equal while the reading differs.
    const Case cases[] = {
        {"a mark", "\xEF\xBB\xBF[Main]\r\nSearchType=7\r\nUsbDataFolder=/data/\xE6\xB5\x8B\xE8\xAF\x95\r\n"
                   "[Nimbra]\r\nUser=u\xFF\r\n",
         L"/data/\u6d4b\u8bd5"},
        {"UTF-8 without a mark", "[Main]\r\nSearchType=7\r\nUsbDataFolder=/data/\xE6\xB5\x8B\xE8\xAF\x95\r\n"
                                 "[Nimbra]\r\nUser=u\r\n",
         L"/data/\u6d4b\u8bd5"},
        {"the legacy code page", "[Main]\r\nSearchType=7\r\nUsbDataFolder=/data/\xB2\xE2\xCA\xD4\r\n"
                                 "[Nimbra]\r\nUser=u\xFF\r\n",
         L"/data/\u6d4b\u8bd5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testkit::WriteFile(SettingsFile(), c.file));
        {
            CGenGlobal g;
            EXPECT_EQ(g.SearchType, 7);
            EXPECT_EQ(g.UsbDataFolder, c.folder);
            // A byte that the reading cannot decode still takes one character, so u\xFF has length
            // 2 and a plain u has length 1; dropping it would lose the byte at the next save.
            EXPECT_EQ(g.User.size(), c.file.find("u\xFF") == std::string::npos ? 1u : 2u);
        }
        const std::string saved = testkit::ReadFile(SettingsFile());
        // A file read as UTF-8 is written with a mark, so that its reading stays settled.
        const bool utf8 = c.folder == L"/data/\u6d4b\u8bd5" && c.file.find("\xB2\xE2") == std::string::npos;
        // The folder is equal in all three rows, so what decides here is whether the file lacks
        // the legacy bytes. The UTF-8 file that came without a mark therefore gets one.
        const std::string mark = utf8 ? "\xEF\xBB\xBF" : "";
        // Searching backwards from position 0 can match just at the very start, so this checks
        // that the file begins with the mark, if any, followed by [Main].
        EXPECT_EQ(saved.rfind(mark + "[Main]\r\n", 0), 0u) << saved;
        EXPECT_NE(saved.find("\r\nSearchType=7\r\n"), std::string::npos) << saved;
        const size_t folder = c.file.find("UsbDataFolder=");
        // Cuts the folder's line out of the original file, the 2 covering its CRLF, and looks for
        // those exact bytes in the saved one.
        EXPECT_NE(saved.find(c.file.substr(folder, c.file.find("\r\n", folder) + 2 - folder)), std::string::npos) << saved;
        if (c.file.find("u\xFF") != std::string::npos) {
            EXPECT_NE(saved.find("\r\nUser=u\xFF\r\n"), std::string::npos) << saved;
        }
    }
}

TEST_F(GenGlobalTest, SettingsThatCannotBeReadAreKeptAsBak) {
    // Every second byte is zero, so the string is later built with an explicit length; sizeof
    // minus 1 leaves out the terminator of the literal.
    const char utf16[] = "\xFF\xFE[\0M\0a\0i\0n\0]\0\r\0\n\0S\0e\0a\0r\0c\0h\0T\0y\0p\0e\0=\0\x39\0";
    // The literal is split after \x7F because the E that follows is a hex digit and would be taken
    // into the escape.
    const char binary[] = "\x7F" "ELF\x02\x01\x01\0\0\0";
    const std::string cases[] = {std::string(utf16, sizeof(utf16) - 1), std::string(binary, sizeof(binary) - 1)};
    for (const std::string& old : cases) {
        // Removes the copy left by the previous round, so the check below proves that this round
        // made its own.
        fs::remove(m_dir.file("logstudio.ini.bak"));
        ASSERT_TRUE(testkit::WriteFile(SettingsFile(), old));
        {
            CGenGlobal g;
            EXPECT_FALSE(g.LoadSettings());
            // The UTF-16 text asks for another SearchType; the default 3 shows that nothing was
            // taken from a file that could not be read.
            EXPECT_EQ(g.SearchType, 3);
        }
        EXPECT_EQ(testkit::ReadFile(m_dir.file("logstudio.ini.bak")), old);
        EXPECT_EQ(SavedSettings().GetValue(L"Main", L"SearchType", L"?"), L"3");
        // The replaced file and its copy are all that remains in the folder; the original bytes
        // are in the copy, and the new file holds the defaults.
        EXPECT_EQ(FolderNames(m_dir.path()), (std::vector<std::string>{"logstudio.ini", "logstudio.ini.bak"}));
    }
}

TEST_F(GenGlobalTest, FieldsChangedDuringTheRunAreSavedAtExit) {
    {
        CGenGlobal g;
        g.UpdateAutoCheck = 1;
        g.UsbDataFolder = L"/媒体/数据";
        g.DstFolder = L"/tmp/dl";
        g.BindAdapter = 1;
    }
    // The block above has to end first, since the save happens in the destructor; this object then
    // reads the file as a restarted program would.
    CGenGlobal again;
    EXPECT_EQ(again.UpdateAutoCheck, 1);
    EXPECT_EQ(again.GetUsbDataFolder(), L"/媒体/数据");
    EXPECT_EQ(again.GetDstFolder(), L"/tmp/dl");
    EXPECT_EQ(again.BindAdapter, 1);
}

// What the program saves comes back after a restart as it was, in any
// language: 目录 alone (whose GBK bytes are UTF-8 too), and names the legacy
// code page lacks (the file then turns UTF-8 with a mark), beside what the
// file held before in its own page.
TEST_F(GenGlobalTest, TextsSavedComeBackAfterARestartAsTheyWere) {
    for (const std::wstring folder : {L"/目录", L"/状态", L"/Messdaten/Größe_Ø", L"Größe", L"/데이터"}) {
        SCOPED_TRACE(testkit::EscapedBytes(plat::WideToUtf8(folder)));
        // Written anew for each folder and always in the legacy page, so each round starts from a
        // file whose User must survive even when the save turns the whole file into UTF-8.
        ASSERT_TRUE(testkit::WriteFile(SettingsFile(), "[Main]\r\nSearchType=7\r\n[Nimbra]\r\nUser=\xD3\xC3\xBB\xA7\r\n"));
        {
            CGenGlobal g;
            g.UsbDataFolder = folder;
        }
        CGenGlobal again;
        // Compared as UTF-8 so that a failure prints text a reader can compare.
        EXPECT_EQ(plat::WideToUtf8(again.GetUsbDataFolder()), plat::WideToUtf8(folder));
        EXPECT_EQ(again.User, L"用户");
        EXPECT_EQ(again.SearchType, 7);
    }
}

// The folders and the file of the settings name what is on disk in any
// script: a file an earlier version wrote holds them in the legacy code page
// where their letters fit it, the program writes the others in UTF-8 with a
// mark; each is read as its file reads and goes to the file system as the
// UTF-8 bytes of the name, also after the next save.
TEST_F(GenGlobalTest, FoldersOfTheSettingsNameWhatIsOnDiskInAnyScript) {
    testkit::TempDir disk;
    for (const std::wstring& name : testkit::FolderNames()) {
        const std::string folder = disk.file(plat::WideToUtf8(name));
        SCOPED_TRACE(folder);
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(testkit::WriteFile(folder + "/fw.bin", "firmware"));
        const std::string text = "[Main]\r\nFirmware=" + folder + "/fw.bin\r\nUsbDataFolder=" + folder +
                                 "\r\n[Nimbra]\r\nDstFolder=" + folder + "\r\n";
        bool fits = true;
        // The flag reports whether every character has a place in the legacy page. It chooses the
        // form of the file: legacy bytes if all fit, otherwise UTF-8 behind a mark.
        plat::WideToLegacy(plat::Utf8ToWide(text), &fits);
        const std::string bytes = fits ? Cp936(text) : std::string(plat::kUtf8ByteOrderMark) + text;
        ASSERT_TRUE(testkit::WriteFile(SettingsFile(), bytes));
        // The first round reads the file written above; its object saves when the round ends, so
        // the second reads the program's own output.
        for (int start = 0; start < 2; ++start) {  // as found, then as the program saved it
            CGenGlobal g;
            EXPECT_EQ(plat::PathToNative(g.GetUsbDataFolder()), folder);
            EXPECT_EQ(plat::PathToNative(g.GetDstFolder()), folder);
            // Opens the file through the path as well, which proves that it names the real entry
            // on disk and is not merely an equal string.
            EXPECT_EQ(testkit::ReadFile(plat::PathToNative(g.GetFirmware())), "firmware");
        }
    }
}

// Folders and files named in another page (an archive made on Windows unpacks
// them so): the settings hold each as its readable text and, beside it, its
// bytes; each comes back by its bytes after a restart, also after the next
// save; a text the user wrote over it by hand is the path written.
TEST_F(GenGlobalTest, FoldersNamedInAnotherPageComeBackByTheirBytes) {
    // Reads the file in the form its own bytes announce, because the save may leave it either in
    // the legacy page or in UTF-8 with a mark.
    const auto saved = [this] {
        const std::string bytes = testkit::ReadFile(SettingsFile());
        IniDocument doc;
        doc.Parse(plat::ReadText(plat::WithoutUtf8Mark(bytes), plat::TextFormOf(bytes).reading));
        return doc;
    };
    for (const testkit::ForeignName& name : testkit::ForeignNames()) {
        SCOPED_TRACE(name.kind);
        // The foreign bytes are used both for the folder and inside the file name, so a path with
        // more than one such part is covered.
        const std::string folder = "/data/" + name.bytes, file = folder + "/" + name.bytes + ".bin";
        ASSERT_TRUE(testkit::WriteFile(SettingsFile(), "[Main]\r\nSearchType=7\r\n"));
        {
            CGenGlobal g;
            g.UsbDataFolder = plat::PathFromNative(folder);
            g.Firmware = plat::PathFromNative(file);
            // The closing slash is part of the value and has to come back with it, both in the
            // readable text and in the bytes.
            g.DstFolder = plat::PathFromNative(folder + "/");
        }
        EXPECT_EQ(plat::WideToUtf8(saved().GetValue(L"Main", L"UsbDataFolder", L"")), "/data/" + name.shown);
        EXPECT_EQ(plat::WideToUtf8(saved().GetValue(L"Nimbra", L"DstFolder", L"")), "/data/" + name.shown + "/");
        for (int start = 0; start < 2; ++start) {  // as saved, then as saved again
            CGenGlobal g;
            // Both sides are escaped so that a failure shows the bytes, which need not be
            // printable text.
            EXPECT_EQ(testkit::EscapedBytes(plat::PathToNative(g.GetUsbDataFolder())), testkit::EscapedBytes(folder));
            EXPECT_EQ(testkit::EscapedBytes(plat::PathToNative(g.GetFirmware())), testkit::EscapedBytes(file));
            EXPECT_EQ(testkit::EscapedBytes(plat::PathToNative(g.GetDstFolder())), testkit::EscapedBytes(folder + "/"));
            EXPECT_EQ(g.SearchType, 7);
        }
        // Takes the stored bytes over unchanged and puts them beside a different readable text, as
        // happens when a user edits just the path. The two no longer agree, and the text is the
        // one that counts.
        const std::wstring bytes = saved().GetValue(L"Main", L"UsbDataFolder_bytes", L"");
        ASSERT_TRUE(testkit::WriteFile(SettingsFile(), "[Main]\r\nUsbDataFolder=/data/edited\r\nUsbDataFolder_bytes=" +
                                                           plat::WideToUtf8(bytes) + "\r\n"));
        CGenGlobal edited;
        EXPECT_EQ(edited.GetUsbDataFolder(), L"/data/edited");
    }
}

// A value holding '=' is the user's whole value: a folder "/data/run=7" written into the file by
// hand or saved by the program comes back whole after a restart, and is saved so.
TEST_F(GenGlobalTest, AValueHoldingEqualsIsKeptAcrossARestart) {
    // A line is split at its first '=' and the rest is the value: /fw/v=2=b.bin stays whole, and
    // DstFolder==x gives "=x".
    ASSERT_TRUE(testkit::WriteFile(SettingsFile(), "[Main]\r\nUsbDataFolder=/data/run=7\r\nFirmware=/fw/v=2=b.bin\r\n"
                                                   "[Nimbra]\r\nUser=a=b\r\nDstFolder==x\r\n"));
    {
        CGenGlobal g;
        EXPECT_EQ(g.UsbDataFolder, L"/data/run=7");
        EXPECT_EQ(g.Firmware, L"/fw/v=2=b.bin");
        EXPECT_EQ(g.User, L"a=b");
        EXPECT_EQ(g.DstFolder, L"=x");
        // The other rows start in the file; this value starts in the program, so the way out is
        // tested as well as the way in.
        g.BindAdapterDesc = L"eth0 (speed=1000)";
    }
    CGenGlobal again;
    EXPECT_EQ(again.UsbDataFolder, L"/data/run=7");
    EXPECT_EQ(again.Firmware, L"/fw/v=2=b.bin");
    EXPECT_EQ(again.User, L"a=b");
    EXPECT_EQ(again.DstFolder, L"=x");
    EXPECT_EQ(again.BindAdapterDesc, L"eth0 (speed=1000)");
}

// Every text saved comes back after a restart as it was: a settings file once read as UTF-8 is
// written with a mark, so a later "/data/é" alone is not read as GBK's 茅; a file in the legacy
// page turns UTF-8 with a mark where the legacy bytes of a value would read as UTF-8 (锚 alone is
// the bytes of "ê", "A毛1" of "Aë1") or where the page lacks a character.
TEST_F(GenGlobalTest, TextsSavedComeBackWhateverTheFileWasReadAs) {
    struct Case {
        const char* what;
        std::string file;
        // The file is written once per row and not once per folder, so each save starts from the
        // form the previous one left.
        std::vector<std::wstring> folders;  // saved one after another, each read back
    };
    const Case cases[] = {
        {"a file read as UTF-8", "[Main]\r\nUsbDataFolder=/data/\xE7\x9B\xAE\xE5\xBD\x95\r\n",
         {L"/data/é", L"/data/ä"}},
        {"a file in the legacy page", "[Nimbra]\r\nUser=\xD3\xC3\xBB\xA7\r\n",
         {L"锚", L"A毛1", L"x茅y", L"乩", L"/data/é", L"目录"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(testkit::WriteFile(SettingsFile(), c.file));
        for (const std::wstring& folder : c.folders) {
            SCOPED_TRACE(std::string(c.what) + " " + plat::WideToUtf8(folder));
            {
                CGenGlobal g;
                // Each folder replaces the one before, so no earlier value in this key can help
                // settle how the file is read.
                g.UsbDataFolder = folder;
            }
            CGenGlobal again;
            EXPECT_EQ(plat::WideToUtf8(again.GetUsbDataFolder()), plat::WideToUtf8(folder));
        }
    }
}

// A key of the program's own that the user writes into the file while the
// program runs (UpdateServer=, as Help > Check for updates tells them to) is
// kept at exit; a key the program changed is written with the program's value;
// a key nobody changed comes back in the program's form. The password never
// stays in the file.
TEST_F(GenGlobalTest, AKeyTheUserWroteWhileTheProgramRanIsKept) {
    // Holds a key the program left alone, a key it changes itself, a value outside its range, a
    // password and a foreign section, so that one save has to decide each of these.
    const std::string byHand = "[Main]\r\nUpdateServer=updates.example:8443\r\nFirmware=/hand.bin\r\nBindAdapter=5\r\n"
                               "SearchType=2\r\n[Nimbra]\r\nPass=c2VjcmV0\r\n[Usb]\r\nMiniIds=1111:2222\r\n";
    // Run with and without a file at the start, because "changed by the user" is judged against
    // what the program found when it started.
    for (const bool fileAtStart : {true, false}) {
        SCOPED_TRACE(fileAtStart ? "a file at the start" : "the first start");
        fs::remove(SettingsFile());
        if (fileAtStart) WriteSettings("[Main]\r\nUpdateServer=\r\nFirmware=/old.bin\r\nBindAdapter=5\r\n");
        {
            CGenGlobal g;
            g.Firmware = L"/new.bin";
            // Comes after the program's own change and before the destructor, so the save meets a
            // file that differs from the one read.
            WriteSettings(byHand);  // the user, with the program running
        }
        const IniDocument saved = SavedSettings();
        EXPECT_EQ(saved.GetValue(L"Main", L"UpdateServer", L"-"), L"updates.example:8443");
        EXPECT_EQ(saved.GetValue(L"Main", L"SearchType", L"-"), L"2");
        // Both sides changed this key, and the program's value wins over the one written by hand.
        EXPECT_EQ(saved.GetValue(L"Main", L"Firmware", L"-"), L"/new.bin");
        // With a file at the start the key was 5 before and after, so nobody changed it and it is
        // saved in the program's form, 1. On a first start the 5 is new in the file, so it counts
        // as the user's and stays as written.
        EXPECT_EQ(saved.GetValue(L"Main", L"BindAdapter", L"-"), fileAtStart ? L"1" : L"5");
        // The password is the exception to keeping what the user wrote: its key stays in the file,
        // but empty.
        EXPECT_EQ(saved.GetValue(L"Nimbra", L"Pass", L"-"), L"");
        EXPECT_EQ(saved.GetValue(L"Usb", L"MiniIds", L"-"), L"1111:2222");
        CGenGlobal again;
        EXPECT_EQ(again.UpdateServer, L"updates.example:8443");
    }
}

// The cloud password ---------------------------------------------------------------

TEST_F(GenGlobalTest, StoredPasswordMovesIntoTheSecretStore) {
    CMemorySecretStore store;
    // The password holds an '=' to show that neither the stored text nor the line it stands on is
    // cut there.
    WriteSettings("[Nimbra]\r\nUser=me\r\nPass=" + plat::WideToUtf8(EncodeBase64Text(L"a=b")) + "\r\n");
    {
        CGenGlobal g(&store);
        EXPECT_EQ(g.Pass, L"a=b");
        // Checked while the object is alive, so the move into the store happens on loading and
        // does not wait for the save at exit.
        EXPECT_EQ(store.Entries(), (std::map<std::wstring, std::wstring>{{L"Nimbra/Pass", L"a=b"}}));
    }
    // The key remains with an empty value; the fallback would appear if the key itself had been
    // dropped.
    EXPECT_EQ(SavedSettings().GetValue(L"Nimbra", L"Pass", L"<missing>"), L"");
    EXPECT_EQ(SavedSettings().GetValue(L"Nimbra", L"User", L"<missing>"), L"me");
    {
        CGenGlobal g(&store);
        EXPECT_EQ(g.Pass, L"a=b");  // from the store now
        g.Pass = L"new=pw";
    }
    EXPECT_EQ(store.Entries().at(L"Nimbra/Pass"), L"new=pw");
    {
        CGenGlobal g(&store);
        // An emptied password removes the entry from the store instead of keeping an empty one
        // there.
        g.Pass.clear();
    }
    EXPECT_TRUE(store.Entries().empty());
    EXPECT_EQ(testkit::ReadFile(SettingsFile()).find("new"), std::string::npos);
}

TEST_F(GenGlobalTest, WithoutAStoreThePasswordLivesForTheRunOnly) {
    CMemorySecretStore unavailable(false);
    // Having no store and having one that reports itself unavailable must lead to the same result.
    ISecretStore* const stores[] = {nullptr, &unavailable};
    for (ISecretStore* store : stores) {
        WriteSettings("[Nimbra]\r\nPass=" + plat::WideToUtf8(EncodeBase64Text(L"ab")) + "\r\n");
        // Makes sure that the file really holds the password before the run. The stored form ends
        // in '-' where standard Base64 pads with '='.
        ASSERT_NE(testkit::ReadFile(SettingsFile()).find("Pass=YWI-"), std::string::npos);
        {
            CGenGlobal g(store);
            EXPECT_EQ(g.Pass, L"ab");
            // Typed during the run and never saved: the next object finds an empty password, and
            // neither the file nor the store has it.
            g.Pass = L"typed";
        }
        EXPECT_EQ(SavedSettings().GetValue(L"Nimbra", L"Pass", L"<missing>"), L"");
        EXPECT_EQ(FolderNames(m_dir.path()), std::vector<std::string>{"logstudio.ini"});
        CGenGlobal again(store);
        EXPECT_EQ(again.Pass, L"");
    }
    EXPECT_TRUE(unavailable.Entries().empty());
}

TEST_F(GenGlobalTest, MalformedStoredPasswordReadsEmpty) {
    WriteSettings("[Nimbra]\r\nPass=*not base64*\r\n");
    // Text that does not decode is treated as no password; it is neither used as it stands nor a
    // reason for the load to stop.
    CGenGlobal g;
    EXPECT_EQ(g.Pass, L"");
}

TEST_F(GenGlobalTest, SaveReportsARefusedSecret) {
    // Refuses writes while everything else works as in the memory store, so the save fails for the
    // secret alone.
    struct RefusingStore : CMemorySecretStore {
        bool Write(const std::wstring&, const std::wstring&) override { return false; }
    } store;
    CGenGlobal g(&store);
    g.Pass = L"pw";
    EXPECT_FALSE(g.SaveSettings());
    g.Pass.clear();
    // With an empty password there is nothing to write, so the same store no longer stands in the
    // way and the save succeeds.
    EXPECT_TRUE(g.SaveSettings());
}

// Without a session bus the desktop secret store reports itself unavailable
// (bounded by its timeout) instead of hanging or falling back to a file.
TEST_F(GenGlobalTest, KeychainWithoutSessionBusIsUnavailable) {
    testkit::EnsureQtApp();
    testkit::TempDir runtime;
    // An empty optional means that the variable was not set, which restoring has to tell apart
    // from one set to an empty text.
    auto saved = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto oldBus = saved("DBUS_SESSION_BUS_ADDRESS");
    const auto oldRuntime = saved("XDG_RUNTIME_DIR");
    const auto oldDisplay = saved("DISPLAY");
    // A bus can be found by its address, by a socket in the runtime folder or by starting one
    // through the X display. All three ways are closed, the runtime folder by pointing to an empty
    // one.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("DISPLAY");
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    {
        CKeychainSecretStore store(L"logstudio-test", 3000);
        EXPECT_FALSE(store.Available());
        std::wstring out;
        EXPECT_FALSE(store.Read(L"k", out));
        EXPECT_FALSE(store.Write(L"k", L"v"));
        EXPECT_FALSE(store.Remove(L"k"));

        WriteSettings("[Nimbra]\r\nPass=YWI-\r\n");
        {
            CGenGlobal g(&store);
            // With the store out of reach, the password in the file still serves for this run.
            EXPECT_EQ(g.Pass, L"ab");
            // An unavailable store is not a failed save: it succeeds and the file loses the
            // password. A store that is there but refuses the write is reported, as the test
            // before this one shows.
            EXPECT_TRUE(g.SaveSettings());
        }
        EXPECT_EQ(SavedSettings().GetValue(L"Nimbra", L"Pass", L"<missing>"), L"");
    }
    auto restore = [](const char* name, const std::optional<std::string>& v) {
        if (v) setenv(name, v->c_str(), 1);
        else unsetenv(name);
    };
    // The environment belongs to the whole process, so later tests would otherwise run without a
    // bus or a display.
    restore("DBUS_SESSION_BUS_ADDRESS", oldBus);
    restore("XDG_RUNTIME_DIR", oldRuntime);
    restore("DISPLAY", oldDisplay);
}

// A session bus that accepts the connection and never answers must not hang
// the program: the store gives up after its timeout. The bus connection is made
// once per process, so the check runs in a child process of this test program.
TEST(KeychainTest, SilentSessionBusGivesUpAfterTheTimeout) {
    // The same test body serves as parent and child: the variable marks the child, which does the
    // real check and returns before it would start another child.
    if (std::getenv("LS_SILENT_BUS_CHILD")) {
        testkit::EnsureQtApp();
        // The short limit keeps the test quick; a store that waited for the silent bus without a
        // limit would never return from the next call.
        CKeychainSecretStore store(L"logstudio-test", 300);
        EXPECT_FALSE(store.Available());
        std::wstring out;
        EXPECT_FALSE(store.Read(L"k", out));
        return;
    }
    testkit::TempDir dir;
    const std::string bus = dir.file("bus");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A socket path has a small fixed length, so a long temporary folder fails the test here
    // rather than overrunning the copy below, which includes the terminating zero.
    ASSERT_LT(bus.size(), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, bus.c_str(), bus.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(fd, 8), 0);  // connections complete in the backlog; nobody answers
    // Finds the running program itself, so the child is the same binary wherever it was built or
    // started from.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const testkit::CommandResult r = testkit::RunCommand(
        "LS_SILENT_BUS_CHILD=1 DBUS_SESSION_BUS_ADDRESS=" + testkit::ShellQuote("unix:path=" + bus) + " " +
        testkit::ShellQuote(self) + " --gtest_filter=KeychainTest.SilentSessionBusGivesUpAfterTheTimeout 2>&1");
    ::close(fd);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The exit code is not enough: a filter that matches no test also ends with 0. The summary
    // line proves that the one test ran and passed.
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out;
}

// Failed saves ------------------------------------------------------------------------

TEST_F(GenGlobalTest, SaveFailsWhenADirectoryTakesTheFilesPlace) {
    // A folder with something inside stands where the file should be, so no save can replace it,
    // and the check below sees that its contents were left alone.
    fs::create_directories(m_dir.file("logstudio.ini/inside"));
    CGenGlobal g;
    EXPECT_FALSE(g.SaveSettings());
    EXPECT_TRUE(fs::is_directory(SettingsFile()));
    EXPECT_TRUE(fs::exists(m_dir.file("logstudio.ini/inside")));
    EXPECT_EQ(FolderNames(m_dir.path()), std::vector<std::string>{"logstudio.ini"});
}

// A settings file the user made read-only is not replaced by a save, nor
// moved aside when it could not be read: the save fails for the file's own
// reason, and the file keeps its bytes and its mode.
TEST_F(GenGlobalTest, AReadOnlySettingsFileIsKept) {
    // One text the program can read and one it cannot. The second is the one that would otherwise
    // be moved aside as a copy. Its explicit length is needed because it begins with a zero byte.
    for (const std::string& bytes : {std::string("[Main]\r\nSearchType=9\r\n"), std::string("\0\1\2 not settings", 17)}) {
        SCOPED_TRACE(bytes.size());
        ASSERT_TRUE(testkit::WriteFile(SettingsFile(), bytes));
        ASSERT_EQ(::chmod(SettingsFile().c_str(), 0444), 0);
        {
            // The save is tried twice, once by the call and once more by the destructor; the
            // checks after the block cover both.
            CGenGlobal g;
            g.SearchType = 1;
            EXPECT_FALSE(g.SaveSettings());
            EXPECT_TRUE(g.LastSaveProblem().file);
            EXPECT_EQ(g.LastSaveProblem().error, EACCES);
        }
        EXPECT_EQ(testkit::ReadFile(SettingsFile()), bytes);
        struct stat st {};
        ASSERT_EQ(::stat(SettingsFile().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0444u);
        EXPECT_EQ(FolderNames(m_dir.path()), std::vector<std::string>{"logstudio.ini"});
        // Gives write permission back so that the next round can put its own file here.
        ASSERT_EQ(::chmod(SettingsFile().c_str(), 0644), 0);
    }
}

TEST_F(GenGlobalTest, FailedWriteLeavesTheOldFileWhole) {
    const std::string old = Cp936("[Main]\r\nSearchType=9\r\nFirmware=/旧/fw.bin\r\n");
    ASSERT_TRUE(testkit::WriteFile(SettingsFile(), old));
    CGenGlobal g;
    g.SearchType = 1;
    // A file-size limit below the new text makes the write itself fail part way,
    // whoever runs the test.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Passing the limit raises SIGXFSZ, which would end the process by default; when it is
    // ignored, the write returns an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = before;
    // Lowers the soft limit alone, since the hard one could not be raised again without
    // privileges. 16 bytes is less than the new text, so the write breaks off part way.
    tight.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    // The result is kept and checked later: the limit holds for any file this process writes, so
    // it is lifted before the test framework may have something to print.
    const bool saved = g.SaveSettings();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(testkit::ReadFile(SettingsFile()), old);
    EXPECT_EQ(FolderNames(m_dir.path()), std::vector<std::string>{"logstudio.ini"});
    // With the limit gone the same object can save, so a failed attempt leaves nothing behind that
    // blocks the next.
    EXPECT_TRUE(g.SaveSettings());
}

// Language list ---------------------------------------------------------------------

TEST_F(GenGlobalTest, LanguageListAndMenu) {
    testkit::EnsureQtApp();
    // An entry is primary language, sublanguage, locale, file and shown name, split at '|'. Sel is
    // an index into the list, not a language number.
    WriteLanguageList(
        "[LANGUAGES]\r\nCount=2\r\n0=4|2|chs|zh_cn.xml|中文\r\n1=9|1|english|en_us.xml|English\r\n[LAST]\r\nSel=1\r\n");
    CGenGlobal g;
    EXPECT_EQ(GetCurLangId(), 0);  // nothing read yet
    g.LoadLanguageList();
    ASSERT_EQ(g.GetLanguageList().size(), 2u);
    EXPECT_EQ(g.GetCurLangIndex(), 1);
    // The id is the primary language plus the sublanguage shifted by ten bits: 9 and 1 give
    // 0x0409, and 4 and 2 give 0x0804 for the first entry.
    EXPECT_EQ(GetCurLangId(), 0x0409);
    LangEntry e;
    ASSERT_TRUE(g.GetLanguageEntry(0, &e));
    EXPECT_EQ(e.GetLangId(), 0x0804);
    EXPECT_EQ(e.locale, L"chs");
    EXPECT_EQ(e.file, L"zh_cn.xml");
    EXPECT_EQ(e.displayName, L"中文");
    LangEntry untouched;
    // A marker to show that a refused index leaves the caller's entry as it was.
    untouched.locale = L"keep";
    EXPECT_FALSE(g.GetLanguageEntry(2, &untouched));
    EXPECT_FALSE(g.GetLanguageEntry(-1, &untouched));
    EXPECT_EQ(untouched.locale, L"keep");

    QMenuBar bar;
    // A QPointer turns null when its object is destroyed, so the test can see that building the
    // menu again removes the earlier popup instead of adding a second.
    QPointer<QMenu> first = g.BuildLanguageMenu(&bar);
    QPointer<QMenu> second = g.BuildLanguageMenu(&bar);
    EXPECT_TRUE(first.isNull());  // the previous popup is destroyed
    ASSERT_EQ(bar.actions().size(), 1);
    QMenu* menu = bar.actions()[0]->menu();
    ASSERT_EQ(menu, second.data());
    EXPECT_EQ(menu->title(), QStringLiteral("&Language"));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QString::fromStdWString(L"中文"));
    // The command is 40000 plus the index in the list, which lets a chosen command be turned back
    // into its entry.
    EXPECT_EQ(menu->actions()[0]->data().toInt(), 40000);
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("English"));
    EXPECT_EQ(menu->actions()[1]->data().toInt(), 40001);
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    EXPECT_FALSE(menu->actions()[0]->isChecked());
}

TEST_F(GenGlobalTest, SelOutsideTheListLeavesTheFirstEntry) {
    // The index is read from its leading digits, so 1abc selects 1 and x reads as 0. An index
    // outside the two entries, or no [LAST] section, leaves the first entry selected.
    const std::pair<const char*, int> cases[] = {
        {"[LAST]\r\nSel=7\r\n", 0}, {"[LAST]\r\nSel=-1\r\n", 0}, {"[LAST]\r\nSel=x\r\n", 0}, {"", 0},
        {"[LAST]\r\nSel=1\r\n", 1}, {"[LAST]\r\nSel=1abc\r\n", 1},
    };
    for (const auto& [last, expected] : cases) {
        WriteLanguageList(std::string("[LANGUAGES]\r\nCount=2\r\n0=4|2|chs|a.xml|A\r\n1=9|1|en|b.xml|B\r\n") + last);
        CGenGlobal g;
        g.LoadLanguageList();
        EXPECT_EQ(g.GetCurLangIndex(), expected) << last;
    }
}

TEST_F(GenGlobalTest, OddLanguageEntries) {
    const std::string longName(120, 'x');
    // Count promises six entries and five are written, so the last one is looked up and not found.
    WriteLanguageList("[LANGUAGES]\r\nCount=6\r\n"
                      "0=4|2\r\n"
                      "1=9|1|en|../../etc/passwd|Up\r\n"
                      "2=9|1|en|..\\x.xml|Back\r\n"
                      "3=9|1|en|..|Dots\r\n"
                      "4=4|2|chs|zh.xml|" + longName + "\r\n");
    CGenGlobal g;
    g.LoadLanguageList();
    const auto& list = g.GetLanguageList();
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].primaryLangId, 4);
    EXPECT_EQ(list[0].subLangId, 2);
    EXPECT_EQ(list[0].locale, L"");
    EXPECT_EQ(list[0].displayName, L"");
    // Just the last part of a path is kept, with either kind of slash, and a bare ".." gives no
    // name; a list entry therefore cannot lead out of the language folder.
    EXPECT_EQ(list[1].file, L"passwd");
    EXPECT_EQ(list[2].file, L"x.xml");
    EXPECT_EQ(list[3].file, L"");
    // The whole entry is cut to 99 characters before it is split. The 15 characters in front of
    // the name leave 84 of the 120.
    EXPECT_EQ(list[4].displayName.size(), 99u - std::string("4|2|chs|zh.xml|").size());
    EXPECT_EQ(list[5].primaryLangId, 0);  // a missing key gives an empty entry
    EXPECT_EQ(list[5].file, L"");
}

TEST_F(GenGlobalTest, LanguageCountIsBoundedByTheCommandRange) {
    WriteLanguageList("[LANGUAGES]\r\nCount=2000000000\r\n0=9|1|en|en.xml|English\r\n");
    CGenGlobal g;
    g.LoadLanguageList();
    // Each entry needs a menu command of its own, so the list stops at the size of the command
    // range, however large Count is. The missing entries are filled with empty ones.
    EXPECT_EQ(g.GetLanguageList().size(), kLanguageCommandLast - kLanguageCommandFirst + 1);
}

TEST_F(GenGlobalTest, WithoutLanguageListEverythingIsBuiltIn) {
    testkit::EnsureQtApp();
    CGenGlobal g;
    g.LoadLanguageList();
    EXPECT_TRUE(g.GetLanguageList().empty());
    EXPECT_EQ(GetCurLangId(), 0);
    QMenuBar bar;
    // A menu is returned even with no languages, so the caller can use the result without asking
    // first.
    EXPECT_TRUE(g.BuildLanguageMenu(&bar)->actions().isEmpty());
    EXPECT_EQ(LoadLangString(301), L"TERVIX配置工具");
}

TEST_F(GenGlobalTest, ShippedLanguageFiles) {
    const std::string files = testkit::SourceDir() + "/app/files/";
    fs::create_directories(m_dir.file("language"));
    // Just the list is copied into the program folder; the texts are loaded from the source tree
    // below, under the file names the list gives.
    fs::copy_file(files + "language/config.ini", m_dir.file("language/config.ini"));
    CGenGlobal g;
    g.LoadLanguageList();
    ASSERT_EQ(g.GetLanguageList().size(), 2u);
    EXPECT_EQ(g.GetLanguageList()[0].displayName, L"中文");
    EXPECT_EQ(g.GetLanguageList()[0].GetLangId(), 0x0804);
    EXPECT_EQ(g.GetLanguageList()[1].displayName, L"English");
    EXPECT_EQ(g.GetLanguageList()[1].GetLangId(), 0x0409);
    EXPECT_EQ(g.GetCurLangIndex(), 0);
    for (const LangEntry& e : g.GetLanguageList()) {
        CLangResource res;
        ASSERT_TRUE(res.Load(files + "language/" + plat::WideToUtf8(e.file))) << plat::WideToUtf8(e.file);
        std::wstring title;
        // Id 301 is a text the built-in table has too, but asking the resource directly rules out
        // an answer from there.
        EXPECT_TRUE(res.LoadString(301, title));
        EXPECT_FALSE(title.empty());
    }
    EXPECT_EQ(testkit::ReadFile(files + "bittimer/language/language.json"), R"({"file":"zh_CN"})");
}

// Storing the choice ------------------------------------------------------------------

TEST_F(GenGlobalTest, SaveLanguageChoiceRewritesTheCalculatorFile) {
    struct Case {
        const char* locale;
        // No value before means that the file does not exist; no value after means that it must
        // still not exist.
        std::optional<std::string> before;
        std::optional<std::string> after;
    };
    // A locale that contains "english" in any case gives en_US, and another gives zh_CN. The file
    // is written as a whole, so the row with a theme ends with the file member alone.
    const Case cases[] = {
        {"English_United States.1252", R"({"file":"zh_CN"})", R"({"file":"en_US"})"},
        {"chs", R"({"file":"en_US"})", R"({"file":"zh_CN"})"},
        {"english", R"({"file":"zh_CN"})", R"({"file":"en_US"})"},  // any case of the word counts
        {"English", std::nullopt, std::nullopt},                     // never created
        {"English", "{\"file\":\"zh_CN\", \"theme\":\"dark\"}\r\n", R"({"file":"en_US"})"},
    };
    const std::string json = m_dir.file("bittimer/language/language.json");
    for (const Case& c : cases) {
        fs::remove_all(m_dir.file("bittimer"));
        if (c.before) {
            fs::create_directories(m_dir.file("bittimer/language"));
            ASSERT_TRUE(testkit::WriteFile(json, *c.before));
        }
        // The locale under test belongs to the second entry while Sel is 0, so choosing index 1 is
        // a real change.
        WriteLanguageList(std::string("[LANGUAGES]\r\nCount=2\r\n0=4|2|chs|zh.xml|A\r\n1=9|1|") + c.locale +
                          "|en.xml|B\r\n[LAST]\r\nSel=0\r\n");
        CGenGlobal g;
        g.LoadLanguageList();
        ASSERT_TRUE(g.SetCurLangIndex(1));
        // A calculator file that is not there does not count as a failure: the choice is still
        // stored in the list.
        EXPECT_TRUE(g.SaveLanguageChoice());
        if (c.after) EXPECT_EQ(testkit::ReadFile(json), *c.after) << c.locale;
        else EXPECT_FALSE(fs::exists(json)) << c.locale;
        const std::string list = m_dir.file("language/config.ini");
        EXPECT_EQ(plat::ReadProfileString(list, L"LAST", L"Sel").value_or(L"?"), L"1");
        // Count is read back to show that storing Sel left the rest of the list in place.
        EXPECT_EQ(plat::ReadProfileString(list, L"LANGUAGES", L"Count").value_or(L"?"), L"2");
    }
}

TEST_F(GenGlobalTest, SetCurLangIndexKeepsInvalidChoices) {
    WriteLanguageList("[LANGUAGES]\r\nCount=2\r\n0=4|2|chs|zh.xml|A\r\n1=9|1|en|en.xml|B\r\n");
    CGenGlobal g;
    g.LoadLanguageList();
    // Two entries allow the indexes 0 and 1. A refused index keeps the present choice instead of
    // falling back to the first entry.
    EXPECT_FALSE(g.SetCurLangIndex(2));
    EXPECT_FALSE(g.SetCurLangIndex(-1));
    EXPECT_EQ(g.GetCurLangIndex(), 0);
    EXPECT_TRUE(g.SetCurLangIndex(1));
    // Entry 1 has primary language 9 and sublanguage 1, so the id is 9 + 1024 = 1033.
    EXPECT_EQ(GetCurLangId(), 9 | (1 << 10));
}

// The first choice stored where the shipped list cannot be written carries the
// shipped list along.
TEST_F(GenGlobalTest, ControlIniSeedsTheWritableCopy) {
    const std::string shipped = m_dir.file("shipped/config.ini");
    const std::string data = m_dir.file("data/language/config.ini");
    // The folder for the writable copy is left out on purpose: storing the choice has to create
    // it.
    fs::create_directories(m_dir.file("shipped"));
    const std::string list = Cp936("[LANGUAGES]\r\nCount=1\r\n0=4|2|chs|zh.xml|中文\r\n[LAST]\r\nSel=0\r\n");
    ASSERT_TRUE(testkit::WriteFile(shipped, list));
    CControlIni ini(shipped, data);
    // Stores the value that the shipped list already has; the copy must be made all the same.
    ASSERT_TRUE(ini.WriteString(L"LAST", L"Sel", L"0"));
    EXPECT_EQ(testkit::ReadFile(shipped), list);
    // The entry was never written through this object, so finding it in the copy proves that the
    // shipped list was carried over and not just the one key.
    EXPECT_EQ(plat::ReadProfileString(data, L"LANGUAGES", L"0").value_or(L"?"), L"4|2|chs|zh.xml|中文");
    EXPECT_EQ(plat::ReadProfileString(data, L"LAST", L"Sel").value_or(L"?"), L"0");
}

// Texts -------------------------------------------------------------------------------

TEST_F(GenGlobalTest, TextsComeFromTheLanguageThenTheBuiltInTable) {
    EXPECT_EQ(LoadLangString(301), L"TERVIX配置工具");
    EXPECT_EQ(LoadLangString(999999), L"");

    ASSERT_TRUE(testkit::WriteFile(m_dir.file("en.xml"),
                                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resources>\n"
                                   "  <string id=\"5\">Five &amp; more&#10;lines</string>\n"
                                   "  <string id=\"7\"></string>\n"
                                   "  <string id=\"x\">skipped</string>\n"
                                   "  <string id=\"8\">\xE4\xB8\xAD</string>\n"
                                   "</resources>\n"));
    auto res = std::make_shared<CLangResource>();
    ASSERT_TRUE(res->Load(m_dir.file("en.xml")));
    // Ids 5, 7 and 8 count. The entry whose id is no number is skipped without spoiling the file,
    // and an empty text still counts as an entry.
    EXPECT_EQ(res->Count(), 3u);
    CLangResource::SetCurrent(res);
    EXPECT_EQ(LoadLangString(5), L"Five & more\nlines");
    // Loading gives back the empty text that the language file holds for this id.
    EXPECT_EQ(LoadLangString(7), L"");
    EXPECT_EQ(LoadLangString(8), L"中");
    EXPECT_EQ(LoadLangString(301), L"TERVIX配置工具");  // not in the language: built-in
    EXPECT_EQ(LoadLangString(999999), L"");

    ASSERT_TRUE(testkit::WriteFile(m_dir.file("title.xml"),
                                   "\xEF\xBB\xBF<resources><string id=\"301\">Config Tool</string></resources>"));
    auto title = std::make_shared<CLangResource>();
    // The file starts with a byte-order mark and has no XML declaration; both have to be accepted.
    ASSERT_TRUE(title->Load(m_dir.file("title.xml")));
    CLangResource::SetCurrent(title);
    EXPECT_EQ(LoadLangString(301), L"Config Tool");
    // Takes the language away again, after which the same id is answered by the built-in table.
    CLangResource::SetCurrent(nullptr);
    EXPECT_EQ(LoadLangString(301), L"TERVIX配置工具");
}

// A text is shown as its language file holds it: runs of blanks, blanks at its
// ends and indented lines after a line break stay.
TEST_F(GenGlobalTest, LanguageTextsKeepTheirBlanks) {
    ASSERT_TRUE(testkit::WriteFile(m_dir.file("blanks.xml"),
                                   "<resources>\n"
                                   "  <string id=\"1\">PC time:  %d</string>\n"
                                   "  <string id=\"2\"> 0x</string>\n"
                                   "  <string id=\"3\">ms   (long) </string>\n"
                                   "  <string id=\"4\">Note: a&#13;&#10;       indented\tb</string>\n"
                                   "  <string id=\"5\"><![CDATA[c  d]]></string>\n"
                                   "  <string id=\"6\">e\n  f</string>\n"
                                   "</resources>\n"));
    CLangResource res;
    ASSERT_TRUE(res.Load(m_dir.file("blanks.xml")));
    // Covers blanks inside a text and at both ends, line breaks written as character references, a
    // tab, a CDATA part and a real line break within the element.
    const std::pair<UINT, std::wstring> cases[] = {
        {1, L"PC time:  %d"}, {2, L" 0x"},   {3, L"ms   (long) "}, {4, L"Note: a\r\n       indented\tb"},
        {5, L"c  d"},         {6, L"e\n  f"},
    };
    for (const auto& [id, want] : cases) {
        std::wstring text;
        EXPECT_TRUE(res.LoadString(id, text)) << id;
        EXPECT_EQ(text, want) << id;
    }

    // The shipped files read as an outside XML reader reads them, text by text.
    const std::string files = testkit::SourceDir() + "/app/files/language/";
    for (const char* name : {"zh_cn.xml", "en_us.xml"}) {
        // Python's XML reader prints id and text as JSON. An element without text is None there,
        // so it is turned into an empty string to match what the resource gives.
        const testkit::CommandResult read = testkit::RunCommand(
            testkit::SystemPython() +
            " -c 'import sys, json, xml.etree.ElementTree as ET; "
            "print(json.dumps({e.get(\"id\"): e.text or \"\" for e in ET.parse(sys.argv[1]).getroot()}))' " +
            testkit::ShellQuote(files + name));
        ASSERT_EQ(read.exitCode, 0) << name;
        const QJsonObject outside = QJsonDocument::fromJson(QByteArray::fromStdString(read.out)).object();
        // Guards against an empty result from the outside reader, which would let the loop below
        // pass without comparing a single text.
        ASSERT_GT(outside.size(), 1000) << name;
        CLangResource shipped;
        ASSERT_TRUE(shipped.Load(files + name));
        // Equal counts together with a lookup of every outside id mean that neither side has a
        // text the other lacks.
        EXPECT_EQ(shipped.Count(), static_cast<size_t>(outside.size())) << name;
        for (auto it = outside.begin(); it != outside.end(); ++it) {
            std::wstring text;
            EXPECT_TRUE(shipped.LoadString(it.key().toUInt(), text)) << name << " " << it.key().toStdString();
            EXPECT_EQ(QString::fromStdWString(text), it.value().toString())
                << name << " " << it.key().toStdString();
        }
    }
}

TEST_F(GenGlobalTest, UnreadableLanguageFilesAreRefused) {
    // The row with a zero is joined from parts, because a plain literal would end at the zero and
    // turn into a different case.
    const std::pair<const char*, std::string> cases[] = {
        {"not well-formed", "<resources><string id=\"1\">a</resources>"},
        {"wrong root", "<strings><string id=\"1\">a</string></strings>"},
        {"embedded zero", std::string("<resources><string id=\"1\">a") + '\0' + "b</string></resources>"},
        {"empty", ""},
    };
    // One object is used throughout, so each refused file also has the chance to damage the texts
    // loaded before it.
    CLangResource res;
    ASSERT_TRUE(testkit::WriteFile(m_dir.file("good.xml"), "<resources><string id=\"1\">kept</string></resources>"));
    ASSERT_TRUE(res.Load(m_dir.file("good.xml")));
    for (const auto& [what, bytes] : cases) {
        ASSERT_TRUE(testkit::WriteFile(m_dir.file("bad.xml"), bytes));
        EXPECT_FALSE(res.Load(m_dir.file("bad.xml"))) << what;
    }
    EXPECT_FALSE(res.Load(m_dir.file("missing.xml")));
    std::wstring text;
    EXPECT_TRUE(res.LoadString(1, text));
    // A refused load leaves the earlier texts in place, after broken files as well as after a
    // missing one.
    EXPECT_EQ(text, L"kept");
}

TEST(BuiltinStringsTest, TableIsSortedAndUnique) {
    const auto table = BuiltinStringTable();
    // An empty table would pass the loop below without a single comparison.
    ASSERT_FALSE(table.empty());
    // Strictly less between neighbours proves two things at once: the ids ascend and none occurs
    // twice.
    for (size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].id, table[i].id) << table[i].id;
}

// Message boxes ------------------------------------------------------------------------

struct FakeHost : IMessageBoxHost {
    struct Call {
        std::wstring caption, text;
        UINT style;
    };
    std::vector<Call> calls;
    // What Show returns for any box; a test changes it to see that the answer is passed through.
    int answer = IDYES;
    // Records the request and returns at once, so no window opens and no test waits for a click.
    int Show(QWidget*, const std::wstring& caption, const std::wstring& text, UINT style) override {
        calls.push_back({caption, text, style});
        return answer;
    }
};

TEST_F(GenGlobalTest, MessageBoxKinds) {
    FakeHost host;
    SetMessageBoxHost(&host);
    struct Case {
        int kind;
        UINT style;
        // No caption means that no box may be shown for this kind.
        std::optional<std::wstring> caption;
        UINT shownStyle;
    };
    // A warning asks nothing: it has the warning's icon, not the question mark.
    const Case cases[] = {
        {0, 0, L"提示", 0x40},    {1, 0, L"警告", 0x30},    {2, 0, L"错误", 0x10},
        {1, 0x24, L"警告", 0x24}, {0, 0x31, L"提示", 0x31}, {2, 0x05, L"错误", 0x05},
        {3, 0, std::nullopt, 0},  {-1, 0x24, std::nullopt, 0},
    };
    // With style 0 the kind supplies the icon: 0x40, 0x30 or 0x10. A style other than 0 goes to
    // the host unchanged, so kind 1 with 0x24 keeps the question mark. A kind outside 0 to 2 shows
    // nothing and returns 0.
    for (const Case& c : cases) {
        // The calls are cleared before each round, so the count below belongs to this one box.
        host.calls.clear();
        const int result = ShowMessageBox(nullptr, L"text", c.kind, c.style);
        if (!c.caption) {
            EXPECT_EQ(result, 0) << c.kind;
            EXPECT_TRUE(host.calls.empty()) << c.kind;
            continue;
        }
        EXPECT_EQ(result, IDYES);
        ASSERT_EQ(host.calls.size(), 1u);
        EXPECT_EQ(host.calls[0].caption, *c.caption);
        EXPECT_EQ(host.calls[0].text, L"text");
        EXPECT_EQ(host.calls[0].style, c.shownStyle);
    }

    host.calls.clear();
    host.answer = IDOK;
    EXPECT_EQ(ShowErrorMessageById(nullptr, 301), IDOK);
    EXPECT_EQ(ShowErrorMessageById(nullptr, 999999), IDOK);
    // An unknown id still opens a box, so the user learns that something failed even where the
    // text is missing.
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].caption, L"错误");
    EXPECT_EQ(host.calls[0].text, L"TERVIX配置工具");
    EXPECT_EQ(host.calls[0].style, 0x10u);
    EXPECT_EQ(host.calls[1].text, L"");  // an unknown id shows an empty message

    // The captions are in the language of the screen, as the message is: an
    // English caption stood over a Chinese message.
    auto english = std::make_shared<CLangResource>();
    ASSERT_TRUE(english->Load(testkit::SourceDir() + "/app/files/language/en_us.xml"));
    CLangResource::SetCurrent(english);
    host.calls.clear();
    for (int kind : {0, 1, 2}) ShowMessageBox(nullptr, L"text", kind, 0);
    ShowErrorMessageById(nullptr, 301);
    ASSERT_EQ(host.calls.size(), 4u);
    EXPECT_EQ(host.calls[0].caption, L"Notice");
    EXPECT_EQ(host.calls[1].caption, L"Warning");
    EXPECT_EQ(host.calls[2].caption, L"Error");
    EXPECT_EQ(host.calls[3].caption, L"Error");
    // Checks that the text has left the built-in language without fixing its wording, which
    // belongs to the language file.
    EXPECT_NE(host.calls[3].text, L"TERVIX配置工具");
}

TEST_F(GenGlobalTest, QtHostBuildsTheBoxFromTheStyle) {
    testkit::EnsureQtApp();
    using B = QMessageBox;
    // The low hex digit of the style chooses the buttons and the next one the icon: 0x43 is 3 for
    // Yes, No and Cancel with 0x40 for the information icon.
    const std::tuple<UINT, QMessageBox::Icon, QMessageBox::StandardButtons> cases[] = {
        {0x24, B::Question, B::Yes | B::No},
        {0x00, B::NoIcon, B::Ok},
        {0x10, B::Critical, B::Ok},
        {0x31, B::Warning, B::Ok | B::Cancel},
        {0x43, B::Information, B::Yes | B::No | B::Cancel},
        {0x15, B::Critical, B::Retry | B::Cancel},
    };
    for (const auto& [style, icon, buttons] : cases) {
        auto box = CQtMessageBoxHost::CreateBox(nullptr, L"Warning", L"正文", style);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Warning"));
        EXPECT_EQ(box->text(), QString::fromStdWString(L"正文"));
        EXPECT_EQ(box->icon(), icon) << style;
        EXPECT_EQ(box->standardButtons(), buttons) << style;
    }
    // The second button as the one Enter presses.
    auto no = CQtMessageBoxHost::CreateBox(nullptr, L"", L"", MB_YESNO | MB_DEFBUTTON2);
    // The default button comes back as a push button and the other as its base class, so the cast
    // brings both pointers to one type for the comparison.
    EXPECT_EQ(static_cast<QAbstractButton*>(no->defaultButton()), no->button(B::No));
    auto cancel = CQtMessageBoxHost::CreateBox(nullptr, L"", L"", MB_OKCANCEL | MB_DEFBUTTON2);
    EXPECT_EQ(static_cast<QAbstractButton*>(cancel->defaultButton()), cancel->button(B::Cancel));
    // NoButton stands for a box closed without a press. It is answered by what the style offers:
    // Cancel for style 1, No for style 4, and OK for style 0, where OK is the one button.
    const std::tuple<QMessageBox::StandardButton, UINT, int> results[] = {
        {B::Ok, 0, IDOK},       {B::Cancel, 1, IDCANCEL},  {B::Retry, 5, IDRETRY}, {B::Yes, 4, IDYES},
        {B::No, 4, IDNO},       {B::NoButton, 1, IDCANCEL}, {B::NoButton, 4, IDNO}, {B::NoButton, 0, IDOK},
    };
    for (const auto& [button, style, id] : results)
        EXPECT_EQ(CQtMessageBoxHost::ResultFromButton(button, style), id) << button;
}

TEST_F(GenGlobalTest, QtHostReturnsThePressedButton) {
    // No host is set in this test, so the call goes to the real Qt box and needs the application
    // object.
    testkit::EnsureQtApp();
    // The box is a top-level widget from its creation; the queued click runs
    // inside its modal loop.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w)) box->button(QMessageBox::No)->click();
    });
    // Blocks in the box's own event loop, so the click has to be queued beforehand. The No it
    // presses comes back as the result, which shows the way from button to id through a live box.
    EXPECT_EQ(ShowMessageBox(nullptr, L"继续？", 1, 0x24), IDNO);
}

}  // namespace
