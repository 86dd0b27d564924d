/*
 * Drives the update dialog with no network and no real clock: a fake download service answers for
 * the version text and the installer, a manual timer host ticks on demand, and scripted boxes
 * record what the user was asked. A test builds a dialog on these fakes, starts a check by a click
 * or by the automatic mode, and pumps Qt events until the check ends or the progress timer
 * appears. It then compares the log with the language strings by id. The fake's switches are
 * shared with the dialog's worker, so a test sets them before the step that reads them.
 */
#include "app/shell/update/DialogCheckUpdate.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/shell/ids/ShellIds.h"
#include "platform/CodePage.h"
#include "app/shell/tests/ShellTestKit.h"
#include "testkit/QtTestApp.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

namespace shelltest {

namespace {

// Serves a version text at once; the installer's state comes from the test.
class FakeFetch : public ICloudFetch {
public:
    // One step above the V2.66.11 the dialog shows as its own version, so by default a check finds
    // something newer; a test that wants no update sets V2.66.11 here.
    std::string version = "V2.66.12";
    std::atomic<bool> versionHangs{false};  // the version download never ends
    std::atomic<bool> versionFails{false};  // the server cannot be reached
    // Atomic, like its neighbours, because the test changes it while a dialog is already polling
    // the download.
    std::atomic<int> installerState{kCloudDownloadRunning};
    std::atomic<int> received{0}, total{0};
    std::atomic<int> installerStarts{0}, versionStarts{0}, cancels{0};

    int CloudSetCfg(int, const char*, int) override { return 1; }
    // Hands out handles 1, 2, 3 and so on and remembers the kind of each, which is how the status
    // call tells the two downloads apart. The version text is on disk before the call returns, so
    // a later "finished" is true at once; for the installer no file is written, the start is just
    // counted.
    int CloudDownload(int kind, const std::string& path, int* handle) override {
        std::lock_guard lock(m_mutex);
        const int h = ++m_next;
        m_kinds[h] = kind;
        if (kind == kCloudKindVersionText) ++versionStarts;
        if (kind == kCloudKindVersionText)
            testkit::WriteFile(path, "[Version]\r\nappName=logstudio_setup\r\nlatestVersion=" + version + "\r\nSHA1=00\r\n");
        else
            ++installerStarts;
        *handle = h;
        return 1;
    }
    int CloudGetDownloadStatus(int handle, CloudDownloadProgress* p) override {
        std::lock_guard lock(m_mutex);
        // A handle that was never given out is answered with 0 and leaves the progress untouched.
        if (!m_kinds.count(handle)) return 0;
        if (m_kinds[handle] == kCloudKindVersionText) {
            // Failure wins over hanging when both switches are set; with neither, the first poll
            // already finds the version text finished.
            p->state = versionFails  ? kCloudDownloadFailed
                       : versionHangs ? kCloudDownloadRunning
                                      : kCloudDownloadFinished;
            return 1;
        }
        p->state = installerState;
        p->received = received;
        p->total = total;
        return 1;
    }
    // The comma counts the cancel first and then returns 1, whatever the count has reached.
    int CloudCancelDownload(int) override { return ++cancels, 1; }
    std::string CloudGetDownloadError(int) override { return versionFails ? "Could not resolve host" : ""; }

private:
    std::mutex m_mutex;
    std::map<int, int> m_kinds;
    int m_next = 0;
};

// Timers that tick only when the test says so.
class ManualTimers : public ITimerHost {
public:
    // The map is declared before m_previous, so it already exists when this object is installed as
    // the host; the destructor puts the earlier host back for the next test.
    ManualTimers() : m_previous(SetTimerHost(this)) {}
    ~ManualTimers() override { SetTimerHost(m_previous); }
    std::map<int, std::function<void()>> running;
    void SetTimer(QObject*, int id, int, std::function<void()> tick) override { running[id] = std::move(tick); }
    void KillTimer(QObject*, int id) override { running.erase(id); }
    void Tick(int id) {
        auto it = running.find(id);
        if (it != running.end()) it->second();
    }

private:
    ITimerHost* m_previous;
};

// Results reach the dialog through the event loop, so waiting has to pump it rather than sleep.
// The condition is asked once more after the loop, so one that came true in the last pass still
// counts at the time limit.
bool WaitFor(const std::function<bool()>& done, int ms = testkit::kHangBoundMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

std::wstring Line(UINT id) { return LoadLangString(id) + L"\r\n"; }

// Members go in reverse order: the settings object first, then the boxes, timers and download
// service, and the program folder last. A dialog made inside a test body is gone before any of
// them.
class DialogCheckUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object has to stand before a dialog's widgets can be made.
        testkit::EnsureQtApp();
        global = std::make_unique<CGenGlobal>();
    }
    ProgramFolder folder;
    FakeFetch fetch;
    ManualTimers timers;
    ScriptedBoxes boxes;
    std::unique_ptr<CGenGlobal> global;
};

TEST_F(DialogCheckUpdateTest, ManualCheckAsksThenFollowsTheDownload) {
    global->UpdateAutoCheck = 1;
    // The address merely has to be non-empty, so that the dialog has a server to ask; the fake
    // ignores it and opens no connection.
    auto dlg = std::make_unique<CDialogCheckUpdate>(false, true, nullptr, fetch, "127.0.0.1:1");
    dlg->EnsureBuilt();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg->LogText().empty());  // nothing starts by itself
    EXPECT_TRUE(dlg->Ctrl<QCheckBox>(CDialogCheckUpdate::IDC_AUTO_CHECK)->isChecked());
    EXPECT_EQ(dlg->Ctrl<QLabel>(CDialogCheckUpdate::IDC_VERSION)->text(), QStringLiteral("当前版本 : V2.66.11"));

    dlg->OnBnClickedCheck();
    EXPECT_FALSE(dlg->Ctrl<QPushButton>(CDialogCheckUpdate::IDC_CHECK)->isEnabled());
    // The progress timer appears after the version was read, the question answered and the
    // installer started, so its presence marks the end of that whole chain.
    ASSERT_TRUE(WaitFor([&] { return timers.running.count(CDialogCheckUpdate::kTimerId) > 0; }))
        << QString::fromStdWString(dlg->LogText()).toStdString();
    EXPECT_EQ(dlg->LogText(), Line(844) + Line(840) + L"V2.66.12\r\n");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, LoadLangString(843));
    EXPECT_EQ(fetch.installerStarts, 1);

    fetch.installerState = kCloudDownloadProgress;
    fetch.received = 50;
    fetch.total = 200;
    timers.Tick(CDialogCheckUpdate::kTimerId);
    // 50 of 200 bytes is a quarter, written with two decimals as 25.00%.
    EXPECT_TRUE(dlg->LogText().ends_with(LoadLangString(838) + L"25.00%\r\n"));
    dlg->OnBnClickedClear();
    timers.Tick(CDialogCheckUpdate::kTimerId);
    // Clearing empties the log but leaves the download and its timer running: the next tick writes
    // its progress line into an empty log.
    EXPECT_EQ(dlg->LogText(), LoadLangString(838) + L"25.00%\r\n");

    // Closing with the box cleared turns the automatic check off and cancels the download.
    dlg->Ctrl<QCheckBox>(CDialogCheckUpdate::IDC_AUTO_CHECK)->setChecked(false);
    dlg->reject();
    EXPECT_EQ(global->UpdateAutoCheck, 0);
    EXPECT_FALSE(dlg->IsTimerRunning());
    // At least one, since closing may cancel more than one handle.
    EXPECT_GE(fetch.cancels, 1);
}

TEST_F(DialogCheckUpdateTest, AutomaticModeStartsAtOnceAndDownloadsWithoutAsking) {
    CDialogCheckUpdate dlg(true, false, nullptr, fetch, "127.0.0.1:1");
    // With the first argument true, building the dialog is what starts the check; no click
    // follows.
    dlg.EnsureBuilt();
    ASSERT_TRUE(WaitFor([&] { return dlg.IsTimerRunning(); }));
    EXPECT_TRUE(boxes.shown.empty());
    fetch.installerState = kCloudDownloadFailed;
    timers.Tick(CDialogCheckUpdate::kTimerId);
    EXPECT_TRUE(dlg.LogText().ends_with(Line(837)));
    EXPECT_FALSE(dlg.IsTimerRunning());
    EXPECT_TRUE(dlg.Ctrl<QPushButton>(CDialogCheckUpdate::IDC_CHECK)->isEnabled());
}

TEST_F(DialogCheckUpdateTest, NoNewerVersionAndASecondClick) {
    fetch.version = "V2.66.11";
    CDialogCheckUpdate dlg(false, true, nullptr, fetch, "127.0.0.1:1");
    dlg.EnsureBuilt();
    dlg.OnBnClickedCheck();
    dlg.OnBnClickedCheck();
    EXPECT_EQ(dlg.LogText(), Line(844) + Line(846));
    ASSERT_TRUE(WaitFor([&] { return !dlg.IsChecking(); }));
    EXPECT_TRUE(dlg.LogText().ends_with(Line(841)));
}

TEST_F(DialogCheckUpdateTest, ACheckThatReachesNothingSaysItFailedAndWhy) {
    fetch.versionFails = true;
    CDialogCheckUpdate dlg(false, true, nullptr, fetch, "127.0.0.1:1");
    dlg.EnsureBuilt();
    dlg.OnBnClickedCheck();
    ASSERT_TRUE(WaitFor([&] { return !dlg.IsChecking(); }));
    EXPECT_EQ(dlg.LogText(), Line(844) + Line(845) + L"Could not resolve host\r\n");
    EXPECT_EQ(dlg.LogText().find(LoadLangString(841)), std::wstring::npos);
    EXPECT_TRUE(dlg.Ctrl<QPushButton>(CDialogCheckUpdate::IDC_CHECK)->isEnabled());
}

// Without an update server in the settings a check asks nobody and says
// plainly where the server is set.
TEST_F(DialogCheckUpdateTest, WithoutAServerTheCheckSaysWhereToSetOne) {
    ASSERT_TRUE(global->UpdateServer.empty());
    // No address is passed, so the dialog takes the one from the settings, which is empty here.
    CDialogCheckUpdate dlg(false, true, nullptr, fetch);
    dlg.EnsureBuilt();
    dlg.OnBnClickedCheck();
    QCoreApplication::processEvents();
    std::wstring said = LoadLangString(IDS_NO_UPDATE_SERVER);
    // The text must contain %s: without it find gives npos and replace throws, which fails the
    // test.
    said.replace(said.find(L"%s"), 2, plat::Utf8ToWide(CGenGlobal::SettingsPath()));
    EXPECT_EQ(dlg.LogText(), said + L"\r\n");
    EXPECT_NE(said.find(L"UpdateServer="), std::wstring::npos);
    EXPECT_EQ(fetch.versionStarts, 0);
    EXPECT_FALSE(dlg.IsChecking());
    EXPECT_TRUE(dlg.Ctrl<QPushButton>(CDialogCheckUpdate::IDC_CHECK)->isEnabled());

    // Named in the settings, it is the one asked.
    global->UpdateServer = L"127.0.0.1:1";
    EXPECT_EQ(UpdateServerSetting(), "127.0.0.1:1");
    CDialogCheckUpdate named(false, true, nullptr, fetch);
    named.EnsureBuilt();
    named.OnBnClickedCheck();
    ASSERT_TRUE(WaitFor([&] { return !named.IsChecking(); }));
    // The count is 1 over both dialogs, so the first one really asked nobody.
    EXPECT_EQ(fetch.versionStarts, 1);
}

// Ticking the check at start-up with no update server set says, there and
// then, that nothing will be checked and where the server is set; clearing
// the box, or ticking it with a server named, says nothing.
TEST_F(DialogCheckUpdateTest, TickingTheStartUpCheckWithoutAServerSaysSo) {
    std::wstring said = LoadLangString(IDS_NO_UPDATE_SERVER);
    said.replace(said.find(L"%s"), 2, plat::Utf8ToWide(CGenGlobal::SettingsPath()));
    struct Case {
        const char* name;
        const char* server;
        int before;  // the setting when the dialog opens
        std::wstring log;
    };
    const Case cases[] = {
        {"ticked, no server", "", 0, said + L"\r\n"},
        {"cleared, no server", "", 1, L""},
        {"ticked, a server named", "127.0.0.1:1", 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        global->UpdateAutoCheck = c.before;
        // The address is passed outright, so an empty one here stands for no server whatever the
        // settings say.
        CDialogCheckUpdate dlg(false, true, nullptr, fetch, c.server);
        dlg.EnsureBuilt();
        dlg.Ctrl<QCheckBox>(CDialogCheckUpdate::IDC_AUTO_CHECK)->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(dlg.LogText(), c.log);
        dlg.accept();
        // One click flips the box and accept stores it: a start value of 1 ends as 0, and 0 ends
        // as 1.
        EXPECT_EQ(global->UpdateAutoCheck, c.before ? 0 : 1);
        EXPECT_EQ(fetch.versionStarts, 0);
    }
}

TEST_F(DialogCheckUpdateTest, ClosingDuringTheCheckCancelsAndWaitsForTheWorker) {
    fetch.versionHangs = true;
    auto dlg = std::make_unique<CDialogCheckUpdate>(true, false, nullptr, fetch, "127.0.0.1:1");
    dlg->EnsureBuilt();
    // Waits until the download has truly begun; closing earlier would leave nothing to cancel.
    ASSERT_TRUE(WaitFor([&] { return fetch.versionStarts > 0; }));
    dlg->accept();
    // The dialog is destroyed before events are pumped again, so a result still on its way would
    // have no dialog left to land in.
    dlg.reset();
    // The worker was told to stop and was waited for: nothing arrives afterwards.
    QCoreApplication::processEvents();
    EXPECT_GE(fetch.cancels, 1);
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace

}  // namespace shelltest
