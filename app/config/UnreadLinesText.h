#pragma once
// What a load tells the user of the lines of a configuration file it could
// not read: one line each (its number, section, key and why), what happened
// to the text first (a line cut short, a line not of the form key=value), then
// what it cost (a section on its defaults, the settings held otherwise than
// the file writes them), then what was not read, the text before the first
// section last; at most `most` of them and then how many more.
#include "app/config/IniDocument.h"
#include "platform/TextForm.h"

#include <cstddef>
#include <string>
#include <vector>

// Texts the file holds are shown as its document reads them (`reading`,
// IDeviceCfg::DocumentForm).
std::wstring UnreadLinesText(const std::vector<IniUnreadLine>& lines, std::size_t most = 8,
                             plat::TextReading reading = plat::TextReading::Legacy);

// The whole notice of a file: the head (string 4790), the file and the lines.
std::wstring UnreadFileText(const std::wstring& path, const std::vector<IniUnreadLine>& lines,
                            plat::TextReading reading = plat::TextReading::Legacy);
// The same for a file opened, with what is in doubt of its reading (TextForm::doubt) after the
// file: the notice of a file whose lines were all read holds only that.
std::wstring UnreadFileText(const std::wstring& path, const std::vector<IniUnreadLine>& lines,
                            const plat::TextForm& form);
