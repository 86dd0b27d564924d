// logstudio start-up. For now the frame is an empty window; the shell fills it.
#include "app/GenGlobal.h"
#include "app/SecretStore.h"
#include "app/Utility.h"
#include "app/Version.h"
#include "platform/CrashHandler.h"
#include "platform/NumText.h"
#include "platform/ProgramDir.h"

#include <QApplication>
#include <QMainWindow>

#include <filesystem>
#include <system_error>

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    // A crash leaves the signal and a backtrace in crash/, readable by this user only.
    const std::string crashDir = plat::GetDataDir() + "crash";
    std::error_code ec;
    std::filesystem::create_directories(crashDir, ec);
    plat::InstallCrashHandler(crashDir, plat::Format("logstudio_V%d.%02d.%02d_", kVersionMajor, kVersionMinor,
                                                     kVersionPatch));

    CKeychainSecretStore secrets;
    // Settings live from here to the end of main: read now, written at exit.
    CGenGlobal global(&secrets);
    global.LoadLanguageList();

    QMainWindow frame;
    frame.setWindowTitle(QString::fromStdWString(LoadLangString(301)));
    frame.resize(1024, 700);
    frame.show();
    return app.exec();
}
