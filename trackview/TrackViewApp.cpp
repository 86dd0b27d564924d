#include "trackview/TrackViewApp.h"

#include "platform/ProfileIni.h"
#include "platform/ProgramDir.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocalServer>
#include <QLocale>
#include <QLocalSocket>
#include <QTranslator>
#include <QWidget>

namespace trackview {

CTrackViewApp::CTrackViewApp(const QString& instanceName) : name_(instanceName) {}

CTrackViewApp::~CTrackViewApp() = default;

bool CTrackViewApp::BecomeSingleInstance() {
    {
        QLocalSocket probe;
        probe.connectToServer(name_);
        if (probe.waitForConnected(500)) {
            probe.write("raise\n");
            probe.waitForBytesWritten(500);
            probe.disconnectFromServer();
            return false;
        }
    }
    // No one answered: a socket left by a crashed copy is stale.
    QLocalServer::removeServer(name_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) return true;  // runs alone all the same
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            if (window_) {
                window_->showNormal();
                window_->raise();
                window_->activateWindow();
            }
            emit raiseRequested();
        }
    });
    return true;
}

void InstallQtChinese() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
}

QString ReadTileUrl() {
    const std::string ini = plat::LocateProgramFile("config/trackview.ini");
    const auto value = plat::ReadProfileString(ini, L"Map", L"TileUrl");
    if (!value) return QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    return QString::fromStdWString(*value);
}

}  // namespace trackview
