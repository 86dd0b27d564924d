// The cloud device data dialog over the program's device and cloud managers
// and a scripted cloud library whose record-file download a test script plays.
#include "app/kit/ReportList.h"
#include "app/pages/device/DialogCloudDeviceData.h"
#include "app/pages/device/DialogCloudDeviceDataIds.h"
#include "app/pages/device/tests/CloudFixture.h"
#include "platform/FileUtil.h"
#include "testkit/ForeignTexts.h"
#include "testkit/TestUtil.h"
#include "testkit/Wait.h"
#include "testkit/fakes/CallGate.h"
#include "testkit/pages/DialogInput.h"

#include <QDateTimeEdit>
#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cloud_data {

namespace {

using cloudtest::CloudFixture;
using testkit::ClickIn;
using testkit::TextIn;

NVX_RecFileEntry Entry(const std::string& name, std::uint32_t size, std::uint64_t time) {
    NVX_RecFileEntry e{};
    cloudtest::SetField(e.name, name);
    e.size = size;
    e.time = time;
    return e;
}

NVX_RecFileList Page(const std::vector<NVX_RecFileEntry>& entries, std::uint32_t count) {
    NVX_RecFileList page{};
    for (std::size_t i = 0; i < entries.size() && i < kNvxMaxRecFiles; ++i) page.entries[i] = entries[i];
    page.count = count;
    if (!entries.empty()) page.stopTime = entries.back().time;
    return page;
}

// One file request as the scripted library saw it.
struct Asked {
    std::string name, path;
    std::uint32_t tag;
};

class CloudDataTest : public ::testing::Test, public CloudFixture {
protected:
    CloudDataTest() : CloudFixture(16) {
        setenv("TZ", "UTC", 1);
        tzset();
        nvx->userData = cloudtest::Account({{"P1", "TERVIXFD-PB1"}});
        devices.OpenCloudDevice(0, 16);
        dlg.SetClock([] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)); });
        QObject::connect(
            &dlg, &CDialogCloudDeviceData::report, &dlg,
            [this](int kind, int value) { ended += kind == kKindState && value == kStateEnded; }, Qt::QueuedConnection);
    }
    ~CloudDataTest() override {
        unsetenv("TZ");
        tzset();
    }

    // Lists `names` and ticks them all.
    void ListAndTick(const std::vector<std::string>& names) {
        std::vector<NVX_RecFileEntry> entries;
        for (const std::string& n : names) entries.push_back(Entry(n, 1000, 1700000000));
        nvx->pages = {Page(entries, static_cast<std::uint32_t>(entries.size()))};
        ClickIn(&dlg, IDC_FETCH);
        ASSERT_TRUE(Settle(dlg));
        for (int row = 0; row < List()->RowCount(); ++row) List()->SetChecked(row, true);
    }
    // The download the scripted library plays: per file, `play` runs on the
    // worker with the request and answers the result.
    void Script(std::function<int(const NVX_RecFileRequest&)> play) {
        nvx->handlers[NVX_CMD_GET_REC_FILE] = [this, play](NVX_DeviceHandle, void* in, void*) {
            const auto* r = static_cast<const NVX_RecFileRequest*>(in);
            {
                std::lock_guard lock(askedLock);
                asked.push_back({r->name, r->localPath, r->tag});
            }
            return play(*r);
        };
    }
    std::vector<Asked> Requests() {
        std::lock_guard lock(askedLock);
        return asked;
    }
    // Waits until the window has taken the end of the next run.
    bool RunOut() {
        const int expected = ++runs;
        return Pump([&] { return ended >= expected && dlg.GetState() == CSafeThread::STATE_IDLE; });
    }
    bool Started() {
        return Pump([this] { return dlg.IsTransferring(); });
    }
    CReportList* List() { return dlg.Ctrl<CReportList>(IDC_LIST); }
    std::wstring State() { return TextIn(&dlg, IDC_STATE).toStdWString(); }

    testkit::TempDir out;
    CDialogCloudDeviceData dlg{&cloud};
    int ended = 0;  // end reports the window took
    int runs = 0;
    std::mutex askedLock;
    std::vector<Asked> asked;
    testkit::CallGate gate;
};

TEST_F(CloudDataTest, PickersAndTheFileList) {
    dlg.EnsureBuilt();
    auto* start = dlg.Ctrl<QDateTimeEdit>(IDC_START_TIME);
    auto* end = dlg.Ctrl<QDateTimeEdit>(IDC_END_TIME);
    EXPECT_EQ(start->displayFormat(), "yyyy-MM-dd HH:mm:ss");
    EXPECT_EQ(start->text(), "2023-05-06 07:08:09");
    EXPECT_EQ(end->text(), "2024-05-06 07:08:09");
    EXPECT_EQ(end->maximumDateTime(), QDateTime(QDate(3000, 12, 31), QTime(23, 59, 59)));
    EXPECT_EQ(start->minimumDateTime(), QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0)));

    // A start after the end goes to the device as it is; no file lies in such a range.
    start->setDateTime(QDateTime(QDate(2024, 6, 1), QTime(0, 0, 0)));
    nvx->pages = {Page({Entry("a.bin", 1000, 1717200000u)}, 1)};
    ClickIn(&dlg, IDC_FETCH);
    ASSERT_TRUE(Settle(dlg));
    ASSERT_EQ(nvx->queries.size(), 1u);
    EXPECT_EQ(nvx->queries[0].startTime, 1717200000u);
    EXPECT_EQ(nvx->queries[0].stopTime, 1714979289u);
    EXPECT_EQ(List()->RowCount(), 0);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"文件列表为空!"}));
    h.boxes.shown.clear();
    nvx->queries.clear();

    // A full page asks on.
    end->setDateTime(QDateTime(QDate(2024, 7, 1), QTime(0, 0, 0)));
    std::vector<NVX_RecFileEntry> full;
    for (int i = 0; i < kNvxMaxRecFiles; ++i) full.push_back(Entry("f" + std::to_string(i) + ".bin", 1536, 1717200000u + i));
    nvx->pages = {Page(full, kNvxMaxRecFiles)};
    nvx->handlers[NVX_CMD_GET_REC_FILE_INFO] = [&](NVX_DeviceHandle, void* in, void* o) {
        nvx->queries.push_back(*static_cast<NVX_RecFileQuery*>(in));
        if (nvx->pages.empty()) return 11;  // the second page fails
        std::memcpy(o, &nvx->pages.front(), sizeof(NVX_RecFileList));
        nvx->pages.pop_front();
        return 0;
    };
    ClickIn(&dlg, IDC_FETCH);
    ASSERT_TRUE(Settle(dlg));
    ASSERT_FALSE(nvx->queries.empty());
    EXPECT_EQ(nvx->queries[0].startTime, 1717200000u);
    EXPECT_EQ(nvx->queries[0].stopTime, 1719792000u);
    // What came before the failure is listed without a message.
    EXPECT_TRUE(h.boxes.shown.empty());
    ASSERT_EQ(List()->RowCount(), 100);
    EXPECT_EQ(List()->Text(0, 0), "0");
    EXPECT_EQ(List()->Text(0, 1), "f0.bin");
    EXPECT_EQ(List()->Text(0, 2), "1.500 KB");
    EXPECT_EQ(List()->Text(0, 3), "2024-06-01 00:00:00");
    EXPECT_EQ(List()->Text(99, 0), "99");

    // Nothing: the failure or the empty range says so.
    ClickIn(&dlg, IDC_FETCH);
    ASSERT_TRUE(Settle(dlg));
    nvx->handlers.erase(NVX_CMD_GET_REC_FILE_INFO);
    ClickIn(&dlg, IDC_FETCH);
    ASSERT_TRUE(Settle(dlg));
    EXPECT_EQ(List()->RowCount(), 0);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"获取文件列表失败!", L"文件列表为空!"}));
}

TEST_F(CloudDataTest, FolderChecksAndAThreeFileRunEndingAtTheSecond) {
    dlg.EnsureBuilt();
    ListAndTick({"a.bin", "../b.bin", "c.bin"});
    dlg.Ctrl<QLineEdit>(IDC_FOLDER)->clear();
    ClickIn(&dlg, IDC_DOWNLOAD);
    List()->SetChecked(0, false);
    List()->SetChecked(1, false);
    List()->SetChecked(2, false);
    const std::string folder = out.file("dl");
    testkit::TypeInto(&dlg, IDC_FOLDER, QString::fromStdString(folder));
    ClickIn(&dlg, IDC_DOWNLOAD);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{L"目标文件夹为空!", L"文件列表为空!"}));
    for (int row = 0; row < 3; ++row) List()->SetChecked(row, true);

    Script([&](const NVX_RecFileRequest& r) {
        r.callback(r.context, 40.0F);
        r.callback(r.context, 40.0F);  // no change: not posted again
        r.callback(r.context, 100.0F);
        if (std::string(r.name) == "../b.bin") return 15;
        return testkit::WriteFile(r.localPath, "bytes") ? 0 : 16;
    });
    ClickIn(&dlg, IDC_DOWNLOAD);
    ASSERT_TRUE(RunOut());
    EXPECT_EQ(TextIn(&dlg, IDC_FOLDER).toStdString(), folder + "/");
    EXPECT_EQ(settings.DstFolder, QString::fromStdString(folder + "/").toStdWString());
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);  // the third is never asked
    EXPECT_EQ(requests[0].path, folder + "/a.bin");
    EXPECT_EQ(requests[1].name, "../b.bin");
    EXPECT_EQ(requests[1].path, folder + "/b.bin");  // inside the folder whatever the device calls it
    EXPECT_EQ(requests[1].tag, requests[0].tag + 1);
    EXPECT_TRUE(std::filesystem::exists(folder + "/a.bin"));
    EXPECT_EQ(TextIn(&dlg, IDC_COUNTER), "1/3");
    EXPECT_EQ(TextIn(&dlg, IDC_FILE_NAME), "../b.bin");
    EXPECT_EQ(TextIn(&dlg, IDC_PERCENT), "100.00%");
    EXPECT_EQ(dlg.Ctrl<QProgressBar>(IDC_TOTAL_PROGRESS)->maximum(), 300);
    EXPECT_EQ(dlg.Ctrl<QProgressBar>(IDC_TOTAL_PROGRESS)->value(), 200);
    EXPECT_EQ(State(), L"下载失败：文件打开失败（错误代码 15）");
    EXPECT_TRUE(dlg.Ctrl<QPushButton>(IDC_DOWNLOAD)->isEnabled());
    EXPECT_FALSE(dlg.Ctrl<QPushButton>(IDC_CANCEL)->isEnabled());
}

TEST_F(CloudDataTest, ANameWithNothingLeftFailsWithoutARequest) {
    dlg.EnsureBuilt();
    ListAndTick({".."});
    testkit::TypeInto(&dlg, IDC_FOLDER, QString::fromStdString(out.path()));
    Script([](const NVX_RecFileRequest&) { return 0; });
    ClickIn(&dlg, IDC_DOWNLOAD);
    ASSERT_TRUE(RunOut());
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(State(), L"下载失败：文件打开失败（错误代码 15）");
}

TEST_F(CloudDataTest, CancelDuringAFileAndClosingWhileTransferring) {
    dlg.EnsureBuilt();
    ListAndTick({"a.bin", "b.bin"});
    testkit::TypeInto(&dlg, IDC_FOLDER, QString::fromStdString(out.path()));
    Script([this](const NVX_RecFileRequest& r) {
        r.callback(r.context, 10.0F);
        gate.Pass();
        return r.callback(r.context, 20.0F) == 0 ? 20 : 0;
    });
    gate.Close();
    ClickIn(&dlg, IDC_DOWNLOAD);
    ASSERT_TRUE(gate.WaitHeld());
    ASSERT_TRUE(Started());
    EXPECT_EQ(State(), L"正在传输中!");
    EXPECT_FALSE(dlg.Ctrl<QPushButton>(IDC_DOWNLOAD)->isEnabled());
    // Neither Esc nor the close box ends it.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &esc);
    dlg.close();
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>(2, L"数据正在传输中，请取消数据传输后重试!")));
    EXPECT_EQ(dlg.result(), 0);

    ClickIn(&dlg, IDC_CANCEL);
    EXPECT_EQ(dlg.ContinueFlag(), 0);
    gate.Open();
    ASSERT_TRUE(RunOut());
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_EQ(State(), L"下载失败：用户取消（错误代码 20）");
    ClickIn(&dlg, IDCANCEL);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(CloudDataTest, AStopBetweenFilesEndsTheRun) {
    dlg.EnsureBuilt();
    ListAndTick({"a.bin", "b.bin"});
    testkit::TypeInto(&dlg, IDC_FOLDER, QString::fromStdString(out.path()));
    // The state text after each report, in the order the window took them.
    std::vector<std::wstring> states;
    QObject::connect(
        &dlg, &CDialogCloudDeviceData::report, &dlg,
        [&](int kind, int value) {
            if (kind == kKindResult || (kind == kKindState && value == kStateStopped)) states.push_back(State());
        },
        Qt::QueuedConnection);
    Script([this](const NVX_RecFileRequest&) {
        gate.Pass();
        return 0;
    });
    gate.Close();
    ClickIn(&dlg, IDC_DOWNLOAD);
    ASSERT_TRUE(gate.WaitHeld());
    ASSERT_TRUE(Started());
    ClickIn(&dlg, IDC_CANCEL);
    gate.Open();
    ASSERT_TRUE(RunOut());
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_EQ(states, (std::vector<std::wstring>{L"用户停止传输", L"传输结束"}));
    EXPECT_EQ(TextIn(&dlg, IDC_COUNTER), "1/2");
}

TEST_F(CloudDataTest, AStallCancelsAfterTwoMinutes) {
    dlg.EnsureBuilt();
    ListAndTick({"a.bin"});
    testkit::TypeInto(&dlg, IDC_FOLDER, QString::fromStdString(out.path()));
    Script([this](const NVX_RecFileRequest& r) {
        gate.Pass();
        return r.callback(r.context, 1.0F) == 0 ? 20 : 0;
    });
    gate.Close();
    ClickIn(&dlg, IDC_DOWNLOAD);
    ASSERT_TRUE(gate.WaitHeld());
    ASSERT_TRUE(Pump([this] { return h.timers.IsRunning(&dlg, kStallTimer); }));
    EXPECT_EQ(h.timers.running.at({&dlg, kStallTimer}).milliseconds, 1000);
    for (int tick = 0; tick < 120; ++tick) h.timers.Fire(&dlg, kStallTimer);
    EXPECT_EQ(dlg.ContinueFlag(), 1);
    h.timers.Fire(&dlg, kStallTimer);
    EXPECT_EQ(dlg.ContinueFlag(), 0);
    gate.Open();
    ASSERT_TRUE(RunOut());
    EXPECT_EQ(State(), L"传输超时，请重试!");  // the cancel's result keeps it
    EXPECT_FALSE(h.timers.IsRunning(&dlg, kStallTimer));

    testkit::ShotIfAsked(&dlg, "cloud_data_zh");
    h.SetLanguage(testkit::UiLanguage::English);
    testkit::ShotIfAsked(&dlg, "cloud_data_en");
}

// A large file moves a hundredth of a percent at a time (20 MB of 2 GB is one
// per cent): a step every two seconds is progress, three minutes of it no stall.
TEST_F(CloudDataTest, AHundredthOfAPercentIsProgress) {
    dlg.EnsureBuilt();
    ListAndTick({"big.bin"});
    testkit::TypeInto(&dlg, IDC_FOLDER, QString::fromStdString(out.path()));
    std::atomic<int> hundredths{100};
    std::atomic<bool> done{false};
    Script([&](const NVX_RecFileRequest& r) {
        int reported = -1;
        while (!done) {
            const int now = hundredths.load();
            if (now != reported && r.callback(r.context, static_cast<float>(now) / 100.0F) == 0) return 20;
            reported = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    });
    ClickIn(&dlg, IDC_DOWNLOAD);
    ASSERT_TRUE(Pump([this] { return h.timers.IsRunning(&dlg, kStallTimer); }));
    for (int step = 0; step < 90; ++step) {
        const int now = ++hundredths;
        const QString shown = QString::asprintf("%d.%02d%%", now / 100, now % 100);
        ASSERT_TRUE(Pump([&] { return TextIn(&dlg, IDC_PERCENT) == shown; })) << shown.toStdString();
        h.timers.Fire(&dlg, kStallTimer);
        h.timers.Fire(&dlg, kStallTimer);
    }
    EXPECT_EQ(dlg.ContinueFlag(), 1);
    done = true;
    ASSERT_TRUE(RunOut());
    EXPECT_EQ(State(), L"传输结束");
}

// A 2 GB file at 1 KB/s, on the test's clock: each second (a tick of the
// stall timer) the library reports once, one KB further on, which moves the
// file by far less than the hundredth of a per cent shown. It is never
// cancelled for being slow: five minutes of it end as a whole download. A
// download whose pieces stop coming, while the library still reports, is
// cancelled after two minutes. (The guard watches what the library reports,
// not the per cent shown, as a once-a-second look at the shown per cent would
// cancel this download after three and a half minutes.)
TEST_F(CloudDataTest, ADownloadThatStillMovesIsNeverCancelledForBeingSlow) {
    constexpr double kFileBytes = 2147483647.0;  // the largest file the device lists
    dlg.EnsureBuilt();
    ListAndTick({"big.bin"});
    testkit::TypeInto(&dlg, IDC_FOLDER, QString::fromStdString(out.path()));
    for (const bool silentAtTheEnd : {false, true}) {
        SCOPED_TRACE(silentAtTheEnd ? "pieces stop coming" : "pieces keep coming");
        std::atomic<std::uint64_t> arrived{1u << 30};  // half way
        std::atomic<int> asked{0}, reported{0};         // reports the test asked for, and made
        std::atomic<bool> done{false};
        Script([&](const NVX_RecFileRequest& r) {
            for (int made = 0; !done;) {
                if (asked.load() == made) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                const float percent = static_cast<float>(static_cast<double>(arrived.load()) * 100.0 / kFileBytes);
                const int goOn = r.callback(r.context, percent);
                reported = ++made;
                if (goOn == 0) return kResultCancelled;
            }
            return 0;
        });
        ClickIn(&dlg, IDC_DOWNLOAD);
        ASSERT_TRUE(Pump([this] { return h.timers.IsRunning(&dlg, kStallTimer); }));
        // One second: the library reports what has come, then the stall timer ticks.
        auto second = [&](std::uint64_t bytes) {
            arrived += bytes;
            const int now = ++asked;
            if (!Pump([&] { return reported.load() == now; })) return false;
            h.timers.Fire(&dlg, kStallTimer);
            return true;
        };
        for (int s = 0; s < 300; ++s) ASSERT_TRUE(second(1024)) << s;
        EXPECT_EQ(dlg.ContinueFlag(), 1);
        if (silentAtTheEnd) {
            for (int s = 0; s < 120; ++s) ASSERT_TRUE(second(0)) << s;
            EXPECT_EQ(dlg.ContinueFlag(), 1);
            ASSERT_TRUE(second(0));
            EXPECT_EQ(dlg.ContinueFlag(), 0);
            ASSERT_TRUE(second(0));  // the library sees the cancel at its next report
        }
        done = true;
        ASSERT_TRUE(RunOut());
        EXPECT_EQ(State(), silentAtTheEnd ? L"传输超时，请重试!" : L"传输结束");
    }
}

TEST_F(CloudDataTest, TheResultLineNamesTheCauseAndShowsWhole) {
    // A device that stopped answering, and a file whose MD5 differs from the
    // device's: the line says so (not that the file could not be saved) and
    // shows whole in the window as it stands, in both languages.
    struct Case {
        testkit::UiLanguage language;
        int result;
        const wchar_t* text;
    };
    const Case cases[] = {
        {testkit::UiLanguage::Chinese, 11, L"下载失败：设备响应超时（错误代码 11）"},
        {testkit::UiLanguage::Chinese, 23, L"下载失败：收到的文件与设备上的文件不一致（MD5 校验失败）（错误代码 23）"},
        {testkit::UiLanguage::English, 11, L"Download failed: Device reply timed out (error code 11)"},
        {testkit::UiLanguage::English, 23,
         L"Download failed: the file received differs from the one on the device (MD5 check failed) (error code 23)"},
        {testkit::UiLanguage::Chinese, 25, L"下载失败：与云端消息服务器的连接中断，文件没有保存（错误代码 25）"},
        {testkit::UiLanguage::English, 25,
         L"Download failed: the connection to the cloud's message server broke off; the file was not saved (error "
         L"code 25)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        h.SetLanguage(c.language);
        CDialogCloudDeviceData window(&cloud);
        window.SetClock([] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)); });
        window.EnsureBuilt();
        window.show();
        QCoreApplication::processEvents();
        nvx->pages = {Page({Entry("a.bin", 1000, 1700000000)}, 1)};
        ClickIn(&window, IDC_FETCH);
        ASSERT_TRUE(Settle(window));
        window.Ctrl<CReportList>(IDC_LIST)->SetChecked(0, true);
        testkit::TypeInto(&window, IDC_FOLDER, QString::fromStdString(out.path()));
        Script([&c](const NVX_RecFileRequest&) { return c.result; });
        ClickIn(&window, IDC_DOWNLOAD);
        ASSERT_TRUE(Pump([&] { return !TextIn(&window, IDC_STATE).isEmpty() && !window.IsTransferring() &&
                                      window.GetState() == CSafeThread::STATE_IDLE; }));
        ASSERT_TRUE(Pump([&] { return TextIn(&window, IDC_STATE).toStdWString() == c.text; }))
            << TextIn(&window, IDC_STATE).toStdString();
        QCoreApplication::processEvents();
        // Seen whole: all its lines, inside what the window shows (the part of a
        // scrolled window that is in view).
        auto* line = window.Ctrl<QLabel>(IDC_STATE);
        EXPECT_GE(line->height(), line->heightForWidth(line->width()));
        QWidget* view = &window;
        for (QWidget* w = line->parentWidget(); w && w != &window; w = w->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) view = area->viewport();
        const QRect seen(line->mapTo(view, QPoint(0, 0)), line->size());
        EXPECT_TRUE(view->rect().contains(seen)) << seen.bottom() << " > " << view->rect().bottom() << ", "
                                                 << seen.right() << " > " << view->rect().right();
        testkit::ShotIfAsked(&window, std::string("cloud_data_failure_") +
                                          (c.language == testkit::UiLanguage::English ? "en_" : "zh_") +
                                          std::to_string(c.result));
    }
}

TEST_F(CloudDataTest, TheWindowAnswersWhileTheListComesAndClosingEndsIt) {
    // The device is asked page by page; the first page is held in the library.
    std::vector<NVX_RecFileEntry> full;
    for (int i = 0; i < kNvxMaxRecFiles; ++i) full.push_back(Entry("f" + std::to_string(i), 10, 1700000000u - i));
    std::atomic<int> pages{0};
    nvx->handlers[NVX_CMD_GET_REC_FILE_INFO] = [&](NVX_DeviceHandle, void*, void* o) {
        ++pages;
        gate.Pass();
        const NVX_RecFileList page = Page(full, kNvxMaxRecFiles);
        std::memcpy(o, &page, sizeof(page));
        return 0;
    };
    dlg.EnsureBuilt();
    gate.Close();
    cloudtest::LoopProbe probe;
    ClickIn(&dlg, IDC_FETCH);
    ASSERT_TRUE(gate.WaitHeld());
    EXPECT_TRUE(Pump([&] { return probe.ticks >= 5; }));
    EXPECT_TRUE(dlg.IsBusy());
    for (int id : {IDC_FETCH, IDC_DOWNLOAD}) EXPECT_FALSE(dlg.Ctrl<QPushButton>(id)->isEnabled()) << id;
    EXPECT_TRUE(dlg.Ctrl<QPushButton>(IDCANCEL)->isEnabled());
    // Closed while the device answers: the listing asks no further page.
    ClickIn(&dlg, IDCANCEL);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    gate.Open();
    ASSERT_TRUE(cloud.Lane().WaitIdle(testkit::kHangBound));
    EXPECT_EQ(pages.load(), 1);
    EXPECT_TRUE(h.boxes.shown.empty());
}

// A folder named in another page: shown readably, downloaded into by its
// bytes, kept so in the settings, and where the next pick opens.
TEST_F(CloudDataTest, AFolderNamedInAnotherPageIsDownloadedIntoByItsBytes) {
    dlg.EnsureBuilt();
    ListAndTick({"a.bin"});
    Script([&](const NVX_RecFileRequest& r) { return testkit::WriteFile(r.localPath, "bytes") ? 0 : 16; });
    for (const testkit::ForeignName& name : testkit::ForeignNames()) {
        SCOPED_TRACE(name.kind);
        const std::string folder = out.file(name.bytes);
        h.files.nextFolder = plat::PathFromNative(folder);
        ClickIn(&dlg, IDC_BROWSE);
        EXPECT_EQ(TextIn(&dlg, IDC_FOLDER).toStdString(), out.file(name.shown));
        ClickIn(&dlg, IDC_DOWNLOAD);
        ASSERT_TRUE(RunOut());
        EXPECT_EQ(testkit::ReadFile(folder + "/a.bin"), "bytes");
        EXPECT_EQ(TextIn(&dlg, IDC_FOLDER).toStdString(), out.file(name.shown) + "/");
        EXPECT_EQ(testkit::EscapedBytes(plat::PathToNative(settings.DstFolder)), testkit::EscapedBytes(folder + "/"));
        h.files.nextFolder.clear();
        ClickIn(&dlg, IDC_BROWSE);
        EXPECT_EQ(testkit::EscapedBytes(plat::PathToNative(h.files.folderStarts.back())), testkit::EscapedBytes(folder + "/"));
    }
}

TEST_F(CloudDataTest, BrowsePicksTheFolder) {
    dlg.EnsureBuilt();
    h.files.nextFolder = L"/data/records";
    ClickIn(&dlg, IDC_BROWSE);
    EXPECT_EQ(h.files.folderTitles, (std::vector<std::wstring>{L"选择目标文件夹"}));
    EXPECT_EQ(TextIn(&dlg, IDC_FOLDER), "/data/records");
    h.files.nextFolder.clear();
    ClickIn(&dlg, IDC_BROWSE);
    EXPECT_EQ(TextIn(&dlg, IDC_FOLDER), "/data/records");
}

}  // namespace

}  // namespace cloud_data
