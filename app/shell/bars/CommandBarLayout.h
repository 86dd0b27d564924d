#pragma once
// What the user makes of the command bars in the customise sheet: the buttons
// of the standard tool bar (commands, separators, menus of the menu bar and
// menus of the user's own), the keys of the commands and the bars' options.
// Plain data with the edits the sheet makes; the main frame applies it, and it
// is kept with the window's layout ("NormalLayout") for the next start.
#include "platform/WinTypes.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QSettings;

struct ToolbarItem {
    enum class Kind { Command, Separator, BuiltInMenu, NewMenu };
    Kind kind = Kind::Command;
    UINT command = 0;            // Command
    int popup = 0;               // BuiltInMenu: the main menu's popup, 1 (File) to 4 (Help)
    QString name;                // NewMenu: its title as the user gave it
    std::vector<UINT> commands;  // NewMenu: its entries, in order
    bool operator==(const ToolbarItem&) const = default;

    static ToolbarItem Command(UINT id) { return {Kind::Command, id, 0, {}, {}}; }
    static ToolbarItem Separator() { return {Kind::Separator, 0, 0, {}, {}}; }
    static ToolbarItem Menu(int popup) { return {Kind::BuiltInMenu, 0, popup, {}, {}}; }
    static ToolbarItem NewMenu(const QString& name) { return {Kind::NewMenu, 0, 0, name, {}}; }
};

struct CommandBarOptions {
    bool largeIcons = true;   // 32 x 32 icons, else 16 x 16
    bool captions = true;     // the captions below the icons
    bool screenTips = true;   // the tool bars' buttons show their tips
    bool keysInTips = false;  // a tip names the command's keys
    bool operator==(const CommandBarOptions&) const = default;
};

class CCommandBarLayout {
public:
    std::vector<ToolbarItem> standard;               // the standard tool bar, left to right
    std::map<UINT, QList<QKeySequence>> keys;        // every command's keys (empty: none)
    CommandBarOptions options;
    bool operator==(const CCommandBarLayout&) const = default;

    // Gives the key to the command; the command that held it before loses it
    // and is returned (0: none held it).
    UINT AssignKey(UINT command, const QKeySequence& key);
    void RemoveKey(UINT command, const QKeySequence& key);
    // The command that holds the key; 0 when none does.
    UINT CommandOfKey(const QKeySequence& key) const;

    // Moves the item at `index` by `delta` places within the bar; false at an end.
    bool MoveItem(size_t index, int delta);

    // Written into the settings' current group.
    void Save(QSettings& settings) const;
    // Read from the settings' current group over what this holds: a part that
    // was never saved keeps its value. Commands and popups that `known` refuses
    // (a file of another version) are dropped.
    void Load(QSettings& settings, const std::function<bool(UINT command)>& known);
};
