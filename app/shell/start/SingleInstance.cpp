#include "app/shell/start/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QWidget>

#include <unistd.h>

namespace {
constexpr int kConnectWaitMs = 1000;
const QByteArray kRaise = QByteArrayLiteral("raise\n");
const QByteArray kRaised = QByteArrayLiteral("raised\n");

QString DisplayKey() {
    // A Wayland session names its display; an X display is the text before the
    // screen number (":0.1" and ":0" are one display).
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty()) {
        display = qEnvironmentVariable("DISPLAY");
        const int colon = display.lastIndexOf(QLatin1Char(':'));
        const int dot = display.indexOf(QLatin1Char('.'), colon + 1);
        if (colon >= 0 && dot > colon) display.truncate(dot);
    }
    return display;
}
}  // namespace

void RaiseWindow(QWidget* window) {
    if (!window) return;
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

CSingleInstance::CSingleInstance(const QString& name, const QString& dir) : m_name(name), m_dir(dir) {
    if (m_dir.isEmpty()) m_dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (m_dir.isEmpty()) m_dir = QDir::tempPath();
    // Every session of a user may share the folder (it is a common temporary
    // folder without XDG_RUNTIME_DIR): the running copy is one per user and display.
    const QByteArray key = (QString::number(::getuid()) + QLatin1Char('/') + DisplayKey()).toUtf8();
    m_key = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(12));
}

CSingleInstance::~CSingleInstance() {
    if (m_server) m_server->close();
}

QString CSingleInstance::LockPath() const {
    return QDir(m_dir).filePath(m_name + QLatin1Char('-') + m_key + QStringLiteral(".lock"));
}

QString CSingleInstance::ServerName() const {
    // Per user, display and folder, so tests and users never meet.
    const QByteArray key = (m_dir + QLatin1Char('/') + m_name + m_key).toUtf8();
    return m_name + QLatin1Char('-') +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(12));
}

CSingleInstance::Result CSingleInstance::Acquire() {
    m_lock = std::make_unique<QLockFile>(LockPath());
    // A lock left by a copy that died on this machine is taken over at once
    // (QLockFile checks the process it names).
    if (!m_lock->tryLock(0)) {
        QLocalSocket socket;
        socket.connectToServer(ServerName());
        if (socket.waitForConnected(kConnectWaitMs)) {
            socket.write(kRaise);
            socket.flush();
            if (socket.waitForReadyRead(kConnectWaitMs) && socket.readAll().startsWith(kRaised)) return Result::RaisedOther;
        }
        m_lock.reset();
        return Result::StartAnyway;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(ServerName());
    m_server->listen(ServerName());
    connect(m_server, &QLocalServer::newConnection, this, &CSingleInstance::OnConnection);
    return Result::First;
}

void CSingleInstance::SetMainWindow(QWidget* window) { m_window = window; }

void CSingleInstance::OnConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->readAll().startsWith(kRaise)) return;
            // Without a window the other copy hears nothing and starts by itself.
            if (!m_window) {
                socket->disconnectFromServer();
                return;
            }
            RaiseWindow(m_window);
            emit raiseRequested();
            socket->write(kRaised);
            socket->flush();
        });
    }
}
