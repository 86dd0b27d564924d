/*
 * Tests start-up, the single running copy, crash dumps, language switching and the splash. What
 * needs a second process is run by starting this same test program again with a filter for one
 * child test, which gets its folder through an environment variable and skips itself when that is
 * missing. The tests of the whole application use a fixture that supplies the program folder, fake
 * devices and settings. Queued language changes reach the frame only when events are processed, so
 * the tests do that before they look at it.
 */
#include "app/shell/start/ConfigToolApp.h"

#include "app/shell/frame/MainFrame.h"
#include "app/shell/start/SingleInstance.h"
#include "app/shell/navigation/ConfigTree.h"
#include "app/shell/navigation/ProjectModuleNode.h"
#include "app/shell/navigation/ProjectWorkspace.h"
#include "app/shell/start/SplashDlg.h"
#include "app/shell/tests/ShellTestKit.h"
#include "testkit/QtTestApp.h"
#include "testkit/fakes/FakeDeviceManager.h"

#include <QElapsedTimer>
#include <QLockFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>

namespace shelltest {

namespace {

// The link names the running executable, so a child is this very test program whatever folder or
// name it was started with.
std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Runs one test of this program in a child process with the given environment.
QProcess* StartChild(const QString& test, const QStringList& env) {
    // The caller owns the process object; the tests hold it in a unique_ptr.
    auto* child = new QProcess;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Only the first '=' divides name from value: "A=b=c" sets A to "b=c".
    for (const QString& kv : env) e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    child->setProcessEnvironment(e);
    child->start(QString::fromStdString(SelfPath()), {QStringLiteral("--gtest_filter=") + test});
    return child;
}

// Waits for the child while this process keeps answering its local server.
bool WaitServing(QProcess* child, int ms) {
    QElapsedTimer t;
    t.start();
    // Both calls are needed: processEvents lets the server in this process answer, and
    // waitForFinished notices the child's end. One long wait would leave the child unanswered
    // until its own wait of 1000 ms runs out and it reports StartAnyway.
    while (child->state() != QProcess::NotRunning && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        child->waitForFinished(20);
    }
    return child->state() == QProcess::NotRunning;
}

// The second copy: only meaningful inside the child process.
TEST(SingleInstanceChild, SecondCopy) {
    // In an ordinary run of all tests the variable is not set, so the test skips and takes no
    // lock.
    const char* dir = getenv("LS_INSTANCE_DIR");
    if (!dir) GTEST_SKIP() << "runs as a child of SingleInstance tests";
    testkit::EnsureQtApp();
    CSingleInstance instance(QStringLiteral("lsinstancetest"), QString::fromUtf8(dir));
    const auto r = instance.Acquire();
    // The result goes to the parent as a number on standard output: First is 0, RaisedOther 1 and
    // StartAnyway 2.
    printf("RESULT=%d\n", static_cast<int>(r));
}

// Finds the digit among the other output of the test run. A child that was skipped or crashed
// printed no RESULT line and gives -1, which equals no Result value.
int ChildResult(QProcess* child) {
    const std::string out = child->readAllStandardOutput().toStdString();
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("RESULT=(\\d)"))) return -1;
    return std::stoi(m[1]);
}

TEST(SingleInstance, ASecondProcessRaisesTheFirstAndEnds) {
    testkit::EnsureQtApp();
    testkit::TempDir dir;
    CSingleInstance first(QStringLiteral("lsinstancetest"), QString::fromStdString(dir.path()));
    // The lock stays with this object to the end of the test, so both children below find it
    // taken.
    ASSERT_EQ(first.Acquire(), CSingleInstance::Result::First);
    QWidget window;
    first.SetMainWindow(&window);
    int raised = 0;
    // The signal is emitted only when a request arrived and a window was there to raise.
    QObject::connect(&first, &CSingleInstance::raiseRequested, [&] { ++raised; });

    std::unique_ptr<QProcess> child(
        StartChild("SingleInstanceChild.SecondCopy", {"LS_INSTANCE_DIR=" + QString::fromStdString(dir.path())}));
    // Has to be WaitServing, since the answer to the child comes from the event loop of this
    // process.
    ASSERT_TRUE(WaitServing(child.get(), testkit::kHangBoundMs));
    EXPECT_EQ(ChildResult(child.get()), static_cast<int>(CSingleInstance::Result::RaisedOther));
    EXPECT_EQ(raised, 1);
    // The window was never shown by the test; RaiseWindow made it visible.
    EXPECT_TRUE(window.isVisible());

    // Once the window mark is gone (the first copy closes), a second copy starts normally.
    first.SetMainWindow(nullptr);
    // The lock is still held and the server still listens, but without a window it closes the
    // connection instead of answering.
    child.reset(StartChild("SingleInstanceChild.SecondCopy", {"LS_INSTANCE_DIR=" + QString::fromStdString(dir.path())}));
    ASSERT_TRUE(WaitServing(child.get(), testkit::kHangBoundMs));
    EXPECT_EQ(ChildResult(child.get()), static_cast<int>(CSingleInstance::Result::StartAnyway));
}

TEST(SingleInstance, StaleOrWindowlessLocksStartNormally) {
    testkit::EnsureQtApp();
    testkit::TempDir dir;
    CSingleInstance probe(QStringLiteral("lsstale"), QString::fromStdString(dir.path()));
    // A lock file left by a process that no longer exists.
    const pid_t pid = fork();
    // The child takes the lock and leaves through _exit, which runs no destructors, so QLockFile
    // does not remove its file. The exit code tells whether the lock was taken.
    if (pid == 0) {
        QLockFile lock(probe.LockPath());
        _exit(lock.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    // Waiting also reaps the child: until then its process id still exists, and the lock would not
    // count as stale.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_EQ(status, 0);
    // Makes sure there is a stale file to take over; without it Acquire would return First for the
    // simpler reason that nobody had locked.
    ASSERT_TRUE(std::filesystem::exists(probe.LockPath().toStdString()));
    EXPECT_EQ(probe.Acquire(), CSingleInstance::Result::First);

    // A lock held by a live holder that serves no window (still starting, or hung).
    testkit::TempDir other;
    CSingleInstance second(QStringLiteral("lsstale"), QString::fromStdString(other.path()));
    QLockFile held(second.LockPath());
    // The lock is held by a bare QLockFile with no local server behind it, so the connection
    // attempt in Acquire fails and the copy starts anyway.
    ASSERT_TRUE(held.tryLock(0));
    EXPECT_EQ(second.Acquire(), CSingleInstance::Result::StartAnyway);
}

TEST(SingleInstance, EachDisplayOfAUserHasItsOwnCopy) {
    testkit::EnsureQtApp();
    // One folder for every session, as the temporary folder is without XDG_RUNTIME_DIR.
    testkit::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    // Whether a variable was set is kept apart from its value, so that the end of the test can
    // tell an empty variable from a missing one.
    const bool hadDisplay = qEnvironmentVariableIsSet("DISPLAY"), hadWayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    const QByteArray oldDisplay = qgetenv("DISPLAY"), oldWayland = qgetenv("WAYLAND_DISPLAY");
    auto use = [](const char* x, const char* wayland) {
        qputenv("DISPLAY", x);
        // An empty name means no Wayland session, so the variable is removed and DISPLAY decides.
        if (*wayland) qputenv("WAYLAND_DISPLAY", wayland);
        else qunsetenv("WAYLAND_DISPLAY");
    };
    use(":1", "");
    // The display is read in the constructor, so use() must come before each object is made; later
    // changes do not affect this one.
    CSingleInstance first(QStringLiteral("lsdisplay"), folder);
    ASSERT_EQ(first.Acquire(), CSingleInstance::Result::First);
    // The screen number is cut off, so ":1.0" and ":1" are one display. A Wayland name is taken
    // before DISPLAY, so the last case differs although its X display is the same.
    const struct {
        const char* x;
        const char* wayland;
        bool same;
    } cases[] = {{":1", "", true}, {":1.0", "", true}, {":2", "", false}, {":1", "wayland-1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.x) + " " + c.wayland);
        use(c.x, c.wayland);
        // Only the names are compared; without Acquire this object takes no lock and starts no
        // server.
        CSingleInstance other(QStringLiteral("lsdisplay"), folder);
        EXPECT_EQ(other.LockPath() == first.LockPath(), c.same);
        EXPECT_EQ(other.ServerName() == first.ServerName(), c.same);
    }
    // A second desktop of the same user starts a copy of its own.
    use(":2", "");
    CSingleInstance second(QStringLiteral("lsdisplay"), folder);
    // The first copy still holds its lock in the same folder, so First shows that the two displays
    // use separate lock files.
    EXPECT_EQ(second.Acquire(), CSingleInstance::Result::First);
    if (hadDisplay) qputenv("DISPLAY", oldDisplay);
    else qunsetenv("DISPLAY");
    if (hadWayland) qputenv("WAYLAND_DISPLAY", oldWayland);
    else qunsetenv("WAYLAND_DISPLAY");
}

TEST(CrashDumpChild, Crash) {
    if (!getenv("LS_CRASH_DIR")) GTEST_SKIP() << "runs as a child of CrashDump tests";
    // Set before the writer is installed, because the dump folder is worked out and handed over at
    // that moment.
    plat::SetProgramDirForTesting(getenv("LS_CRASH_DIR"));
    ASSERT_TRUE(CConfigToolApp::InstallCrashDumpWriter());
    // Ends the process, so this runs only in the child; the parent then looks at what was left in
    // the folder.
    std::raise(SIGSEGV);
}

TEST(CrashDump, ACrashLeavesADumpNamedAfterVersionAndTime) {
    testkit::EnsureQtApp();
    testkit::TempDir dir;
    std::unique_ptr<QProcess> child(StartChild("CrashDumpChild.Crash", {"LS_CRASH_DIR=" + QString::fromStdString(dir.path())}));
    ASSERT_TRUE(child->waitForFinished(testkit::kHangBoundMs));
    // Either an end by signal or an exit code other than 0 passes; only a normal end with code 0
    // would mean that the child did not crash.
    EXPECT_NE(child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0, true);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() + "/crash")) names.push_back(e.path().filename());
    // Exactly one file: none would mean the writer did not work, and the test reads names[0] next.
    ASSERT_EQ(names.size(), 1u);
    // The 14 digits are the time as YYYYMMDDhhmmss, four for the year and two for each of the five
    // other parts.
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(logstudio_V2\.66\.11_\d{14}\.dmp)"))) << names[0];
}

// Gives each test a settings object, a program folder and an application that is built but not
// started. Members are destroyed in reverse order of declaration, after TearDown has already ended
// the application and the settings.
class ShellStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The Qt application has to exist before a test creates the frame and its widgets.
        testkit::EnsureQtApp();
        global = std::make_unique<CGenGlobal>();
        global->LoadLanguageList();
    }
    void TearDown() override {
        // The application goes before the settings object, which it uses for the language list and
        // the saved choice.
        app.reset();
        global.reset();
    }
    ProgramFolder folder;
    testkit::TempDir lockDir;
    testkit::FakeDeviceManager devices;
    // Declared after devices, whose address it takes, so it is gone before the fake manager is
    // destroyed.
    testkit::ScopedDeviceMgr installDevices{&devices};
    ScriptedBoxes boxes;
    std::unique_ptr<CGenGlobal> global;
    std::unique_ptr<CConfigToolApp> app = std::make_unique<CConfigToolApp>();
};

// The texts keep their '&' mnemonics, so the expected titles must contain them too.
QStringList MenuTitles(QMenuBar* bar) {
    QStringList t;
    for (QAction* a : bar->actions()) t << a->text();
    return t;
}

TEST_F(ShellStartTest, StartsAndSwitchesLanguageBetweenTheResourceFiles) {
    ASSERT_TRUE(app->InitInstance(QString::fromStdString(lockDir.path())));
    CMainFrame* frame = app->MainFrame();
    // Delivers the OnLanguageChanged call that loading the saved language queued during
    // InitInstance.
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(MenuTitles(frame->menuBar()),
              (QStringList{"文件(&F)", "视图(&V)", "设备(&D)", "帮助(&H)", "&Language"}));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("TERVIX配置工具 [TERVIX-KC1]"));

    // 40000 + 1 selects entry 1, the English one.
    app->OnLanguageCommand(40001);
    QCoreApplication::processEvents();
    EXPECT_EQ(MenuTitles(frame->menuBar()), (QStringList{"&File", "&View", "&Device", "&Help", "&Language"}));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("TERVIX Configuration Tool [TERVIX-KC1]"));
    QTabWidget* tabs = frame->Tabs();
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("CAN"));
    // This tab is not the current one, whose title is "CAN", so a change of language must rename
    // tabs in the background as well.
    EXPECT_EQ(tabs->tabText(frame->PageTabIndex(CPageManager::GetInstance().GetPage(14))), QStringLiteral("Data Converter"));
    EXPECT_EQ(global->GetCurLangIndex(), 1);
    // The check mark follows the choice; the choice is kept for the next start.
    QMenu* languages = frame->menuBar()->findChild<QMenu*>(QStringLiteral("LanguageMenu"));
    ASSERT_NE(languages, nullptr);
    EXPECT_FALSE(languages->actions()[0]->isChecked());
    EXPECT_TRUE(languages->actions()[1]->isChecked());
    // ApplyLanguage saves the choice at once, so the file can be checked while the application
    // still runs.
    EXPECT_NE(testkit::ReadFile(folder.file("language/config.ini")).find("Sel=1"), std::string::npos);

    // An entry that does not exist changes nothing.
    app->OnLanguageCommand(40007);
    QCoreApplication::processEvents();
    EXPECT_EQ(global->GetCurLangIndex(), 1);

    app->OnLanguageCommand(40000);
    QCoreApplication::processEvents();
    EXPECT_EQ(MenuTitles(frame->menuBar()).front(), QStringLiteral("文件(&F)"));
}

// On an English screen (chosen from the Language menu) the tree's GPS Track
// item starts the track viewer beside the program, and the viewer's language
// file names logstudio's English resources, so that the viewer speaks
// English too; back in Chinese, the file follows.
TEST_F(ShellStartTest, TheTrackViewerStartedFromTheTreeSpeaksTheLanguageShown) {
    ASSERT_TRUE(app->InitInstance(QString::fromStdString(lockDir.path())));
    CMainFrame* frame = app->MainFrame();
    const std::string viewerLanguage = folder.file("language/trackview.json");
    // No viewer installed: nothing is written for it.
    EXPECT_FALSE(std::filesystem::exists(viewerLanguage));
    ASSERT_TRUE(testkit::WriteFile(folder.file("trackview"), "#!/bin/sh\n"));  // the viewer beside the program
    QString started;
    // Stands in for starting a process: it notes the path and reports success. It refers to a
    // local variable, so it must be taken out before the test ends.
    CLaunchOnlineGPSTrackNode::SetLauncher([&](const QString& p) { return started = p, true; });
    DevConnectInfo kd2;
    kd2.Model = 3;  // a model with the GPS track item
    kd2.ConnKind = DevConnUsb;
    frame->SwitchDeviceType(kd2, FALSE);
    const struct {
        UINT command;
        const char* file;
    } languages[] = {{40001, R"({"file":"en_us.xml","langid":1033})"}, {40000, R"({"file":"zh_cn.xml","langid":2052})"}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.file);
        app->OnLanguageCommand(l.command);
        // The change of language reaches the frame through a queued call, which has to run before
        // the item is clicked.
        QCoreApplication::processEvents();
        // Cleared so that the path noted in the first pass cannot satisfy the check in the second.
        started.clear();
        CConfigTree* tree = frame->Tree();
        tree->setCurrentItem(tree->FindModuleItem(28));
        EXPECT_EQ(tree->Workspace().OnClick(QPoint(), 0), 28);
        EXPECT_EQ(started.toStdString(), folder.file("trackview"));
        // The whole content is compared, so file name and language id must change together: 1033
        // is 0x0409, and 2052 is 0x0804.
        EXPECT_EQ(testkit::ReadFile(viewerLanguage), l.file);
    }
    // The launcher is shared beyond this test, and its lambda refers to the local variable
    // started.
    CLaunchOnlineGPSTrackNode::SetLauncher(nullptr);
}

TEST_F(ShellStartTest, AMissingLanguageFileLeavesTheLanguageAsItWas) {
    ASSERT_TRUE(app->InitInstance(QString::fromStdString(lockDir.path())));
    QCoreApplication::processEvents();
    // Removed after start-up, so the entry is still in the loaded list and only reading its file
    // can fail.
    std::filesystem::remove(folder.file("language/en_us.xml"));
    EXPECT_FALSE(app->ApplyLanguage(1, 0x0409, L"english", L"en_us.xml"));
    // Only a base name inside language/ is ever looked up, so the folders in this path lead
    // nowhere and the call returns FALSE.
    EXPECT_FALSE(app->ApplyLanguage(1, 0x0409, L"english", L"../../etc/passwd"));
    // The index is set only after a resource has loaded, so both failed calls leave it at 0.
    EXPECT_EQ(global->GetCurLangIndex(), 0);
}

// The program folder of the build holds a splash image of our own, large
// enough for the progress track, and the splash shows it.
TEST(SplashDlg, TheBuildShipsASplashImageThatShows) {
    testkit::EnsureQtApp();
    const QString path = QString::fromStdString(testkit::BinDir() + "/splash.jpg");
    const QImage image(path);
    ASSERT_FALSE(image.isNull()) << path.toStdString();
    // Below 500 x 300 Render draws neither track nor text, and the pixel check further down would
    // have nothing to find.
    EXPECT_GE(image.width(), 500);
    EXPECT_GE(image.height(), 300);
    // The track and the progress line are drawn over it.
    const QImage at10 = CSplashDlg::Render(image, 10, QStringLiteral("TERVIX V2.66.11"));
    // At step 10 the green line runs from x 120 to 153, so x 130 lies on it.
    EXPECT_EQ(at10.pixelColor(130, 250).green(), 255);
    ASSERT_TRUE(CSplashDlg::ShowSplash(path));
    EXPECT_NE(CSplashDlg::Instance(), nullptr);
    EXPECT_EQ(CSplashDlg::Instance()->size(), image.size());
    // Only one splash can exist; left in place it would make a later ShowSplash return false.
    CSplashDlg::DestroySplash();
}

TEST(SplashDlg, ProgressLinesOnlyOnLargeImages) {
    testkit::EnsureQtApp();
    QImage big(600, 320, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::black);
    const QImage at10 = CSplashDlg::Render(big, 10, QString());
    EXPECT_EQ(at10.pixelColor(130, 250).green(), 255);       // green progress
    // The green line ends at x 153 and the track at 450, so x 300 shows the bare track.
    EXPECT_EQ(at10.pixelColor(300, 250).red(), 0xF5);        // grey track beyond it
    // The ticker counts on without a limit: at 150 ms a step, a start-up longer than about 15 s
    // passes step 100.
    const QImage after = CSplashDlg::Render(big, 101, QString());
    EXPECT_EQ(after.pixelColor(130, 250).red(), 0xF5);       // past the last step: track only

    QImage small(400, 320, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::black);
    // The image is high enough but only 400 wide, and both sizes must be reached, so it comes back
    // unchanged.
    EXPECT_EQ(CSplashDlg::Render(small, 10, QString()), small);
}

}  // namespace

}  // namespace shelltest
