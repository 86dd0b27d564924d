/*
 * Loads a DBC file through sigbase and mirrors its messages and their signals as the group tree
 * kept by the base class. A load first drops the old tree and handle, then stores the path, opens
 * a sigbase handle, parses the file and builds the tree; errors met while parsing come back
 * through a callback and are logged. Groups and signals point into records that belong to the
 * sigbase handle, so the tree has to be invalidated before that handle is released.
 */
#include "app/signals/VxDbcDatabase.h"

#include "app/kit/MessageBoxHost.h"
#include "app/shell/settings/GenGlobal.h"
#include "app/signals/UiThread.h"
#include "app/signals/VxDbcSignal.h"
#include "foundation/FileReadingText.h"
#include "platform/FileUtil.h"
#include "platform/PathText.h"
#include "platform/QtFileNames.h"

#include <QCoreApplication>
#include <QUuid>

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("VxDatabase", text); }

// Only the low 8 bits carry the result: 0x300 counts as success, 0x301 as failure.
bool Succeeded(SIGBASE_Status status) { return (status & 0xFFu) == 0; }

// The context is the database that loadFromFile passes to SIGBASE_Load.
void OnDbcError(const _SIGBASEFileError* error, void* context) {
    if (context) static_cast<VxDbcDatabase*>(context)->handleDbcError(error);
}

}  // namespace

// The random UUID as the name keeps two databases of the same file apart.
VxDbcDatabase::VxDbcDatabase(bool tellsReading)
    : VxDatabase(QUuid::createUuid().toString(), kTypeDbc), m_tellsReading(tellsReading) {}

VxDbcDatabase::~VxDbcDatabase() {
    // Leaving the tree to the base destructor would be too late, as the handle its records hang on
    // would be gone by then.
    unloadTree();
    releaseHandle();
}

void VxDbcDatabase::releaseHandle() {
    // Zero stands for no handle, which makes repeated calls harmless.
    if (m_handle != 0) SIGBASE_Uninit(m_handle);
    m_handle = 0;
}

void VxDbcDatabase::unload() {
    VxDatabase::unload();
    releaseHandle();
}

bool VxDbcDatabase::loadFromFile(const QString& path) {
    qCDebug(VxDatabaseLog).noquote() << Tr("Load") << path;
    unload();
    VxDatabase::loadFromFile(path);
    SIGBASE_Status rc = SIGBASE_Init(&m_handle);
    if (!Succeeded(rc)) {
        // A failed init leaves nothing to release, so the zero keeps releaseHandle from passing a
        // stray value on.
        m_handle = 0;
        qCCritical(VxDatabaseLog).noquote() << "Init dbc failed!" << DbcResultText(rc);
        return false;
    }
    const std::string native = plat::PathToNative(plat::WideFromQt(path));
    rc = SIGBASE_Load(m_handle, native.c_str(), &OnDbcError, this);
    if (!Succeeded(rc)) {
        qCCritical(VxDatabaseLog).noquote() << "Load dbc failed!" << DbcResultText(rc);
        // The tree stays empty here and the handle stays open until the next unload or the
        // destructor.
        return false;
    }
    buildSignalTree();
    // Where the reading sigbase took for the file's texts is in doubt, the user is told why, with
    // the file, as for a configuration file opened: the same weighing over the same bytes.
    if (!m_tellsReading) return true;
    if (const std::wstring why = ReadingDoubtText(plat::ForeignFileReading(native)); !why.empty()) {
        const std::wstring text = plat::PathShown(plat::WideFromQt(path)) + L"\n" + why;
        // The load may run on a worker, while the box belongs on the UI thread. The doubt is only
        // a warning: the load still succeeds.
        RunOnUiThread([&] { ShowMessageBox(nullptr, text, MSG_KIND_WARNING, MB_OK | MB_ICONWARNING); });
    }
    return true;
}

void VxDbcDatabase::buildSignalTree() {
    uint32_t count = 0;
    if (!Succeeded(SIGBASE_GetMessageCount(m_handle, &count))) return;
    for (uint32_t i = 0; i < count; ++i) {
        const SIGBASE_Message* message = nullptr;
        // A message that cannot be fetched is skipped and the rest are still taken.
        if (!Succeeded(SIGBASE_GetMessageByIndex(m_handle, i, &message)) || !message) continue;
        auto group = std::make_shared<VxDbcSignalGroup>(m_handle, message);
        QList<IVxSignalPtr> list;
        // The array ends with a null pointer. A message without signals still gets its group, with
        // an empty list.
        if (message->signals)
            for (const SIGBASE_Signal* const* s = message->signals; *s; ++s)
                list.append(std::make_shared<VxDbcSignal>(*this, message, *s));
        group->setSignalList(list);
        m_groups.append(group);
    }
}

void VxDbcDatabase::handleDbcError(const _SIGBASEFileError* error) {
    if (!error) return;
    QString file = QString::fromUtf8(error->path ? error->path : "");
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Without a separator lastIndexOf gives -1, so mid(0) keeps the whole text; "C:/db/a.dbc"
    // gives "a.dbc".
    file = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);

    // The order has to follow sigbase's element numbers, which index this table.
    static const char* const kElements[] = {"Network", "Node",      "Message",  "Signal", "Environment Variable",
                                            "Comment", "Attribute", "Value Description"};
    const QString element = error->element >= 0 && error->element < static_cast<int>(std::size(kElements))
                                ? Tr(kElements[error->element])
                                : QString();
    QString message;
    switch (error->kind) {
    case SIGBASE_ERR_UNKNOWN_OBJECT: message = Tr("Unknown %1").arg(element); break;
    case SIGBASE_ERR_SYNTAX: message = Tr("Syntax of %1 is incorrect").arg(element); break;
    case SIGBASE_ERR_NOT_UNIQUE: message = Tr("%1 is not unique").arg(element); break;
    case SIGBASE_ERR_ILLEGAL_ID: message = Tr("Illegal message Id"); break;
    // An unlisted kind leaves the message empty, but file and line are still logged.
    default: break;
    }
    const QString text = Tr("%1 (%2, line %3)").arg(message, file).arg(error->line);
    if (error->kind == SIGBASE_ERR_SYNTAX || error->kind == SIGBASE_ERR_ILLEGAL_ID)
        qCCritical(VxDatabaseLog).noquote() << text;
    else
        qCWarning(VxDatabaseLog).noquote() << text;
}
