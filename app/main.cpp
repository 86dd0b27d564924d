// logstudio start-up. For now the frame is an empty window; the shell fills it.
#include "app/GenGlobal.h"
#include "app/SecretStore.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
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
