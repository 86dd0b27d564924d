/*
 * Holds the edits the customise sheet makes to the standard tool bar and to the commands' keys,
 * and carries both, together with the bars' options, to and from QSettings. Save and Load share
 * the group names and the text form of an item, so a change on one side needs the same change on
 * the other. Load starts from what the object already holds: it replaces the bar and the keys each
 * as a whole, once read, and the options one by one.
 */
#include "app/shell/bars/CommandBarLayout.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>

namespace {

// These words are the stored form of a kind. Load compares against the same four, so a changed
// word would make it drop the items saved under the old one.
const char* KindName(ToolbarItem::Kind kind) {
    switch (kind) {
    case ToolbarItem::Kind::Command: return "command";
    case ToolbarItem::Kind::Separator: return "separator";
    case ToolbarItem::Kind::BuiltInMenu: return "menu";
    case ToolbarItem::Kind::NewMenu: return "newmenu";
    }
    return "";
}

// Longest bar and menu that are read back: a damaged file cannot make thousands of buttons.
constexpr int kMostItems = 256;

}  // namespace

// The result is 0 also when nothing changes: for an empty key, and for one the command holds
// already, which is thus not listed twice. With Ctrl+S under command 100, AssignKey(200, Ctrl+S)
// takes it out of 100's list, appends it to 200's and returns 100.
UINT CCommandBarLayout::AssignKey(UINT command, const QKeySequence& key) {
    if (key.isEmpty()) return 0;
    const UINT before = CommandOfKey(key);
    if (before == command) return 0;
    // The old holder keeps its map entry even when its list is now empty, and Save writes it as a
    // command without keys.
    if (before != 0) keys[before].removeAll(key);
    keys[command].append(key);
    return before;
}

void CCommandBarLayout::RemoveKey(UINT command, const QKeySequence& key) {
    // Looked up with find, as operator[] would add an empty entry for a command that has none.
    auto it = keys.find(command);
    if (it != keys.end()) it->second.removeAll(key);
}

UINT CCommandBarLayout::CommandOfKey(const QKeySequence& key) const {
    for (const auto& [command, list] : keys)
        if (list.contains(key)) return command;
    return 0;
}

// `to` is the item's index after the move, tested as a signed number so that a step left of 0 is
// refused rather than wrapped. For A B C, index 0 and delta 1 give 1: erasing A leaves B C, and
// inserting at 1 gives B A C.
bool CCommandBarLayout::MoveItem(size_t index, int delta) {
    const long to = static_cast<long>(index) + delta;
    if (index >= standard.size() || to < 0 || to >= static_cast<long>(standard.size())) return false;
    const ToolbarItem item = standard[index];
    standard.erase(standard.begin() + static_cast<long>(index));
    standard.insert(standard.begin() + to, item);
    return true;
}

void CCommandBarLayout::Save(QSettings& s) const {
    // The size is written even when it is 0, so Load can tell a bar the user emptied from one that
    // was never saved.
    s.beginWriteArray(QStringLiteral("StandardBar"), static_cast<int>(standard.size()));
    for (size_t i = 0; i < standard.size(); ++i) {
        const ToolbarItem& item = standard[i];
        s.setArrayIndex(static_cast<int>(i));
        s.setValue(QStringLiteral("Kind"), QString::fromLatin1(KindName(item.kind)));
        s.setValue(QStringLiteral("Command"), item.command);
        s.setValue(QStringLiteral("Popup"), item.popup);
        s.setValue(QStringLiteral("Name"), item.name);
        QStringList entries;
        for (UINT c : item.commands) entries << QString::number(c);
        s.setValue(QStringLiteral("Commands"), entries.join(QLatin1Char(' ')));
    }
    s.endArray();
    s.beginGroup(QStringLiteral("Keys"));
    // An empty name removes all keys of the current group; otherwise commands no longer in the map
    // would keep their old entries in the settings.
    s.remove(QString());
    for (const auto& [command, list] : keys)
        s.setValue(QString::number(command), QKeySequence::listToString(list, QKeySequence::PortableText));
    s.endGroup();
    s.beginGroup(QStringLiteral("Options"));
    s.setValue(QStringLiteral("LargeIcons"), options.largeIcons);
    s.setValue(QStringLiteral("Captions"), options.captions);
    s.setValue(QStringLiteral("ScreenTips"), options.screenTips);
    s.setValue(QStringLiteral("KeysInTips"), options.keysInTips);
    s.endGroup();
}

void CCommandBarLayout::Load(QSettings& s, const std::function<bool(UINT)>& known) {
    if (s.childGroups().contains(QStringLiteral("StandardBar"))) {
        std::vector<ToolbarItem> read;
        const int count = std::min(s.beginReadArray(QStringLiteral("StandardBar")), kMostItems);
        for (int i = 0; i < count; ++i) {
            s.setArrayIndex(i);
            const QString kind = s.value(QStringLiteral("Kind")).toString();
            const UINT command = s.value(QStringLiteral("Command")).toUInt();
            const int popup = s.value(QStringLiteral("Popup")).toInt();
            if (kind == QLatin1String("command") && known(command)) read.push_back(ToolbarItem::Command(command));
            else if (kind == QLatin1String("separator")) read.push_back(ToolbarItem::Separator());
            else if (kind == QLatin1String("menu") && popup >= 1 && popup <= 4) read.push_back(ToolbarItem::Menu(popup));
            else if (kind == QLatin1String("newmenu")) {
                ToolbarItem menu = ToolbarItem::NewMenu(s.value(QStringLiteral("Name")).toString());
                const QStringList entries =
                    s.value(QStringLiteral("Commands")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
                for (const QString& e : entries)
                    if (known(e.toUInt()) && menu.commands.size() < kMostItems) menu.commands.push_back(e.toUInt());
                read.push_back(menu);
            }
        }
        s.endArray();
        standard = std::move(read);
    }
    s.beginGroup(QStringLiteral("Keys"));
    const QStringList saved = s.childKeys();
    // A group without entries counts as never saved and leaves the keys as they are.
    if (!saved.isEmpty()) {
        std::map<UINT, QList<QKeySequence>> read;
        for (const QString& name : saved) {
            const UINT command = name.toUInt();
            if (!known(command)) continue;
            QList<QKeySequence>& list = read[command];  // present with no key: the user took them all away
            for (const QKeySequence& key : QKeySequence::listFromString(s.value(name).toString(), QKeySequence::PortableText))
                if (!key.isEmpty() && list.size() < kMostItems) list.append(key);
        }
        keys = std::move(read);
    }
    s.endGroup();
    s.beginGroup(QStringLiteral("Options"));
    options.largeIcons = s.value(QStringLiteral("LargeIcons"), options.largeIcons).toBool();
    options.captions = s.value(QStringLiteral("Captions"), options.captions).toBool();
    options.screenTips = s.value(QStringLiteral("ScreenTips"), options.screenTips).toBool();
    options.keysInTips = s.value(QStringLiteral("KeysInTips"), options.keysInTips).toBool();
    s.endGroup();
}
