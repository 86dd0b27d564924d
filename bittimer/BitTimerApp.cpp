/*
 * Brings the program up: it finds the program folder, reads the language name from a JSON file
 * there, installs the translation and the style sheet, and runs the window's event loop. A file
 * that cannot be read counts as empty, so start-up goes on without it. The translation has to be
 * in place before the window is built, because the window translates its title in its constructor.
 */
#include "bittimer/BitTimerApp.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTranslator>

#include "bindery/qt/Translator.h"
#include "bittimer/BitTimerDlg.h"
#include "bittimer/common/CommandLine.h"
#include "platform/ProgramDir.h"

// The translations are compiled into a static library: their resource
// registration is pulled in by name.
static void InitTranslationResources() { Q_INIT_RESOURCE(bittimer_translations); }

namespace bittimer {

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

}  // namespace

QString ProgramFolder() {
    // "/opt/app//" becomes "/opt/app", while a lone "/" is kept.
    QString folder = QString::fromStdString(plat::GetProgramDir());
    while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
    return folder;
}

std::string ReadLanguageName(const QString& folder) {
    const QJsonDocument doc = QJsonDocument::fromJson(ReadAll(folder + "/language" + "/language.json"));
    // Empty or broken JSON gives an empty object, whose missing member is no string, so every
    // failure ends in the empty name.
    const QJsonValue file = doc.object().value(QStringLiteral("file"));
    return file.isString() ? file.toString().toUtf8().toStdString() : std::string();
}

QString LoadStyleSheet(const QString& folder) {
    const QString styles = folder + "/styles";
    QByteArray bytes = ReadAll(styles + "/styles.qss");
    const int zero = bytes.indexOf('\0');
    if (zero >= 0) bytes.truncate(zero);
    QString sheet = QString::fromLatin1(bytes);
    sheet.replace(QStringLiteral("%IMAGE_DIR%"), styles, Qt::CaseSensitive);
    return sheet;
}

void InstallTranslation(const std::string& language) {
    // The static initializer registers the resources once, however often the language is changed.
    static const bool registered = (InitTranslationResources(), true);
    (void)registered;
    vm::Translator::Init(":/translations/", "bittimer", language);
    // A name without a translation of its own shows the Chinese texts; the few
    // whose source is English (the table headers) then come from the Chinese file.
    static QTranslator* const chinese = new QTranslator();
    // Taken out first, so that a later switch to a language with its own file does not keep the
    // Chinese fallback. The translator is reused by each call.
    QCoreApplication::removeTranslator(chinese);
    const QString own = QStringLiteral(":/translations/bittimer_%1.qm").arg(QString::fromStdString(language));
    if (!QFile::exists(own) && chinese->load(QStringLiteral(":/translations/bittimer_zh_CN.qm")))
        QCoreApplication::installTranslator(chinese);
}

int Run(int argc, char** argv) {
    // Qt reads this attribute while the application object is constructed, so it has to be set
    // before.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    CommandLine::Instance().Set(argc, argv);
    const QString folder = ProgramFolder();
    InstallTranslation(ReadLanguageName(folder));
    app.setStyleSheet(LoadStyleSheet(folder));
    BitTimerDlg dlg;
    dlg.show();
    return app.exec();
}

}  // namespace bittimer
