// Pictures of the main window in both shipped languages, taken on a virtual
// screen with real fonts, for a person to look at (build/tests/shell-*.png).
#include "app/ConfigToolApp.h"
#include "app/ConfigTree.h"
#include "app/DialogCheckUpdate.h"
#include "app/MainFrame.h"
#include "app/AboutDlg.h"
#include "app/DevListBtn.h"
#include "app/tests/ShellTestKit.h"
#include "testkit/QtTestApp.h"
#include "testkit/Xvfb.h"
#include "testkit/fakes/FakeDeviceManager.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QPixmap>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace shelltest;

namespace {

#define RUN_ON_VIRTUAL_SCREEN() LS_RUN_ON_VIRTUAL_SCREEN("SHELL_ON_XVFB")

// Runs the event loop by hand for at least the given time, since the test does not call exec().
// Timers, layout and painting get their turn here; without it a grab could show a half-drawn
// window. Zero or less returns without handling events.
void Settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The folder must already exist, because QPixmap::save does not create it and would return false.
QString ShotPath(const char* name) { return QStringLiteral(LS_BIN_DIR "/../tests/") + QString::fromLatin1(name); }

TEST(ShellScreenshot, MainWindowInBothLanguages) {
    RUN_ON_VIRTUAL_SCREEN();
    testkit::EnsureQtApp();
    ProgramFolder folder;
    testkit::TempDir lockDir;
    testkit::FakeDeviceManager devices;
    testkit::ScopedDeviceMgr install(&devices);
    {
        CGenGlobal global;
        global.LoadLanguageList();
        CConfigToolApp app;
        ASSERT_TRUE(app.InitInstance(QString::fromStdString(lockDir.path())));
        CMainFrame* frame = app.MainFrame();
        Settle(500);
        // A model with a deep tree shows the navigation at its fullest.
        DevConnectInfo kd2;
        kd2.Model = 3;
        kd2.ConnKind = DevConnUsb;
        frame->SwitchDeviceType(kd2, FALSE);
        Settle(300);
        ASSERT_TRUE(frame->grab().save(ShotPath("shell-zh.png")));

        // From here to the end of the block this name hides the fake device manager. The menu is a
        // stack object with a parent, so it must be destroyed before the frame, which deletes its
        // remaining children.
        QMenu devices(frame);
        FillDeviceMenu(&devices);
        CheckCurrentDeviceMenuItem(&devices, 3, DevConnUsb);
        // Unlike exec(), popup() returns at once, which lets the test go on to take the picture.
        devices.popup(frame->mapToGlobal(QPoint(20, 60)));
        Settle(300);
        ASSERT_TRUE(devices.grab().save(ShotPath("shell-devmenu-zh.png")));
        devices.hide();

        CAboutDlg about(frame);
        about.EnsureBuilt();
        about.show();
        Settle(300);
        ASSERT_TRUE(about.grab().save(ShotPath("shell-about-zh.png")));
        about.hide();

        // Pictures taken after this command carry the "en" suffix; 40000 further down switches
        // back to "zh".
        app.OnLanguageCommand(40001);
        Settle(500);
        ASSERT_TRUE(frame->grab().save(ShotPath("shell-en.png")));

        CDialogCheckUpdate update(false, true, frame);
        update.EnsureBuilt();
        update.show();
        Settle(300);
        ASSERT_TRUE(update.grab().save(ShotPath("shell-update-en.png")));
        update.hide();

        app.OnLanguageCommand(40000);
        Settle(300);
        // The same dialog object, built under the other language and hidden during the switch, is
        // shown again, so this picture tells whether existing widgets take on the new texts.
        update.show();
        Settle(300);
        ASSERT_TRUE(update.grab().save(ShotPath("shell-update-zh.png")));
        update.hide();
        frame->CloseSequence();
    }
}

}  // namespace
