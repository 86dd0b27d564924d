#pragma once
// On a fatal signal, writes the signal and a backtrace to
// <dir>/<prefix>YYYYmmddHHMMSS.dmp (mode 0600, never over an existing file),
// then lets the signal end the process as it would have.
#include <string>

namespace plat {

bool InstallCrashHandler(const std::string& dir, const std::string& prefix);

// The file name the handler would use for the given local time fields.
std::string CrashFileName(const std::string& dir, const std::string& prefix, int year, int month, int day,
                          int hour, int minute, int second);

}  // namespace plat
