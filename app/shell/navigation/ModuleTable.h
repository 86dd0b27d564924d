#pragma once
// The modules of the navigation tree: ids 0..9 are categories, 10..57 pages
// (28 launches the track viewer). Each has a name text and an icon file in
// the program folder's ico/.
#include "platform/WinTypes.h"

#include <QIcon>

#include <string>
#include <vector>

constexpr int kModuleCount = 58;
constexpr int kFirstPageId = 10;
constexpr int kTrackViewerModule = 28;

struct ModuleRow {
    int moduleId;
    UINT nameId;
    const wchar_t* iconFile;
};

// The row of a module id (tries row = id first, then searches); null when none.
const ModuleRow* FindModuleRow(int moduleId);
// The module's name in the current language; empty for ids without a row.
std::wstring GetModuleName(int moduleId);
// The program's own icon.
QIcon GetAppIcon();
// One icon per module id 0..57: the icon file, or a stock icon of its kind
// when the file is missing.
std::vector<QIcon> CreateModuleImageList();
