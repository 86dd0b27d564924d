// Pictures of the main window in both shipped languages, taken on a virtual
// screen with real fonts, for a person to look at (build/tests/shell-*.png).
#include "app/shell/start/ConfigToolApp.h"
#include "app/shell/navigation/ConfigTree.h"
#include "app/shell/update/DialogCheckUpdate.h"
#include "app/shell/bars/DialogCustomize.h"
#include "app/pages/device/DialogDataSetGetProgress.h"
#include "app/shell/start/SplashDlg.h"
#include "app/shell/frame/StatusLine.h"
#include "app/shell/frame/MainFrame.h"
#include "app/shell/start/AboutDlg.h"
#include "app/shell/bars/DevListBtn.h"
#include "app/shell/frame/ShellDialogs.h"
#include "app/shell/ids/ShellIds.h"
#include "app/kit/UiSeams.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/FileProblem.h"
#include "app/config/DeviceModelInfo.h"
#include "foundation/Utility.h"
#include "app/shell/tests/ShellFrameFixture.h"
#include "app/shell/tests/ShellTestKit.h"
#include "testkit/QtTestApp.h"
#include "testkit/TestUtil.h"
#include "testkit/VirtualScreen.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/fakes/FakeDeviceManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolTip>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace shelltest {

namespace {

// Waits until the window shows on the virtual screen, laid out at the size the
// window system gave it (bounded against a hang only): a picture then shows it
// whole, and a check sees what the user sees, however loaded the machine.
void Shown(QWidget* window) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window, testkit::kHangBoundMs)) << window->metaObject()->className();
    EXPECT_TRUE(testkit::SettleWindow(window)) << window->metaObject()->className();
}

QString ShotPath(const char* name) { return QString::fromStdString(testkit::BinDir() + "/../tests/") + QString::fromLatin1(name); }

// The whole screen with one menu of the menu bar open, as a user opens it.
void ShootMenu(CMainFrame* frame, int index, const char* name) {
    QAction* popup = frame->menuBar()->actions().value(index);
    ASSERT_TRUE(popup && popup->menu());
    frame->activateWindow();
    frame->menuBar()->setActiveAction(popup);
    testkit::WaitUntilQt([&] { return popup->menu()->isVisible(); });
    Shown(popup->menu());
    EXPECT_TRUE(popup->menu()->isVisible());
    ASSERT_TRUE(frame->screen()->grabWindow(0).save(ShotPath(name)));
    popup->menu()->hide();
    testkit::WaitUntilQt([&] { return !popup->menu()->isVisible(); });
}

// The open dialog as the load command shows it, with its file types listed.
void ShootOpenDialog(CMainFrame* frame, const char* name) {
    ScriptedPicker picker;  // answers "cancelled" and keeps the filter
    frame->ExecuteCommand(ID_LOAD_PROJECT_CONFIG);
    ASSERT_EQ(picker.filters.size(), 1u);
    QFileDialog dialog(frame, QString(), QString::fromStdWString(picker.starts[0]),
                       QString::fromStdWString(FileFilterToQt(picker.filters[0])));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    Shown(&dialog);
    QComboBox* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_TRUE(types);
    EXPECT_EQ(types->count(), 4);
    types->showPopup();
    testkit::WaitUntilQt([&] { return types->view()->isVisible(); });
    Shown(types->view()->window());
    ASSERT_TRUE(frame->screen()->grabWindow(0).save(ShotPath(name)));
    types->hidePopup();
    dialog.hide();
}

TEST(ShellScreenshot, MainWindowInBothLanguages) {
    RUN_ON_VIRTUAL_SCREEN("SHELL_ON_XVFB", "1280x900x24");
    testkit::EnsureQtApp();
    {
        StartedProgram program;
        ASSERT_TRUE(program.Start());
        CConfigToolApp& app = program.app;
        CMainFrame* frame = app.MainFrame();
        Shown(frame);
        // A model with a deep tree shows the navigation at its fullest.
        DevConnectInfo kd2;
        kd2.Model = 3;
        kd2.ConnKind = DevConnUsb;
        frame->SwitchDeviceType(kd2, FALSE);
        Shown(frame);
        ASSERT_TRUE(frame->grab().save(ShotPath("shell-zh.png")));
        ShootMenu(frame, 0, "shell-menu-file-zh.png");
        ShootMenu(frame, 2, "shell-menu-device-zh.png");
        ShootOpenDialog(frame, "shell-open-zh.png");

        QMenu devices(frame);
        FillDeviceMenu(&devices, &IsDeviceChoiceDialogInstalled);
        CheckCurrentDeviceMenuItem(&devices, 3, DevConnUsb);
        devices.popup(frame->mapToGlobal(QPoint(20, 60)));
        Shown(&devices);
        ASSERT_TRUE(devices.grab().save(ShotPath("shell-devmenu-zh.png")));
        devices.hide();

        CAboutDlg about(frame);
        about.EnsureBuilt();
        about.show();
        Shown(&about);
        ASSERT_TRUE(about.grab().save(ShotPath("shell-about-zh.png")));
        about.hide();

        app.OnLanguageCommand(40001);
        Shown(frame);
        ASSERT_TRUE(frame->grab().save(ShotPath("shell-en.png")));
        ShootMenu(frame, 0, "shell-menu-file-en.png");
        ShootMenu(frame, 2, "shell-menu-device-en.png");
        ShootOpenDialog(frame, "shell-open-en.png");

        CDialogCheckUpdate update(false, true, frame);
        update.EnsureBuilt();
        update.show();
        Shown(&update);
        ASSERT_TRUE(update.grab().save(ShotPath("shell-update-en.png")));
        update.hide();

        app.OnLanguageCommand(40000);
        Shown(frame);
        update.show();
        Shown(&update);
        ASSERT_TRUE(update.grab().save(ShotPath("shell-update-zh.png")));
        update.hide();
        frame->CloseSequence();
    }
}

// The model menu with the chosen model marked, the question before the factory
// reset and its report, on a laptop-sized screen in both languages.
TEST(ShellScreenshot, ModelMenuAndFactoryResetBoxes) {
    RUN_ON_VIRTUAL_SCREEN("SHELL_BOXES_ON_XVFB", "1366x768x24");
    testkit::EnsureQtApp();
    StartedProgram program;
    ASSERT_TRUE(program.Start());
    CConfigToolApp& app = program.app;
    CMainFrame* frame = app.MainFrame();
    frame->DeviceButton()->OnCommandChosen(static_cast<UINT>(GetModelMenuCommandId(3)));
    for (const char* language : {"zh", "en"}) {
        app.OnLanguageCommand(std::string(language) == "zh" ? 40000 : 40001);
        Shown(frame);
        QMenu* models = frame->DeviceButton()->menu();
        models->popup(frame->DeviceButton()->mapToGlobal(QPoint(0, frame->DeviceButton()->height())));
        Shown(models);
        ASSERT_TRUE(frame->screen()->grabWindow(0).save(ShotPath((std::string("shell-modelmenu-") + language + ".png").c_str())));
        models->hide();
        const std::pair<const char*, std::wstring> boxes[] = {
            {"question", LoadLangString(IDS_FACTORY_CONFIRM)},
            {"report", LoadLangString(IDS_FACTORY_PAGES_RESET) + L"\n" + LoadLangString(IDS_FACTORY_NO_DEVICE)},
        };
        for (const auto& [name, text] : boxes) {
            const bool question = std::string(name) == "question";
            std::unique_ptr<QMessageBox> box = CQtMessageBoxHost::CreateBox(
                frame, MessageBoxCaption(question ? MSG_KIND_WARNING : MSG_KIND_INFORMATION), text,
                question ? MB_OKCANCEL | MB_ICONWARNING : MB_ICONINFORMATION);
            box->show();
            Shown(box.get());
            ASSERT_TRUE(frame->screen()->grabWindow(0).save(
                ShotPath((std::string("shell-factory-") + name + "-" + language + ".png").c_str())));
            box->hide();
        }
    }
    frame->CloseSequence();
}

// Without a device: the tip of the greyed clock button says to connect one;
// after a save, the status bar names the file. On a laptop screen, both languages.
TEST(ShellScreenshot, DeviceHintAndSaveLine) {
    RUN_ON_VIRTUAL_SCREEN("SHELL_HINTS_ON_XVFB", "1366x768x24");
    testkit::EnsureQtApp();
    StartedProgram program;
    program.devices.deviceCount = 0;
    ASSERT_TRUE(program.Start());
    CConfigToolApp& app = program.app;
    CMainFrame* frame = app.MainFrame();
    // The clock dialog lives in the page modules, which this program lacks.
    GetShellDialogs().setRealTimeClock = [](QWidget*) {};
    frame->OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE, L"usb");
    ScriptedPicker picker;
    picker.next = PathFromNative(program.folder.file("project"));
    for (const char* language : {"zh", "en"}) {
        app.OnLanguageCommand(std::string(language) == "zh" ? 40000 : 40001);
        Shown(frame);
        QWidget* clock = frame->findChild<QToolBar*>(QStringLiteral("Standard"))->widgetForAction(frame->Action(ID_SET_REALTIME_CLOCK));
        ASSERT_TRUE(clock);
        EXPECT_FALSE(clock->isEnabled());
        QTest::mouseMove(clock, clock->rect().center());
        Shown(frame);
        // The pointer rests on the button: its tip comes up.
        QHelpEvent help(QEvent::ToolTip, clock->rect().center(), clock->mapToGlobal(clock->rect().center()));
        QApplication::sendEvent(clock, &help);
        testkit::WaitUntilQt([] { return QToolTip::isVisible(); });
        ASSERT_TRUE(frame->screen()->grabWindow(0).save(ShotPath((std::string("shell-nodevice-tip-") + language + ".png").c_str())));
        QToolTip::hideText();
        // The pointer leaves the button for the Save button, which the user then clicks.
        QWidget* save = frame->findChild<QToolBar*>(QStringLiteral("Standard"))->widgetForAction(frame->Action(ID_SAVE_PROJECT_CONFIG));
        QTest::mouseMove(save, save->rect().center());
        Shown(frame);
        QTest::mouseClick(save, Qt::LeftButton);
        testkit::WaitUntilQt([&] { return frame->StatusText().endsWith(QString::fromStdWString(picker.next) + ".dtu"); });
        EXPECT_TRUE(frame->StatusText().endsWith(QString::fromStdWString(picker.next) + ".dtu"));
        ASSERT_TRUE(frame->screen()->grabWindow(0).save(ShotPath((std::string("shell-saved-") + language + ".png").c_str())));
    }
    frame->CloseSequence();
    GetShellDialogs() = CShellDialogs();
}

// The windows of the shell's newer parts on a laptop screen, in both
// languages: the customise sheet's four pages, the read that failed (its
// dialog, the status line, the question before a Write), the update dialog
// without a server, the lock indicators and the splash.
TEST(ShellScreenshot, CustomizeSheetFailedReadAndUpdateWithoutServer) {
    RUN_ON_VIRTUAL_SCREEN("SHELL_NEW_ON_XVFB", "1366x768x24");
    testkit::EnsureQtApp();
    StartedProgram program;
    ASSERT_TRUE(program.Start());
    CConfigToolApp& app = program.app;
    CMainFrame* frame = app.MainFrame();
    frame->SetLockKeyReader([] { return plat::KeyboardLocks{true, true, false}; });
    GetShellDialogs().searchNetDevices = [](QWidget*, DevConnectInfo& d) {
        d.Model = 8;
        d.ConnKind = DevConnTervixNet;
        d.Ip = L"192.0.2.7";
        return true;
    };
    auto shoot = [&](const std::string& name) {
        ASSERT_TRUE(frame->screen()->grabWindow(0).save(ShotPath(name.c_str())));
    };
    for (const char* language : {"zh", "en"}) {
        const std::string lang = language;
        app.OnLanguageCommand(lang == "zh" ? 40000 : 40001);
        Shown(frame);

        CDialogCustomize sheet(*frame);
        sheet.EnsureBuilt();
        sheet.show();
        auto* tabs = sheet.Ctrl<QTabWidget>(CDialogCustomize::IDC_TABS);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            Shown(&sheet);
            shoot("shell-customize-" + std::to_string(i + 1) + "-" + lang + ".png");
        }
        sheet.hide();

        // The read after choosing a network device fails and stays on screen.
        ScriptedModal modal;
        modal.hook = [&](QDialog& d) {
            auto& dlg = static_cast<CDialogDataSetGetProgress&>(d);
            dlg.show();
            EXPECT_TRUE(testkit::WaitUntilQt([&] { return dlg.IsCloseAllowed(); }));
            Shown(&dlg);
            shoot("shell-read-failed-dialog-" + lang + ".png");
            dlg.Ctrl<QPushButton>(CDialogDataSetGetProgress::IDC_CLOSE)->click();
            return dlg.result();
        };
        program.devices.deviceImage.reset();
        InstallConfigTransferDialog();
        frame->OnDeviceModelChosen(frame->GetSelectedModel(), frame->GetSelectedDevice().ConnKind, kChoiceNetworkDevice);
        testkit::WaitUntilQt([&] { return frame->IsConfigNotFromDevice(); });
        Shown(frame);
        EXPECT_TRUE(frame->IsConfigNotFromDevice());
        shoot("shell-read-failed-status-" + lang + ".png");
        std::unique_ptr<QMessageBox> box = CQtMessageBoxHost::CreateBox(
            frame, MessageBoxCaption(MSG_KIND_WARNING), LoadLangString(IDS_ASK_WRITE_NOT_READ), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
        box->show();
        Shown(box.get());
        shoot("shell-write-question-" + lang + ".png");
        box->hide();
        frame->SwitchDeviceType(UsbDevice(3), FALSE);

        // A long status text stays inside the window.
        frame->ShowStatus(QString::fromStdWString(LoadLangString(IDS_SAVED_TO)).replace(
            QStringLiteral("%s"), QStringLiteral("/home/user/") + QString(300, QLatin1Char('x')) + QStringLiteral(".dtu")));
        Shown(frame);
        EXPECT_TRUE(frame->screen()->availableGeometry().contains(frame->frameGeometry()));
        shoot("shell-long-status-" + lang + ".png");

        CDialogCheckUpdate update(false, true, frame, DefaultCloudFetch(), "");
        update.EnsureBuilt();
        update.show();
        update.OnBnClickedCheck();
        Shown(&update);
        shoot("shell-update-no-server-" + lang + ".png");
        update.hide();
        // The check at start-up ticked with no server: said where it is ticked.
        CDialogCheckUpdate ticked(false, true, frame, DefaultCloudFetch(), "");
        ticked.EnsureBuilt();
        ticked.show();
        ticked.Ctrl<QCheckBox>(CDialogCheckUpdate::IDC_AUTO_CHECK)->setChecked(false);
        ticked.Ctrl<QCheckBox>(CDialogCheckUpdate::IDC_AUTO_CHECK)->click();
        Shown(&ticked);
        shoot("shell-update-tick-no-server-" + lang + ".png");
        ticked.hide();

        // The settings that could not be written at the close, said over the window.
        const std::wstring settings = PathFromNative(CGenGlobal::SettingsPath());
        std::unique_ptr<QMessageBox> notSaved = CQtMessageBoxHost::CreateBox(
            frame, MessageBoxCaption(MSG_KIND_ERROR),
            LoadLangString(IDS_SETTINGS_NOT_SAVED) + L"\n" + settings + L"\n" +
                FileProblemText(settings, EACCES, FileAccess::Write),
            MB_OK | MB_ICONERROR);
        notSaved->show();
        Shown(notSaved.get());
        shoot("shell-settings-not-saved-" + lang + ".png");
        notSaved->hide();
    }
    GetShellDialogs() = CShellDialogs();
    frame->CloseSequence();

    ASSERT_TRUE(CSplashDlg::ShowSplash(QString::fromStdString(testkit::BinDir() + "/splash.jpg")));
    CSplashDlg::SetText(QStringLiteral("TERVIX配置工具 V2.66.11"), 40);
    Shown(CSplashDlg::Instance());
    ASSERT_TRUE(CSplashDlg::Instance()->grab().save(ShotPath("shell-splash.png")));
    CSplashDlg::DestroySplash();
}

// The window a user gets on a laptop: inside the screen on the first start and
// on the next one, even when the size saved at the last close was larger than
// the screen, and it does not grow with another language or model.
TEST(ShellScreenshot, TheWindowFitsALaptopScreenOnFirstAndSecondStart) {
    RUN_ON_VIRTUAL_SCREEN("SHELL_FIT_ON_XVFB", "1366x768x24");
    testkit::EnsureQtApp();
    ProgramFolder folder;
    testkit::FakeDeviceManager devices;
    testkit::ScopedDeviceMgr install{&devices};
    for (int start : {1, 2}) {
        SCOPED_TRACE("start " + std::to_string(start));
        testkit::TempDir lockDir;
        CGenGlobal global;
        global.LoadLanguageList();
        CConfigToolApp app;
        ASSERT_TRUE(app.InitInstance(QString::fromStdString(lockDir.path())));
        CMainFrame* frame = app.MainFrame();
        Shown(frame);
        const QRect room = frame->screen()->availableGeometry();
        const QRect shown = frame->frameGeometry();
        EXPECT_TRUE(room.contains(shown)) << shown.width() << "x" << shown.height() << " at " << shown.x() << ","
                                          << shown.y();
        const QSize size = frame->size();
        app.OnLanguageCommand(start == 1 ? 40001 : 40000);
        Shown(frame);
        for (int model : {3, 15, 21}) {
            DevConnectInfo dev;
            dev.Model = model;
            dev.ConnKind = DevConnUsb;
            frame->SwitchDeviceType(dev, FALSE);
            Shown(frame);
        }
        EXPECT_EQ(frame->size(), size) << "the window grew by itself";
        ASSERT_TRUE(frame->screen()->grabWindow(0).save(
            ShotPath(start == 1 ? "shell-laptop-first-start.png" : "shell-laptop-second-start.png")));
        // Closed at a size the screen cannot hold (a larger screen, earlier).
        if (start == 1) frame->resize(1900, 1300);
        frame->CloseSequence();
    }
}

}  // namespace

}  // namespace shelltest
