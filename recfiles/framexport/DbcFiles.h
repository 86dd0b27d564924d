#pragma once
// The DBC files a signal export decodes with, as the parameter block names
// them: several paths joined with '&'.
#include <string>
#include <vector>

namespace framexport {

// The paths of the list, in order, empty pieces left out.
std::vector<std::wstring> DbcFilesOf(const std::wstring& joined);
// Those of them that do not load as a DBC file: moved, renamed, unreadable,
// or no DBC file at all.
std::vector<std::wstring> DbcFilesThatDoNotLoad(const std::wstring& joined);

}  // namespace framexport
