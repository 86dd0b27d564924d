#pragma once
// Small helpers shared by the tests: scratch folders, files and outside commands.
#include <string>

namespace testkit {

// A fresh folder under the system temporary folder, removed with its content.
// The folder temporary folders go in: TMPDIR, or /tmp.
std::string TempBase();
// A memory file system when the machine has one that takes files (a file
// synced there costs nothing), else TempBase().
std::string MemoryTempBase();

class TempDir {
public:
    TempDir();
    // Under the given folder instead of TempBase().
    explicit TempDir(const std::string& base);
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

// The build's program folder (bin/), found from the running program: test programs
// sit in tests/ beside it, benchmarks in bench/, so that no object names the build folder.
std::string BinDir();
// A file of the build named relative to the build folder, as the build hands such names to tests.
std::string InBuild(const std::string& relative);
// The checkout's root folder and the outside test data (LS_TESTDATA_DIR of the build),
// as the build that made the running program was configured.
const std::string& SourceDir();
const std::string& TestDataDir();

bool WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// Single-quotes a text for the shell.
std::string ShellQuote(const std::string& text);

// Makes an existing file one that no save can replace or change, whoever runs
// the test: for root the file becomes immutable; for anyone else it moves into
// a folder without write rights and its path becomes a link to it. Undone when
// the object goes. Made() is false where neither could be done.
class UnwritableFile {
public:
    explicit UnwritableFile(std::string path);
    ~UnwritableFile();
    UnwritableFile(const UnwritableFile&) = delete;
    UnwritableFile& operator=(const UnwritableFile&) = delete;
    bool Made() const { return made_; }

private:
    bool SetImmutable(bool on) const;
    std::string path_;
    std::string folder_;  // the folder without write rights, when one was made
    bool made_ = false;
};

// A count a search by hand sets in the environment variable `name` (a
// property test's rounds), at least `least`; `otherwise` when it is not set.
int EnvCount(const char* name, int otherwise, int least = 1);

// Whether the case of this index falls to this run of a test split into parts
// (ctest entries of their own): the part named by the variable `partName` of
// those named by `partsName` (all of them when unset). The parts together run
// every case once.
bool InEnvPart(const char* partsName, const char* partName, std::size_t index);

}  // namespace testkit
