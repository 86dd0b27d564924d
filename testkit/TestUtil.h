#pragma once
// Small helpers shared by the tests: scratch folders, files and outside commands.
#include <string>

namespace testkit {

// A fresh folder under the system temporary folder, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

struct CommandResult {
    int exitCode = -1;
    std::string out;  // standard output only
};

// Runs a shell command, collects its standard output and exit code.
CommandResult RunCommand(const std::string& command);

// The Debian python that carries the outside readers (python3-can, gpxpy, ...).
std::string SystemPython();

bool WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// Single-quotes a text for the shell.
std::string ShellQuote(const std::string& text);

}  // namespace testkit
