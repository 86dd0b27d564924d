#pragma once
// Reading and writing single keys of a small INI file the way the classic
// private-profile functions do: names compared without regard to case, blanks
// around names and values dropped, one pair of quotes around a value removed,
// ';' lines are comments, everything else in the file kept on a write.
// The file is 8-bit text in the legacy code page.
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The value of section/key, cut to maxChars - 1 characters when maxChars is not 0
// (as a caller's buffer of that size would); nullopt when the file, the section
// or the key is missing.
std::optional<std::wstring> ReadProfileString(const std::string& path, std::wstring_view section,
                                              std::wstring_view key, size_t maxChars = 0);

// Sets section/key to value: replaces the key's line in place, or appends the key
// at the end of its section, or appends the section at the end of the file. The
// file and its folder must exist or be creatable. False when it cannot be written.
bool WriteProfileString(const std::string& path, std::wstring_view section, std::wstring_view key,
                        std::wstring_view value);

}  // namespace plat
