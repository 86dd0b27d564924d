#include "trackview/TrackViewApp.h"

#include "platform/ProfileIni.h"
#include "platform/ProgramDir.h"

#include <QLocalServer>
#include <QLocalSocket>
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

QString ReadTileUrl() {
    const std::string ini = plat::LocateProgramFile("config/trackview.ini");
    const auto value = plat::ReadProfileString(ini, L"Map", L"TileUrl");
    if (!value) return QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    return QString::fromStdWString(*value);
}

}  // namespace trackview
