// logstudio start-up: settings and texts, the page modules, then the shell.
#include "app/ConfigToolApp.h"
#include "app/GenGlobal.h"
#include "app/PageModules.h"
#include "app/SecretStore.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("logstudio"));
    // A crash from here on leaves a dump in crash/.
    CConfigToolApp::InstallCrashDumpWriter();

    CKeychainSecretStore secrets;
    // Settings live from here to the end of main: read now, written at exit.
    CGenGlobal global(&secrets);
    global.LoadLanguageList();
    RegisterPageModules();

    int exitCode = 0;
    {
        CConfigToolApp shell;
        if (!shell.InitInstance()) return 0;
        exitCode = shell.ExitInstance(app.exec());
    }
    return exitCode;
}
