#include "trackview/TrackViewApp.h"

#include "foundation/LangResource.h"
#include "foundation/TrackViewerFiles.h"
#include "foundation/Utility.h"
#include "platform/CodePage.h"
#include "platform/ProfileIni.h"
#include "platform/ProgramDir.h"
#include "trackview/TrackViewTexts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocalServer>
#include <QLocale>
#include <QLocalSocket>
#include <QTranslator>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace trackview {

CTrackViewApp::CTrackViewApp(const QString& instanceName) : name_(instanceName) {}

CTrackViewApp::~CTrackViewApp() = default;

CTrackViewApp::Start CTrackViewApp::BecomeSingleInstance(int answerMs) {
    {
        QLocalSocket probe;
        probe.connectToServer(name_);
        if (probe.waitForConnected(500)) {
            if (beforeRequest_) beforeRequest_(probe);
            probe.write("raise\n");
            probe.waitForBytesWritten(500);
            // The running copy answers once its window came forward; one that
            // hangs still takes the connection, but never answers. Its answer
            // may already be in the buffer (the write's wait reads too): what
            // is there is taken before waiting for more.
            QByteArray answer = probe.readAll();
            QElapsedTimer waited;
            waited.start();
            while (!answer.contains('\n') && waited.elapsed() < answerMs &&
                   probe.state() == QLocalSocket::ConnectedState) {
                probe.waitForReadyRead(static_cast<int>(std::max<qint64>(1, answerMs - waited.elapsed())));
                answer += probe.readAll();
            }
            probe.disconnectFromServer();
            return answer.startsWith("raised\n") ? Start::HandedOver : Start::RunningSilent;
        }
    }
    // No one answered: a socket left by a crashed copy is stale.
    QLocalServer::removeServer(name_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) return Start::First;  // runs alone all the same
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            if (window_) {
                window_->showNormal();
                window_->raise();
                window_->activateWindow();
            }
            // A box or file picker the viewer shows comes forward above it.
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window_) {
                modal->raise();
                modal->activateWindow();
            }
            emit raiseRequested();
            s->write("raised\n");
            s->flush();
        }
    });
    return Start::First;
}

std::wstring CTrackViewApp::StartText(Start start) {
    switch (start) {
    case Start::First: return {};
    case Start::HandedOver: return LoadLangString(IDS_TV_HANDED_OVER);
    case Start::RunningSilent: return LoadLangString(IDS_TV_RUNNING_SILENT);
    }
    return {};
}

namespace {
// Qt's Chinese texts while they are installed.
QTranslator* g_qtChinese = nullptr;

void SpeakQtEnglish() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (g_qtChinese) QCoreApplication::removeTranslator(g_qtChinese);
}
}  // namespace

void InstallQtChinese() {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    if (!g_qtChinese) {
        g_qtChinese = new QTranslator(QCoreApplication::instance());
        if (!g_qtChinese->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
            return;
    }
    if (!g_qtChinese->isEmpty()) QCoreApplication::installTranslator(g_qtChinese);
}

bool ApplyLogstudioLanguage() {
    // A few dozen bytes when logstudio wrote it: anything much larger is not its file.
    constexpr qint64 kMaxLanguageFileBytes = 4096;
    auto chinese = [] {
        CLangResource::SetCurrent(nullptr);
        InstallQtChinese();
        return false;
    };
    QFile file(QString::fromStdString(plat::LocateProgramFile(kTrackViewerLanguageFile)));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxLanguageFileBytes) return chinese();
    const QJsonObject language = QJsonDocument::fromJson(file.read(kMaxLanguageFileBytes)).object();
    // A name inside language/ only.
    const std::wstring name = SafeBaseName(language.value(QStringLiteral("file")).toString().toStdWString());
    if (name.empty()) return chinese();
    auto resource = std::make_shared<CLangResource>();
    if (!resource->Load(plat::LocateProgramFile("language/" + plat::PathToNative(name)))) return chinese();
    CLangResource::SetCurrent(resource);
    // The same rule as logstudio's: a Chinese LANGID has the primary language 0x04.
    if ((language.value(QStringLiteral("langid")).toInt() & 0x3FF) == 0x04) InstallQtChinese();
    else SpeakQtEnglish();
    return true;
}

QString ReadTileUrl() {
    const std::string ini = plat::LocateProgramFile("config/trackview.ini");
    const auto value = plat::ReadProfileString(ini, L"Map", L"TileUrl");
    if (!value) return QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    return QString::fromStdWString(*value);
}

}  // namespace trackview
