// The shell as a user meets it on a real X display (a virtual screen of the
// test's own, 1366x768): the start-up with a default file that cannot be read
// whole, and the lock keys' panes.
#include "app/shell/start/ConfigToolApp.h"
#include "app/shell/start/SplashDlg.h"
#include "app/shell/frame/MainFrame.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/MessageBoxHost.h"
#include "foundation/Utility.h"
#include "platform/FileUtil.h"
#include "platform/ProfileIni.h"
#include "app/shell/tests/ShellFrameFixture.h"
#include "testkit/QtTestApp.h"
#include "testkit/TestUtil.h"
#include "testkit/VirtualScreen.h"
#include "testkit/xdisplay/XDisplay.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace shelltest {

namespace {

QString ShotPath(const std::string& name) {
    return QString::fromStdString(testkit::BinDir() + "/../tests/" + name);
}

// Calls `seen` once for each message box the program shows, from inside the
// box's own loop (the box is up and waits for its answer), then answers it
// with its default button as a user's Enter does.
class BoxWatch : public QObject {
public:
    explicit BoxWatch(std::function<void(QMessageBox&)> seen) : m_seen(std::move(seen)) {
        qApp->installEventFilter(this);
    }
    ~BoxWatch() override { qApp->removeEventFilter(this); }
    int shown = 0;
    int answered = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && event->type() == QEvent::Show) {
            ++shown;
            QPointer<QMessageBox> held(box);
            QMetaObject::invokeMethod(
                this,
                [this, held] {
                    if (held) m_seen(*held);
                    if (held) QTest::keyClick(held.data(), Qt::Key_Return);
                    if (held && held->isVisible()) {
                        ADD_FAILURE() << "Enter did not answer the box";
                        held->done(0);
                    }
                    ++answered;
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void(QMessageBox&)> m_seen;
};

}  // namespace

// A default file cut short (a card copied before it was written whole) is
// told once the splash is gone, over the main window, in the language the
// user chose; OK answers it and the program goes on.
TEST(ShellOnDisplay, ADamagedDefaultIsToldOverTheWindowInTheUsersLanguage) {
    RUN_ON_VIRTUAL_SCREEN("SHELL_NOTICE_ON_XVFB", "1366x768x24");
    testkit::EnsureQtApp();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    testkit::XDisplayClient display;
    ASSERT_TRUE(display.IsOpen());
    const std::string shipped = testkit::ReadFile(testkit::SourceDir() + "/app/files/config/defconfigkd3.dtu");
    const std::string cut = shipped.substr(0, shipped.find("[GPS]\r\n"));
    ASSERT_LT(cut.size(), shipped.size());
    // And a CAN FD document cut in half, which no load can take.
    const std::string document = testkit::ReadFile(testkit::SourceDir() + "/app/files/config/defconfigfdpb1.json");
    const std::string half = document.substr(0, document.size() / 2);

    struct Language {
        int sel;
        const char* name;
        std::wstring head;  // how the notice begins
    };
    const Language languages[] = {
        {0, "zh", L"文件中有些配置项无法按原样读取"},
        {1, "en", L"Some settings of the file could not be read as they are written"},
    };
    for (const Language& language : languages) {
        SCOPED_TRACE(language.name);
        StartedProgram program;
        std::filesystem::copy_file(testkit::BinDir() + "/splash.jpg", program.folder.file("splash.jpg"));
        ASSERT_TRUE(plat::WriteProfileString(program.folder.file("language/config.ini"), L"LAST", L"Sel",
                                             std::to_wstring(language.sel)));
        const std::string written = PathToNative(GetDefaultConfigPath(7));
        std::filesystem::create_directories(std::filesystem::path(written).parent_path());
        ASSERT_TRUE(testkit::WriteFile(written, cut));
        const std::string writtenDocument = PathToNative(GetDefaultConfigPath(16));
        ASSERT_TRUE(testkit::WriteFile(writtenDocument, half));

        bool started = false, looked = false;
        std::wstring text;
        BoxWatch watch([&](QMessageBox& box) {
            CMainFrame* frame = program.app.MainFrame();
            text = box.text().toStdWString();
            // Until the display shows it (a bounded wait for the event, not for a time).
            for (int turn = 0; turn < 200 && !(box.windowHandle() && box.windowHandle()->isExposed()); ++turn)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            ASSERT_TRUE(box.windowHandle() && box.windowHandle()->isExposed());
            frame->repaint();
            box.repaint();
            EXPECT_TRUE(started) << "the notice held up the start";
            EXPECT_EQ(CSplashDlg::Instance(), nullptr) << "the splash is still up";
            ASSERT_TRUE(frame && frame->isVisible());
            EXPECT_EQ(QApplication::activeModalWidget(), &box);
            // On top: the box is the highest window the display shows, above the frame.
            const std::vector<unsigned long> stack = display.ViewableStack();
            ASSERT_FALSE(stack.empty());
            EXPECT_EQ(stack.back(), static_cast<unsigned long>(box.winId()));
            const auto at = [&](QWidget* w) {
                return std::find(stack.begin(), stack.end(), static_cast<unsigned long>(w->winId()));
            };
            EXPECT_LT(at(frame), at(&box));
            // Its answer is on the screen.
            QAbstractButton* ok = box.button(QMessageBox::Ok);
            ASSERT_TRUE(ok);
            const QRect okOnScreen(ok->mapToGlobal(QPoint(0, 0)), ok->size());
            EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(okOnScreen));
            frame->screen()->grabWindow(0).save(ShotPath(std::string("shell-startup-notice-") + language.name + ".png"));
            looked = true;
        });
        ASSERT_TRUE(program.Start());
        started = true;
        // The start is done; the notice comes once the window shows.
        for (int turn = 0; turn < 400 && watch.answered == 0; ++turn)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_EQ(watch.answered, 1);
        EXPECT_TRUE(looked);
        EXPECT_EQ(watch.shown, 1);
        EXPECT_EQ(text.rfind(language.head, 0), 0u) << QString::fromStdWString(text).toStdString();
        EXPECT_NE(text.find(PathFromNative(written)), std::wstring::npos);
        EXPECT_NE(text.find(PathFromNative(writtenDocument)), std::wstring::npos);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(program.app.MainFrame()->isVisible());
        program.app.MainFrame()->CloseSequence();
        // What the start could not read is kept beside the default written over it.
        EXPECT_EQ(testkit::ReadFile(PathToNative(DefaultKeptAsidePath(7))), cut);
        EXPECT_EQ(testkit::ReadFile(PathToNative(DefaultKeptAsidePath(16))), half);
    }
}

// The lock keys' panes show the keys of the keyboard the display reads (a user
// at a remote X server or VNC viewer), not the lamps of this machine.
TEST(ShellOnDisplay, TheLockPanesFollowTheDisplaysKeyboard) {
    RUN_ON_VIRTUAL_SCREEN("SHELL_LOCKS_ON_XVFB", "1366x768x24");
    testkit::EnsureQtApp();
    testkit::XDisplayClient user;  // the keyboard the user types on
    ASSERT_TRUE(user.IsOpen());
    StartedProgram program;
    ASSERT_TRUE(program.Start());
    CMainFrame* frame = program.app.MainFrame();
    auto shown = [&](int id) { return frame->statusBar()->findChild<QLabel*>(QString::number(id))->text(); };
    auto caps = [&](bool on) {
        ASSERT_TRUE(user.LockCaps(on));
        frame->UpdateCommandUI();
    };
    caps(true);
    EXPECT_EQ(shown(59137), QStringLiteral("CAP"));
    EXPECT_EQ(shown(59138), QString());
    for (const char* language : {"zh", "en"}) {
        program.app.OnLanguageCommand(std::string(language) == "zh" ? 40000 : 40001);
        for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();  // the language's texts
        frame->grab().save(ShotPath(std::string("shell-capslock-") + language + ".png"));
    }
    caps(false);
    EXPECT_EQ(shown(59137), QString());
    frame->CloseSequence();
}

}  // namespace shelltest
