// The record-file transfer page: the worker's sequences as the log shows
// them, files on disk byte for byte, where device paths land, stopping,
// closing and destroying while a file is read, the page's messages, and the
// two embedded lists (header ticks, sizes, log lines, clearing).
#include "app/shell/settings/GenGlobal.h"
#include "foundation/Utility.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/ReportList.h"
#include "app/kit/TabHost.h"
#include "app/pages/device/DialogDevFileList.h"
#include "app/pages/device/DialogDevListTransferInfo.h"
#include "app/pages/device/ListCtrlWithRBtn.h"
#include "app/pages/device/TERVIXUsbDataTransferThread.h"
#include "app/device/DeviceUtility.h"
#include "app/pages/device/UsbDataTransfer.h"
#include "app/pages/device/UsbDataTransferIds.h"
#include "app/pages/device/tests/BusyTopic.h"
#include "app/pages/logic/DeviceJobRules.h"
#include "platform/FileUtil.h"
#include "testkit/ForeignTexts.h"
#include "testkit/QtTestApp.h"
#include "testkit/VirtualScreen.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/FirstWindow.h"
#include "testkit/pages/PageHarness.h"

#include <QAction>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The harness's device, with the read of one chosen file held at a gate.
class HoldingDevice : public testkit::FakeDeviceManager {
public:
    // Set this before Start(), because the worker's thread compares it for each file it reads.
    std::string heldPath;
    testkit::CallGate gate;
    // The gate comes before the base class's read, so a held file has delivered no bytes yet,
    // while other paths go straight through.
    int ReadDeviceFile(const DevFileRecord& file, BYTE* dest, int length) override {
        if (file.Path == heldPath) gate.Pass();
        return FakeDeviceManager::ReadDeviceFile(file, dest, length);
    }
};

std::wstring Text(UINT id) { return LoadLangString(id); }
// A file's line of the log; speeds read "*".
std::wstring F(UINT id, const std::wstring& path) { return FillSpecs(Text(id), {{L"%s", path}, {L"%.3f", L"*"}}); }
// The three lines of one file copied.
std::vector<std::wstring> Copied(const std::wstring& path) {
    // The order is the worker's: announce, read, save. An empty file gives the last of these lines
    // alone, so cases with one spell it out instead of calling this.
    return {F(IDS_USB_FILE_READING, path), F(IDS_USB_FILE_READ, path), F(IDS_USB_FILE_SAVED, path)};
}

// The first lines of a transfer that copies: its start, and the mini logger the files come from.
std::vector<std::wstring> Started() {
    // The title is that of model 1, the default of Transfer. A copy tested on another model would
    // need its own title here.
    return {Text(IDS_USB_STARTED), FillSpecs(Text(IDS_USB_COPYING_FROM), {{L"%s", DeviceTitleText(UsbDevice(1))}})};
}

// The closing line of a transfer that left files out.
std::wstring Skipped(const std::vector<std::wstring>& names) {
    // The count fills the number and the names are joined by a comma and a space: two names give 2
    // and "../x, /data/../../y".
    std::wstring joined;
    for (const std::wstring& n : names) joined += (joined.empty() ? L"" : L", ") + n;
    return FillSpecs(Text(IDS_USB_SKIPPED_SUMMARY), {{L"%d", std::to_wstring(names.size())}, {L"%s", joined}});
}

std::string ReadAll(const fs::path& p) { return testkit::ReadFile(p.string()); }

// One page on a fake device, with a temporary folder as its target and a record of what the
// progress bar did. The order of the members matters: the page comes from the harness, so h stands
// before it, and out and dev stand before h, so the folder and the device outlive the page and a
// worker that may still be reading. Call List(), then Tick(), then Start(), then Ended().
struct Transfer {
    explicit Transfer(int model = 1) : h(model), page(h.OpenAs<CUsbDataTransfer>(IDD_USB_TRANSFER_PAGE)) {
        dev.device = h.Devices().device;
        // The fixed time makes each log prefix ">09:05:03.007  ", which is 1 + 12 + 2 = 15
        // characters. Log() checks that prefix and cuts those 15.
        page.TransferLog()->clock = [] { return plat::MakeSystemTime(2024, 1, 2, 9, 5, 3, 7); };
        h.Type(IDC_USB_FOLDER, QString::fromStdString(out.path()));
        // valueChanged reports changes only, so a percentage that repeats is recorded once. Files
        // are counted at the moment 100 arrives, which shows whether the last one was on disk
        // before the bar was full.
        QObject::connect(h.Ctrl<QProgressBar>(IDC_USB_PROGRESS), &QProgressBar::valueChanged, &page,
                         [this](int v) {
                             progress.push_back(v);
                             if (v == 100) savedAt100 = SavedFiles();
                         });
    }
    // The device lists the files (with these contents), the page refreshes.
    void List(const std::vector<std::pair<std::string, std::string>>& files) {
        // Sizes come from the contents, so the totals behind the percentages match the bytes the
        // device hands out.
        std::vector<DevFileRecord> records;
        for (const auto& [path, bytes] : files) {
            records.push_back({path, static_cast<std::uint32_t>(bytes.size())});
            dev.fileContents[path] = bytes;
        }
        dev.fileList = records;
        h.Click(IDC_USB_REFRESH);
    }
    // Rows count from 0 in the order given to List(), which has to come first because it fills the
    // list.
    void Tick(const std::vector<int>& rows) {
        for (int r : rows) page.FileList()->List()->SetChecked(r, true);
    }
    void Start() {
        // Cleared before the click, so the values set at the very start of this transfer are kept.
        progress.clear();
        h.Click(IDC_USB_START);
    }
    // Waits for the end of the transfer.
    bool Ended() {
        // Both signs are needed: the worker is idle, and its closing line is the last one shown.
        // Only then can a test compare the whole log.
        return testkit::WaitUntilQt([&] {
            const auto lines = Log();
            return !page.IsTransferring() && !lines.empty() && lines.back() == Text(IDS_USB_ENDED);
        });
    }
    // The log's texts, time prefix cut, speeds as "*".
    std::vector<std::wstring> Log() const {
        // Speeds differ from run to run. "12.345 KB/s" becomes "* KB/s", the same text F() makes
        // by putting "*" in place of the number format.
        static const std::wregex speed(L"[0-9]+\\.[0-9]{3}( KB/s)");
        std::vector<std::wstring> lines;
        auto* list = page.TransferLog()->List();
        for (int r = 0; r < list->RowCount(); ++r) {
            const std::wstring row = list->Text(r, 0).toStdWString();
            EXPECT_EQ(row.rfind(L">09:05:03.007  ", 0), 0u) << "row " << r;
            lines.push_back(std::regex_replace(row.substr(15), speed, L"*$1"));
        }
        return lines;
    }
    int SavedFiles() const {
        int n = 0;
        // Walks subfolders too, and adds 1 for a regular file and 0 for a directory, so folders
        // made for device paths don't count.
        for (const auto& e : fs::recursive_directory_iterator(out.path())) n += e.is_regular_file();
        return n;
    }

    testkit::TempDir out;
    HoldingDevice dev;
    testkit::PageHarness h;
    CUsbDataTransfer& page;
    testkit::ScopedDeviceMgr use{&dev};
    BusyTopic busy;
    std::vector<int> progress;
    int savedAt100 = -1;  // files on disk when the bar reached 100
};

// Each case runs on a fresh Transfer and checks the whole outcome: log, bar, busy messages,
// buttons and disk. A new case is a new table row, and its percentages must be worked out from the
// file sizes.
TEST(UsbDataTransfer, TransferSequences) {
    using Lines = std::vector<std::wstring>;
    auto cat = [](std::initializer_list<Lines> parts) {
        Lines all;
        for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<int> ticked;
        bool noFolder;
        std::vector<int> reads;  // answers of the device reads, in order (empty: all succeed)
        Lines log;
        std::vector<std::string> onDisk;
        std::vector<int> progress;
    };
    // The bar starts at 1 and then shows the bytes done as a share of all ticked bytes, rounded
    // down. Three files of 3, 5 and 1 bytes make 9: 3/9 is 33, 8/9 is 88, 9/9 is 100. Refused
    // files count as done: with 3, 2, 1 and 1 bytes the steps are 3/7, 5/7, 6/7 and 7/7, so 42,
    // 71, 85 and 100. A failed read leaves the bar where it was, here at 3/6, and a start with
    // nothing to copy puts it back to 0. The explicit length 5 keeps the zero byte in the contents
    // of "/b.dat".
    const Case cases[] = {
        {"nothing ticked", {{"/a.dat", "abc"}}, {}, false, {},
         {Text(IDS_USB_STARTED), Text(IDS_USB_LIST_EMPTY), Text(IDS_USB_ENDED)}, {}, {1, 0}},
        {"no folder", {{"/a.dat", "abc"}}, {0}, true, {},
         {Text(IDS_USB_STARTED), Text(IDS_USB_FOLDER_EMPTY), Text(IDS_USB_ENDED)}, {}, {1, 0}},
        {"three files", {{"/a.dat", "abc"}, {"/b.dat", std::string("\0\x01\xFFxy", 5)}, {"/c.dat", "z"}}, {0, 1, 2}, false, {},
         cat({Started(), Copied(L"/a.dat"), Copied(L"/b.dat"), Copied(L"/c.dat"), {Text(IDS_USB_ENDED)}}),
         {"a.dat", "b.dat", "c.dat"}, {1, 33, 88, 100}},
        {"an empty file", {{"/z.dat", ""}, {"/a.dat", "abcd"}}, {0, 1}, false, {},
         cat({Started(), {F(IDS_USB_FILE_SAVED, L"/z.dat")}, Copied(L"/a.dat"), {Text(IDS_USB_ENDED)}}),
         {"z.dat", "a.dat"}, {1, 100}},
        {"a failed read", {{"/a.dat", "abc"}, {"/b.dat", "de"}, {"/c.dat", "f"}}, {0, 1, 2}, false, {1, 0},
         cat({Started(), Copied(L"/a.dat"),
              {F(IDS_USB_FILE_READING, L"/b.dat"), Text(IDS_USB_COMM_FAILED), Text(IDS_USB_ENDED)}}),
         {"a.dat"}, {1, 50}},
        // A name with no place in the folder costs that file alone.
        {"refused names", {{"/a.dat", "abc"}, {"../x", "de"}, {"/data/../../y", "g"}, {"/c.dat", "f"}}, {0, 1, 2, 3},
         false, {},
         cat({Started(), Copied(L"/a.dat"),
              {F(IDS_USB_FILE_SKIPPED, L"../x"), F(IDS_USB_FILE_SKIPPED, L"/data/../../y")}, Copied(L"/c.dat"),
              {Skipped({L"../x", L"/data/../../y"}), Text(IDS_USB_ENDED)}}),
         {"a.dat", "c.dat"}, {1, 42, 71, 85, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transfer t;
        // Overwrites the temporary folder that the constructor typed in.
        if (c.noFolder) t.h.Type(IDC_USB_FOLDER, "");
        t.List(c.files);
        t.Tick(c.ticked);
        // Queued before the start, since the worker may read at once. In the failed case the first
        // read succeeds and the second one fails.
        t.dev.readFileResult.Queue(c.reads);
        t.page.TransferLog()->AppendLog(L"from before");  // the start empties the log
        t.Start();
        ASSERT_TRUE(t.Ended());
        EXPECT_EQ(t.Log(), c.log);
        EXPECT_EQ(t.progress, c.progress);
        // A transfer that ended early never reached 100, so there is no file count to compare.
        if (c.progress.back() == 100) {
            EXPECT_EQ(t.savedAt100, static_cast<int>(c.onDisk.size()));
        }
        // Busy is announced once and withdrawn once, also when nothing was copied or a read
        // failed.
        EXPECT_EQ(t.busy.values, (std::vector<int>{1, 0}));
        EXPECT_TRUE(t.h.Ctrl<QPushButton>(IDC_USB_START)->isEnabled());
        EXPECT_FALSE(t.h.Ctrl<QPushButton>(IDC_USB_STOP)->isEnabled());
        EXPECT_EQ(t.SavedFiles(), static_cast<int>(c.onDisk.size()));
        for (const std::string& name : c.onDisk) {
            // The names on disk lack the leading slash of the device path, so it is put back to
            // find the contents that were sent.
            const auto it = std::find_if(c.files.begin(), c.files.end(), [&](auto& f) { return f.first == "/" + name; });
            EXPECT_EQ(ReadAll(fs::path(t.out.path()) / name), it->second) << name;
        }
        // Empty files are created without a device read.
        for (const auto& call : t.dev.readFileCalls) EXPECT_NE(call.file.Size, 0u);
    }
}

// A device path is taken as relative to the chosen folder, and its directories are created there.
// A path that would climb out of it is refused as a whole.
TEST(UsbDataTransfer, DevicePathsLandInsideTheFolder) {
    const std::string gbk = "\xCE\xC4\xBC\xFE.dat";  // "文件.dat" in the legacy code page
    struct Case {
        std::string device;
        const char* saved;  // below the folder; nullptr: refused
    };
    // In turn: the leading slash is dropped, a backslash separates directories as well, names in
    // the legacy code page are saved as UTF-8, and a path that leaves the folder is not saved.
    const Case cases[] = {
        {"/data/2024/01.dat", "data/2024/01.dat"},
        {"a\\b.dat", "a/b.dat"},
        {"/rec/" + gbk, "rec/\xE6\x96\x87\xE4\xBB\xB6.dat"},
        {"/data/../../x.dat", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Transfer t;
        t.List({{c.device, "bytes"}});
        t.Tick({0});
        t.Start();
        ASSERT_TRUE(t.Ended());
        // The log shows the device's own path, decoded but otherwise unchanged: "a\b.dat" keeps
        // its backslash there although it is saved as a/b.dat.
        const std::wstring shown = AnsiToWide(c.device);
        if (c.saved) {
            EXPECT_EQ(ReadAll(fs::path(t.out.path()) / c.saved), "bytes");
            EXPECT_EQ(t.Log()[4], F(IDS_USB_FILE_SAVED, shown));
            continue;
        }
        EXPECT_EQ(t.SavedFiles(), 0);
        // "/data/../../x.dat" goes down one level and up two, which would put x.dat beside the
        // folder, in its parent.
        EXPECT_FALSE(fs::exists(fs::path(t.out.path()).parent_path() / "x.dat"));
        EXPECT_EQ(t.Log(), (std::vector<std::wstring>{Started()[0], Started()[1], F(IDS_USB_FILE_SKIPPED, shown),
                                                      Skipped({shown}), Text(IDS_USB_ENDED)}));
        // The refusal comes before the device is asked, so no time is spent reading a file that
        // can't be saved.
        EXPECT_TRUE(t.dev.readFileCalls.empty());
    }
}

TEST(UsbDataTransfer, FileOfTwoGiBEndsAsOutOfMemory) {
    // The device read takes an int length: such a file is never asked for.
    Transfer t;
    // The list is set directly, since List() would need two gigabytes of real contents. 0x80000000
    // is 2147483648, one more than a 32-bit int can hold.
    t.dev.fileList = std::vector<DevFileRecord>{{"/small", 1}, {"/big", 0x80000000u}};
    t.dev.fileContents["/small"] = "s";
    t.h.Click(IDC_USB_REFRESH);
    EXPECT_EQ(t.page.FileList()->List()->Text(1, 1), "2.000 GB");
    t.Tick({0, 1});
    t.Start();
    ASSERT_TRUE(t.Ended());
    const std::vector<std::wstring> log = t.Log();
    // Skips the two starting lines and the three of "/small". The big file has no reading line,
    // because it fails before its read begins.
    const std::vector<std::wstring> tail(log.begin() + 5, log.end());
    EXPECT_EQ(tail, (std::vector<std::wstring>{Text(IDS_USB_NO_MEMORY), Text(IDS_USB_ENDED)}));
    EXPECT_EQ(t.dev.readFileCalls.size(), 1u);
    EXPECT_EQ(t.SavedFiles(), 1);
}

// A stop takes effect between files: the one being read is finished and saved, and the ones after
// it are not begun.
TEST(UsbDataTransfer, StopDuringTheThirdOfFiveLetsItFinish) {
    Transfer t;
    t.List({{"/1", "a"}, {"/2", "b"}, {"/3", "c"}, {"/4", "d"}, {"/5", "e"}});
    t.Tick({0, 1, 2, 3, 4});
    t.dev.heldPath = "/3";
    // Closed before the start, or the worker could be past "/3" before the test gets to stop it.
    t.dev.gate.Close();
    t.Start();
    // Two starting lines, three for each of the two finished files and the reading line of "/3": 2
    // + 6 + 1 = 9.
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return t.Log().size() == 9; }));  // "/3" is being read
    ASSERT_TRUE(t.dev.gate.WaitHeld());
    t.h.Click(IDC_USB_STOP);
    EXPECT_FALSE(t.h.Ctrl<QPushButton>(IDC_USB_STOP)->isEnabled());
    t.dev.gate.Open();
    ASSERT_TRUE(t.Ended());
    const std::vector<std::wstring> log = t.Log();
    // Index 8 is the ninth line, the reading of "/3". The stopping line follows it directly
    // because the click came while the read was held.
    const std::vector<std::wstring> tail(log.begin() + 8, log.end());
    EXPECT_EQ(tail, (std::vector<std::wstring>{F(IDS_USB_FILE_READING, L"/3"), Text(IDS_USB_STOPPING),
                                               F(IDS_USB_FILE_READ, L"/3"), F(IDS_USB_FILE_SAVED, L"/3"),
                                               Text(IDS_USB_USER_STOP), Text(IDS_USB_ENDED)}));
    EXPECT_EQ(t.SavedFiles(), 3);
    EXPECT_EQ(t.dev.readFileCalls.size(), 3u);
}

TEST(UsbDataTransfer, ClosingWhileCopyingIsRefused) {
    Transfer t;
    t.List({{"/1", "a"}});
    t.Tick({0});
    t.dev.heldPath = "/1";
    t.dev.gate.Close();
    t.Start();
    // The page has to be asked while the worker is certainly inside a read, otherwise a fast copy
    // might already be over.
    ASSERT_TRUE(t.dev.gate.WaitHeld());
    t.h.boxes.answers = {IDOK};
    EXPECT_EQ(t.page.CanClose(), FALSE);
    ASSERT_EQ(t.h.boxes.shown.size(), 1u);
    EXPECT_EQ(t.h.boxes.shown[0].caption, Text(IDS_USB_CLOSE_CAPTION));
    EXPECT_EQ(t.h.boxes.shown[0].text, Text(IDS_USB_BUSY_CLOSE));
    // The icon sits in the bits 0xF0 of a message box style. Masking leaves the buttons and other
    // flags out of the comparison.
    EXPECT_EQ(t.h.boxes.shown[0].style & 0xF0, MB_ICONINFORMATION);
    t.dev.gate.Open();
    ASSERT_TRUE(t.Ended());
    EXPECT_EQ(t.page.CanClose(), TRUE);
    // Still the one box from before, so closing an idle page asks nothing.
    EXPECT_EQ(t.h.boxes.shown.size(), 1u);
}

TEST(UsbDataTransfer, DestroyingThePageStopsAfterTheFileBeingRead) {
    auto t = std::make_unique<Transfer>();
    t->List({{"/1", "a"}, {"/2", "b"}, {"/3", "c"}});
    t->Tick({0, 1, 2});
    t->dev.heldPath = "/2";
    t->dev.gate.Close();
    t->Start();
    ASSERT_TRUE(t->dev.gate.WaitHeld());
    // Two starting lines, three for "/1" and the reading line of "/2" make 6.
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return t->Log().size() == 6; }));  // "/2" is being read
    // The held read goes on once the page has asked its worker to stop.
    const CTERVIXUsbDataTransferThread& worker = t->page.Worker();
    // The gate is opened from a second thread because this one is busy replacing the page, which
    // has to wait for the held read. The thread looks at the worker only until the stop is
    // requested, and the worker can't finish before the gate opens.
    std::thread opener([&] {
        testkit::WaitUntil([&] { return worker.IsStopRequested(); });
        t->dev.gate.Open();
    });
    t->h.Open(IDD_USB_TRANSFER_PAGE);  // the old page goes
    opener.join();
    // The page and its controls are gone by now. What is used from here on, the folder and the
    // device, belongs to the Transfer and not to the page.
    EXPECT_EQ(t->SavedFiles(), 2);
    EXPECT_EQ(t->dev.readFileCalls.size(), 2u);
}

TEST(UsbDataTransfer, DeviceCommandMessages) {
    Transfer t;
    t.List({{"/a", "x"}, {"/b", "y"}});
    auto* rows = t.page.FileList()->List();
    ASSERT_EQ(rows->RowCount(), 2);
    // Moves to the log tab first, so that the return to tab 0 can be seen as the work of the
    // failed refresh.
    t.page.findChild<CTabHost*>(QString::number(IDC_USB_TABS))->setCurrentIndex(1);
    // No value means that listing failed, unlike an empty list. The rows shown before must go,
    // since they no longer stand for what is on the device.
    t.dev.fileList = std::nullopt;
    t.h.Click(IDC_USB_REFRESH);
    EXPECT_EQ(rows->RowCount(), 0);
    EXPECT_EQ(t.page.findChild<CTabHost*>(QString::number(IDC_USB_TABS))->currentIndex(), 0);

    t.dev.massStorageResult = 0;
    t.h.Click(IDC_USB_STORAGE_OFF);
    t.h.Click(IDC_USB_STORAGE_ON);
    // Switching storage off passes 0 and switching it on passes 1. Both calls are made although
    // the first one failed.
    EXPECT_EQ(t.dev.massStorageCalls, (std::vector<DWORD>{0, 1}));
    EXPECT_EQ(t.h.boxes.Texts(), (std::vector<std::wstring>{Text(IDS_USB_LIST_FAILED), Text(IDS_USB_STORAGE_OFF_FAILED),
                                                            Text(IDS_USB_STORAGE_ON_FAILED)}));
    t.dev.massStorageResult = 1;
    t.h.Click(IDC_USB_STORAGE_OFF);
    // The count stays at the three failures, so a command that succeeds shows no box.
    EXPECT_EQ(t.h.boxes.shown.size(), 3u);
}

// The mini logger's page with nothing plugged in: each command says that no
// device is connected (not that mass storage is on), and a start that finds
// nothing to copy leaves the bar empty, not at the 1 % of a started transfer.
TEST(UsbDataTransfer, WithoutADeviceTheCommandsSaySoAndTheBarStaysEmpty) {
    Transfer t(5);
    // Unplugged: every device call fails.
    t.dev.deviceCount = 0;
    t.dev.fileList = std::nullopt;
    t.dev.massStorageResult = 0;
    t.h.Click(IDC_USB_REFRESH);
    t.h.Click(IDC_USB_STORAGE_OFF);
    t.h.Click(IDC_USB_STORAGE_ON);
    // Three commands, three times the same text: the missing device takes the place of each
    // command's own failure message.
    EXPECT_EQ(t.h.boxes.Texts(), (std::vector<std::wstring>(3, Text(IDS_USB_NO_DEVICE))));
    EXPECT_EQ(t.page.FileList()->List()->RowCount(), 0);

    t.Start();
    ASSERT_TRUE(t.Ended());
    EXPECT_EQ(t.Log(),
              (std::vector<std::wstring>{Text(IDS_USB_STARTED), Text(IDS_USB_LIST_EMPTY), Text(IDS_USB_ENDED)}));
    // The bar does go to 1 when the transfer starts, and is put back to 0 once nothing is found to
    // copy.
    EXPECT_EQ(t.progress, (std::vector<int>{1, 0}));
    EXPECT_EQ(t.h.Ctrl<QProgressBar>(IDC_USB_PROGRESS)->value(), 0);
}

TEST(UsbDataTransfer, FolderIsPickedAndRememberedForTheRun) {
    Transfer t;
    t.h.files.nextFolder = L"/picked/folder";
    t.h.Click(IDC_USB_BROWSE);
    EXPECT_EQ(t.h.files.folderTitles, (std::vector<std::wstring>{Text(IDS_USB_PICK_FOLDER)}));
    EXPECT_EQ(t.h.Text(IDC_USB_FOLDER), "/picked/folder");
    t.h.files.nextFolder.clear();  // cancelled: the folder stays
    t.h.Click(IDC_USB_BROWSE);
    EXPECT_EQ(t.h.Text(IDC_USB_FOLDER), "/picked/folder");
    // Saving and loading are called directly. The folder typed in between is dropped, because
    // loading brings back the one that was saved.
    t.h.Save();
    t.h.Type(IDC_USB_FOLDER, "/other");
    t.h.Load();
    EXPECT_EQ(t.h.Text(IDC_USB_FOLDER), "/picked/folder");
}

// A folder named in another page: shown readably, copied into by its bytes,
// where the next pick opens, and kept so for the next transfer.
TEST(UsbDataTransfer, AFolderNamedInAnotherPageIsCopiedIntoByItsBytes) {
    for (const testkit::ForeignName& name : testkit::ForeignNames()) {
        SCOPED_TRACE(name.kind);
        Transfer t;
        const std::string folder = t.out.path() + "/" + name.bytes;
        fs::create_directories(folder);
        // From here on the path travels as wide text that must turn back into the same bytes. The
        // edit shows a readable form, which need not be the name on disk.
        t.h.files.nextFolder = plat::PathFromNative(folder);
        t.h.Click(IDC_USB_BROWSE);
        EXPECT_EQ(t.h.Text(IDC_USB_FOLDER).toStdString(), t.out.path() + "/" + name.shown);
        // A round trip through saving and loading, with another folder typed in between, so the
        // bytes have to come from what was saved and not from a leftover in the page.
        t.h.Save();
        t.h.Type(IDC_USB_FOLDER, "/other");
        t.h.Load();
        t.List({{"/rec/a.dat", "bytes"}});
        t.Tick({0});
        t.Start();
        ASSERT_TRUE(t.Ended());
        EXPECT_EQ(ReadAll(fs::path(folder) / "rec/a.dat"), "bytes");
        // One file in the whole temporary folder rules out a second copy under the readable name.
        EXPECT_EQ(t.SavedFiles(), 1);
        t.h.files.nextFolder.clear();
        t.h.Click(IDC_USB_BROWSE);
        // One start folder is recorded for each click on browse. The second tells where the picker
        // opened, even though that pick was cancelled.
        ASSERT_EQ(t.h.files.folderStarts.size(), 2u);
        EXPECT_EQ(testkit::EscapedBytes(plat::PathToNative(t.h.files.folderStarts[1])), testkit::EscapedBytes(folder));
    }
}

TEST(DialogDevFileList, HeaderClicksTickAllThenNone) {
    Transfer t;
    t.List({{"/a", "1"}, {"/b", "22"}, {"/c", "333"}});
    CDialogDevFileList* files = t.page.FileList();
    CReportList* list = files->List();
    // Starts with an entry that is not in the list, to show that the result replaces what the
    // vector held.
    std::vector<DevFileRecord> checked{{"/stale", 1}};
    files->GetCheckedFiles(checked);
    EXPECT_TRUE(checked.empty());

    // A real mouse click in the middle of the column, so the header's own search for the column
    // under the pointer is tested too.
    auto clickHeader = [&](int column) {
        QHeaderView* header = list->header();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    clickHeader(0);
    EXPECT_TRUE(list->HeaderChecked());
    for (int r = 0; r < 3; ++r) EXPECT_TRUE(list->IsChecked(r));
    list->SetChecked(1, false);  // a row of its own: the header stays
    EXPECT_TRUE(list->HeaderChecked());
    files->GetCheckedFiles(checked);
    ASSERT_EQ(checked.size(), 2u);
    EXPECT_EQ(checked[0].Path, "/a");
    EXPECT_EQ(checked[1].Path, "/c");
    clickHeader(1);  // the size column does nothing
    EXPECT_TRUE(list->HeaderChecked());
    // The header is still ticked although row 1 is not, so this click clears all rows instead of
    // ticking the missing one.
    clickHeader(0);
    EXPECT_FALSE(list->HeaderChecked());
    for (int r = 0; r < 3; ++r) EXPECT_FALSE(list->IsChecked(r));
}

TEST(DialogDevFileList, SizesAndLogLines) {
    Transfer t;
    CDialogDevFileList* files = t.page.FileList();
    // Filled without the device. 1023 is the last size shown in bytes and 1024 the first in KB; 3u
    // << 30 is 3221225472, which fits in 32 bits only as an unsigned number.
    files->SetFiles({{"/a", 1023}, {"/b", 1024}, {"/c", 1u << 20}, {"/d", 3u << 30}});
    files->RefillList();
    const char* sizes[] = {"1023 Bytes", "1.000 KB", "1.000 MB", "3.000 GB"};
    for (int r = 0; r < 4; ++r) EXPECT_EQ(files->List()->Text(r, 1), sizes[r]);

    CDialogDevListTransferInfo* log = t.page.TransferLog();
    log->AppendLog(L"abc");
    EXPECT_EQ(log->List()->Text(0, 0), ">09:05:03.007  abc");
    QAction* clear = log->List()->findChild<QAction*>(QString::number(ID_DEV_LOG_CLEAR));
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), "清空");
    clear->trigger();
    EXPECT_EQ(log->List()->RowCount(), 0);

    auto* tabs = t.page.findChild<CTabHost*>(QString::number(IDC_USB_TABS));
    // The page stays open while the language changes, so the tab, the menu action and the column
    // header must take new texts in place.
    t.h.SetLanguage(testkit::UiLanguage::English);
    EXPECT_EQ(tabs->tabText(1).toStdWString(), Text(IDS_USB_TAB_LOG));
    EXPECT_EQ(clear->text().toStdWString(), Text(IDS_DEV_LOG_CLEAR));
    EXPECT_EQ(files->List()->headerItem()->text(1).toStdWString(), Text(IDS_DEV_FILE_COL_SIZE));
}

// The page in the main window at a laptop's size, in both languages: the log
// of a copy names the logger the files came from, and a copy asked for once
// another logger is the program's is refused with a box naming the logger the
// list is of. No text is cut (LS_SHOTS_DIR: pictures for a look).
TEST(UsbDataTransfer, FitsTheFirstWindow) {
    RUN_ON_VIRTUAL_SCREEN("USB_FIT_ON_XVFB", "1366x768x24");
    Transfer t;
    testkit::FirstWindow window(1);
    window.Show(IDD_USB_TRANSFER_PAGE, &t.page);
    // Kept aside because each round changes the model, and the next round must list its files from
    // the first logger again.
    const DevConnectInfo logger = t.dev.device;
    const std::wstring first = DeviceTitleText(logger);
    for (auto [language, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
        SCOPED_TRACE(tag);
        t.h.SetLanguage(language);
        window.SetLanguage(language);
        t.dev.device = logger;
        t.List({{"/rec/a.dat", "abc"}});
        t.Tick({0});
        t.Start();
        ASSERT_TRUE(t.Ended());
        // Ticked again, so the refusal can't be put down to an empty selection.
        t.Tick({0});
        t.dev.device.Model = 2;  // another logger is the program's now
        t.h.boxes.shown.clear();
        t.h.Click(IDC_USB_START);
        ASSERT_EQ(t.h.boxes.shown.size(), 1u);
        const auto box = t.h.boxes.shown[0];
        // The box names the logger that the files were listed from, not the one connected now.
        EXPECT_EQ(box.text, FillSpecs(Text(IDS_USB_LIST_OF_OTHER), {{L"%s", first}}));
        t.page.findChild<CTabHost*>(QString::number(IDC_USB_TABS))->setCurrentIndex(1);
        const auto problems = window.LookProblems(language == testkit::UiLanguage::English);
        EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
        window.ShotIfAsked(std::string("usb_copy_log_") + tag);
        // The harness only records boxes, so an equal one is built from the recorded caption, text
        // and style to have something to picture.
        std::unique_ptr<QMessageBox> shown = CQtMessageBoxHost::CreateBox(&t.page, box.caption, box.text, box.style);
        testkit::ShotIfAsked(shown.get(), std::string("usb_list_of_other_box_") + tag);
    }
}

}  // namespace
