#pragma once
// The program folder and where files "beside the program" really go.
#include <string>

namespace plat {

// Folder of the running executable, with a trailing '/'. Resources shipped
// beside the program (language/, ico/, config/ defaults) are read from here.
std::string GetProgramDir();

// The one place that decides where files written beside the program go: the
// program folder while it is writable, else $XDG_DATA_HOME/logstudio/ (or
// ~/.local/share/logstudio/), created on demand. Ends with '/'.
std::string GetDataDir();

// A file the program both ships and rewrites (language/config.ini, config/...):
// the copy in the data folder when there is one, else the shipped copy.
std::string LocateProgramFile(const std::string& relative);

// Tests point both folders at a scratch folder; an empty text undoes it.
void SetProgramDirForTesting(const std::string& dir);

}  // namespace plat
