/*
 * Holds the tree shared by the database types: top-level signals and groups, with searches that
 * walk it depth first. Others may keep shared pointers to its signals and groups, so unloading
 * marks each of them invalid before letting go. A derived class fills the lists after calling the
 * base loadFromFile, which only records the path.
 */
#include "app/signals/VxDatabase.h"

#include <QCoreApplication>

Q_LOGGING_CATEGORY(VxDatabaseLog, "VxDatabase.dll")

namespace {

// The lists are read after the group itself is marked, so invalidate() has to leave them in place.
void InvalidateGroup(const IVxSignalGroupPtr& group) {
    group->invalidate();
    for (const IVxSignalPtr& s : group->signalList()) s->invalidate();
    for (const IVxSignalGroupPtr& child : group->groupList()) InvalidateGroup(child);
}

// Looks at the group's own signals before its sub-groups; with duplicate full names the first one
// met wins.
IVxSignalPtr FindInGroup(const IVxSignalGroupPtr& group, const QString& fullName) {
    for (const IVxSignalPtr& s : group->signalList())
        if (s->fullName() == fullName) return s;
    for (const IVxSignalGroupPtr& child : group->groupList())
        if (IVxSignalPtr found = FindInGroup(child, fullName)) return found;
    return {};
}

IVxSignalGroupPtr FindGroupIn(const QList<IVxSignalGroupPtr>& groups, const QString& fullName) {
    for (const IVxSignalGroupPtr& g : groups) {
        // A group is tested before its descendants, and its whole branch before the next sibling.
        if (g->fullName() == fullName) return g;
        if (IVxSignalGroupPtr found = FindGroupIn(g->groupList(), fullName)) return found;
    }
    return {};
}

// Compares objects and not names, so a signal of the same name from an earlier load is not taken
// for one of this tree.
bool GroupHoldsSignal(const IVxSignalGroupPtr& group, const IVxSignal* signal) {
    for (const IVxSignalPtr& s : group->signalList())
        if (s.get() == signal) return true;
    for (const IVxSignalGroupPtr& child : group->groupList())
        if (GroupHoldsSignal(child, signal)) return true;
    return false;
}

bool ListHoldsGroup(const QList<IVxSignalGroupPtr>& groups, const IVxSignalGroup* group) {
    for (const IVxSignalGroupPtr& g : groups)
        if (g.get() == group || ListHoldsGroup(g->groupList(), group)) return true;
    return false;
}

}  // namespace

VxDatabase::VxDatabase(const QString& name, int type) : m_name(name), m_type(type) {
    // Registered so that these types can travel as arguments of queued signals between threads.
    // Repeating it for each database does no harm.
    qRegisterMetaType<VxDatabase::Action>("VxDatabase::Action");
    qRegisterMetaType<IVxSignalGroupPtr>("IVxSignalGroupPtr");
    qRegisterMetaType<IVxSignalPtr>("IVxSignalPtr");
}

// By now a derived class's members are gone. One whose signals point to its own records must call
// unloadTree() in its own destructor, as VxA2lDatabase does.
VxDatabase::~VxDatabase() { unloadTree(); }

bool VxDatabase::loadFromFile(const QString& path) {
    m_path = path;
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Both kinds of separator are accepted: "C:\data\x.a2l" gives "x.a2l". Without any separator
    // lastIndexOf returns -1, so mid(0) keeps the whole text.
    m_fileName = slashed.mid(slashed.lastIndexOf(QLatin1Char('/')) + 1);
    return true;
}

void VxDatabase::unload() { unloadTree(); }

// Invalidation comes before the lists are cleared, since afterwards there would be no way to reach
// objects still held elsewhere. On an empty tree it does nothing more than clear the names.
void VxDatabase::unloadTree() {
    for (const IVxSignalPtr& s : m_signals) s->invalidate();
    for (const IVxSignalGroupPtr& g : m_groups) InvalidateGroup(g);
    m_path.clear();
    m_fileName.clear();
    m_signals.clear();
    m_groups.clear();
}

IVxSignalPtr VxDatabase::findSignal(const QString& fullName) const {
    for (const IVxSignalPtr& s : m_signals)
        if (s->fullName() == fullName) return s;
    for (const IVxSignalGroupPtr& g : m_groups)
        if (IVxSignalPtr found = FindInGroup(g, fullName)) return found;
    return {};
}

// The base keeps no ids, so the result is null for every number.
IVxSignalPtr VxDatabase::findSignalById(quint32) const { return {}; }

IVxSignalGroupPtr VxDatabase::findGroup(const QString& fullName) const { return FindGroupIn(m_groups, fullName); }

bool VxDatabase::containsSignal(const IVxSignal* signal) const {
    for (const IVxSignalPtr& s : m_signals)
        if (s.get() == signal) return true;
    for (const IVxSignalGroupPtr& g : m_groups)
        if (GroupHoldsSignal(g, signal)) return true;
    return false;
}

bool VxDatabase::containsGroup(const IVxSignalGroup* group) const { return ListHoldsGroup(m_groups, group); }

QString A2lResultText(unsigned code) {
    // The code is the index, so the order must follow the numeric values of the result codes: 5
    // gives "A2L_SYNTAX" and 12 gives "UNKNOWN". The name is also the source text for translation.
    static const char* const kNames[] = {"OK",          "FAIL",           "NOT_SUPPORT",       "PARAM_IN",
                                         "FILE_ACCESS", "A2L_SYNTAX",     "GENERATE_BLOCK",    "RECORD_LAYOUT_ERR",
                                         "DATA_BUFFER_TOO_SMALL",         "CONVERSION_ERR"};
    const char* name = code < std::size(kNames) ? kNames[code] : "UNKNOWN";
    return QCoreApplication::translate("VxDatabase", name);
}

QString DbcResultText(unsigned code) {
    static const char* const kTexts[] = {"ok",
                                         "failed",
                                         "not supported",
                                         "invalid path",
                                         "invalid file content",
                                         "empty file",
                                         "invalid param",
                                         "content not found",
                                         "allocate memory failed",
                                         "invalid handle"};
    // Only the low byte counts: 0x104 becomes 4, "invalid file content", and 0x10C becomes 12,
    // which is past the table and gives "error code=12".
    code &= 0xFFu;
    if (code < std::size(kTexts)) return QString::fromLatin1(kTexts[code]);
    return QStringLiteral("error code=%1").arg(code);
}
