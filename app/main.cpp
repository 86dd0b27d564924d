// logstudio start-up: settings and texts, the page modules, then the shell.
#include "app/shell/start/ConfigToolApp.h"
#include "app/pages/device/DialogDataSetGetProgress.h"
#include "app/shell/settings/GenGlobal.h"
#include "app/PageModules.h"
#include "platform/secrets/SecretStore.h"
#include "app/comm/DeviceDbcMgr.h"
#include "app/comm/DeviceMgr.h"
#include "app/signals/ui/DialogDbcFileMgr.h"

#include "platform/QtFileNames.h"

#include <QApplication>

int main(int argc, char** argv) {
    // The program draws nothing with OpenGL. Plain raster windows spare the
    // first window the loading of the system's GL driver (a third of a second
    // and more on an X11 desktop).
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("logstudio"));
    // Folders and files named in another page are listed and opened by their bytes.
    plat::InstallQtFileNames();
    // A crash from here on leaves a dump in crash/.
    CConfigToolApp::InstallCrashDumpWriter();

    CKeychainSecretStore secrets;
    // Settings live from here to the end of main: read now, written at exit.
    CGenGlobal global(&secrets);
    global.LoadLanguageList();
    RegisterPageModules();
    // Every configuration download and upload runs through the transfer dialog,
    // with the DBC files of the device's channels (the DBC manager is made by the
    // first transfer that needs it).
    InstallConfigTransferDialog([] { return static_cast<IDeviceDbcFiles*>(&CDeviceDbcMgr::Instance()); });
    // The DBC file manager, for the frame, the transfer dialog and the trigger editor.
    InstallDbcFileManagerDialog();
    // The real device manager (USB, network and cloud libraries of the program
    // folder) replaces the empty one before the shell asks for devices.
    CDeviceMgr* devices = CDeviceMgr::GetInstance();

    int exitCode = 0;
    {
        CConfigToolApp shell;
        if (!shell.InitInstance()) return 0;
        devices->StartUsbWatch();
        exitCode = shell.ExitInstance(app.exec());
        devices->StopUsbWatch();
    }
    return exitCode;
}
