// The device log dialog against the fake device manager, with its real worker
// thread: what is shown and saved, clearing, and closing during a fetch.
#include "app/device/DeviceRequest.h"
#include "app/pages/device/DialogDeviceLog.h"
#include "app/pages/device/DialogDeviceLogIds.h"
#include "foundation/Utility.h"
#include "testkit/TestUtil.h"
#include "testkit/Wait.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace device_log {

namespace {

using testkit::PageHarness;

const std::wstring kFetchFailed = L"获取设备日志失败!";

bool FetchButtonEnabled(CDialogDeviceLog& dlg) { return dlg.Ctrl<QPushButton>(IDC_FETCH)->isEnabled(); }

// Clicks fetch and waits, bounded, for the worker's message to reach the window.
void Fetch(CDialogDeviceLog& dlg) {
    testkit::ClickIn(&dlg, IDC_FETCH);
    ASSERT_TRUE(testkit::WaitUntil([&] {
        QApplication::processEvents();
        return FetchButtonEnabled(dlg);
    }));
}

QString Shown(CDialogDeviceLog& dlg) { return dlg.Ctrl<QPlainTextEdit>(IDC_LOG)->toPlainText(); }

TEST(DeviceLogDialogTest, EmptyLogThenSave) {
    PageHarness h(3);
    h.Devices().deviceLog = std::string();
    CDialogDeviceLog dlg;
    dlg.EnsureBuilt();
    Fetch(dlg);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{kFetchFailed}));
    EXPECT_EQ(h.boxes.shown[0].caption, L"提示");
    EXPECT_EQ(Shown(dlg).toStdWString(), L"正在获取设备日志信息，可能耗费较长时间，请耐心等待...");
    testkit::ClickIn(&dlg, IDC_SAVE);
    EXPECT_EQ(h.boxes.Texts().back(), L"没有日志，请先获取日志后再进行日志文件的保存!");
    EXPECT_TRUE(h.files.filters.empty());
}

TEST(DeviceLogDialogTest, DisplayedLines) {
    struct Case {
        std::string bytes;
        QString shown;  // as the edit shows it
    };
    const Case cases[] = {
        {"a\nb", "a\nb"},
        {"a\r\nb\nc", "a\nb\nc"},  // holds a "\r": taken as received
        {"\xE8\xAE\xB0\xE5\xBD\x95 ok\n", "记录 ok\n"},
        {"x\xFFy", "x\uFFFDy"},
    };
    for (const Case& c : cases) {
        PageHarness h(3);
        h.Devices().deviceLog = c.bytes;
        CDialogDeviceLog dlg;
        dlg.EnsureBuilt();
        Fetch(dlg);
        EXPECT_EQ(Shown(dlg), c.shown);
        EXPECT_EQ(dlg.LogBytes(), c.bytes);
        EXPECT_TRUE(h.boxes.shown.empty());
    }
}

TEST(DeviceLogDialogTest, SavedFileHoldsTheDeviceBytes) {
    PageHarness h(3);
    const std::string bytes = std::string("boot\r\n\xC3\xA9t\xE9 \xFF\xFE\n", 14) + std::string(1, '\0') + "end";
    h.Devices().deviceLog = bytes;
    CDialogDeviceLog dlg;
    dlg.EnsureBuilt();
    Fetch(dlg);
    testkit::TempDir dir;
    h.files.next = QString::fromStdString(dir.file("device")).toStdWString();
    testkit::ClickIn(&dlg, IDC_SAVE);
    EXPECT_EQ(h.files.exts, (std::vector<std::wstring>{L"txt"}));
    EXPECT_EQ(h.files.filters, (std::vector<std::wstring>{L"Text Files(*.txt)|*.txt|All Files(*.*)|*.*||"}));
    EXPECT_EQ(testkit::ReadFile(dir.file("device.txt")), bytes);

    // A log that could not be copied keeps the one fetched before for the next save.
    h.Devices().deviceLog = std::string("second");
    h.Devices().logCopyResult = 0;
    Fetch(dlg);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{kFetchFailed}));
    EXPECT_EQ(dlg.LogBytes(), bytes);
    // An empty log leaves nothing to save.
    h.Devices().deviceLog = std::string();
    Fetch(dlg);
    EXPECT_TRUE(dlg.LogBytes().empty());
}

TEST(DeviceLogDialogTest, SaveThatFailsSaysWhyAndKeepsTheLog) {
    PageHarness h(3);
    h.Devices().deviceLog = std::string("line 1\n");
    CDialogDeviceLog dlg;
    dlg.EnsureBuilt();
    Fetch(dlg);
    testkit::TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("taken.txt")));
    const struct {
        std::string path;
        std::wstring reason;
    } cases[] = {{dir.file("missing/device.txt"), L"文件夹不存在。"}, {dir.file("taken.txt"), L"该名称是一个文件夹。"}};
    for (const auto& c : cases) {
        const std::wstring path = QString::fromStdString(c.path).toStdWString();
        h.files.next = path;
        h.boxes.shown.clear();
        testkit::ClickIn(&dlg, IDC_SAVE);
        ASSERT_EQ(h.boxes.shown.size(), 1u) << c.path;
        EXPECT_EQ(h.boxes.shown[0].caption, L"提示");
        EXPECT_EQ(h.boxes.shown[0].text, L"保存日志文件失败!\n" + path + L"\n" + c.reason);
    }
    // The log is still held: another place takes it.
    h.files.next = QString::fromStdString(dir.file("device.txt")).toStdWString();
    testkit::ClickIn(&dlg, IDC_SAVE);
    EXPECT_EQ(testkit::ReadFile(dir.file("device.txt")), "line 1\n");
}

TEST(DeviceLogDialogTest, ClearKeepsTheText) {
    {
        PageHarness h(3);
        h.Devices().deviceLog = std::string("line 1\nline 2\n");
        CDialogDeviceLog dlg;
        dlg.EnsureBuilt();
        Fetch(dlg);
        const QString before = Shown(dlg);
        testkit::ClickIn(&dlg, IDC_CLEAR);
        h.Devices().clearLogResult = 0;
        testkit::ClickIn(&dlg, IDC_CLEAR);
        EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"设备日志已清空!", L"清空设备日志失败！"}));
        for (const auto& box : h.boxes.shown) EXPECT_EQ(box.caption, L"提示");
        EXPECT_EQ(Shown(dlg), before);
        EXPECT_EQ(h.Devices().CallCount("ClearDeviceLog"), 2);
    }
    // A cancelled password prompt clears nothing and says nothing.
    PageHarness fd(15);
    fd.Devices().device.ConnKind = DevConnTervixFdNet;
    CDialogDeviceLog guarded;
    guarded.EnsureBuilt();
    fd.modal.hook = [](QDialog&) { return IDCANCEL; };
    testkit::ClickIn(&guarded, IDC_CLEAR);
    EXPECT_EQ(fd.Devices().CallCount("ClearDeviceLog"), 0);
    EXPECT_TRUE(fd.boxes.shown.empty());
}

TEST(DeviceLogDialogTest, CloseDuringAFetch) {
    PageHarness h(3);
    auto& dev = h.Devices();
    dev.deviceLog = std::string("late log");
    dev.logGate.Close();
    auto dlg = std::make_unique<CDialogDeviceLog>();
    dlg->EnsureBuilt();
    int closed = 0;
    QObject::connect(dlg.get(), &QDialog::finished, [&closed](int) { ++closed; });
    testkit::ClickIn(dlg.get(), IDC_FETCH);
    ASSERT_TRUE(dev.logGate.WaitHeld());
    for (int id : {IDC_FETCH, IDC_SAVE, IDC_CLEAR, IDC_CLOSE})
        EXPECT_FALSE(dlg->Ctrl<QPushButton>(id)->isEnabled()) << id;

    // No: the dialog and the fetch go on.
    h.boxes.answers = {IDNO};
    dlg->reject();
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"日志正在获取中，确认退出日志获取？"}));
    EXPECT_EQ(h.boxes.shown[0].style & 0x0F, MB_YESNO);
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(dlg->IsFetching());

    // Yes: the dialog closes at once while the device call still runs, and goes.
    h.boxes.answers = {IDYES};
    dlg->reject();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(dev.logGate.Held(), 1);
    dlg.reset();

    // The late result reaches no window.
    dev.logGate.Open();
    EXPECT_TRUE(DeviceLane().WaitIdle(testkit::kHangBound));
    QApplication::processEvents();
    EXPECT_EQ(h.boxes.shown.size(), 2u);
    EXPECT_EQ(dev.CallCount("GetDeviceLog"), 1);
}

}  // namespace

namespace {

// Pictures to look at (LS_SHOTS_DIR, under Xvfb).
// Each language: texts fit, controls do not overlap, no text is empty and
// the English one holds no Chinese (LS_SHOTS_DIR: pictures for a look).
TEST(DeviceLogDialogTest, LooksRightInBothLanguages) {
    for (auto [language, name] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, {testkit::UiLanguage::English, "en"}}) {
        PageHarness h(3);
        h.SetLanguage(language);
        h.Devices().deviceLog = std::string("[2024-03-05 07:08:09] boot\n[2024-03-05 07:08:10] SD card mounted\n");
        CDialogDeviceLog dlg;
        dlg.EnsureBuilt();
        Fetch(dlg);
        const auto problems = testkit::DialogLookProblems(&dlg, dlg, language == testkit::UiLanguage::English);
        EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
        testkit::ShotIfAsked(&dlg, std::string("device_log_") + name);
    }
}

// A logger that writes its log in GBK, or part of it: each line reads as
// written, none as replacement characters; the saved file keeps the bytes.
TEST(DeviceLogDialogTest, ALoggerWritingGbkIsShownAsWritten) {
    for (auto [language, name] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, {testkit::UiLanguage::English, "en"}}) {
        PageHarness h(3);
        h.SetLanguage(language);
        // "记录开始" in UTF-8, then "存储卡已满" in GBK.
        h.Devices().deviceLog = std::string("[2024-03-05 07:08:09] \xE8\xAE\xB0\xE5\xBD\x95\xE5\xBC\x80\xE5\xA7\x8B\n"
                                            "[2024-03-05 07:08:10] \xB4\xE6\xB4\xA2\xBF\xA8\xD2\xD1\xC2\xFA\n");
        CDialogDeviceLog dlg;
        dlg.EnsureBuilt();
        Fetch(dlg);
        EXPECT_EQ(Shown(dlg), QString::fromUtf8("[2024-03-05 07:08:09] 记录开始\n[2024-03-05 07:08:10] 存储卡已满\n"));
        testkit::ShotIfAsked(&dlg, std::string("device_log_gbk_") + name);
    }
}

}  // namespace

}  // namespace device_log
