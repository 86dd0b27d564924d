/*
 * Gives the tests scratch folders, shell commands, paths of the build and plain file access. Build
 * paths start from the running program: InBuild resolves /proc/self/exe, and BinDir, SourceDir and
 * TestDataDir go through it, the last two by way of a list read once per process. A scratch folder
 * or build path that cannot be had ends the program with abort, while a failed command or file
 * call shows in its result.
 */
#include "TestUtil.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace testkit {

std::string TempBase() {
    const char* base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

std::string MemoryTempBase() {
    // Tests start programs from their folders, so a folder mounted noexec will not do.
    const char* shm = "/dev/shm";
    struct statvfs fs {};
    if (::access(shm, W_OK | X_OK) != 0 || ::statvfs(shm, &fs) != 0 || (fs.f_flag & ST_NOEXEC)) return TempBase();
    return shm;
}

TempDir::TempDir() : TempDir(TempBase()) {}

TempDir::TempDir(const std::string& base) {
    // mkdtemp writes the chosen name over the six X in place, so path_ can be taken only
    // afterwards.
    std::string tmpl = base + "/lstest.XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
}

TempDir::~TempDir() {
    // The error code keeps remove_all from throwing out of a destructor; what cannot be removed
    // stays behind.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

CommandResult RunCommand(const std::string& command) {
    CommandResult r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    // -1 also stands for a shell ended by a signal, which has no exit code.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string SystemPython() { return "/usr/bin/python3"; }

std::string InBuild(const std::string& relative) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) std::abort();
    // For the program /b/tests/x, "bin" gives /b/bin; an absolute name would replace the folder
    // altogether.
    return (self.parent_path().parent_path() / relative).string();
}

std::string BinDir() { return InBuild("bin"); }

namespace {
// The two lines of the build's testkit/folders.txt: the checkout, the outside test data.
const std::string& ConfiguredFolder(int line) {
    static const auto folders = [] {
        std::array<std::string, 2> lines;
        std::ifstream in(InBuild("testkit/folders.txt"));
        for (auto& l : lines) std::getline(in, l);
        // A missing file leaves both lines empty, so it ends here too.
        if (lines[0].empty() || lines[1].empty()) {
            std::fprintf(stderr, "testkit: %s names no folders\n", InBuild("testkit/folders.txt").c_str());
            std::abort();
        }
        return lines;
    }();
    return folders[line];
}
}  // namespace

const std::string& SourceDir() { return ConfiguredFolder(0); }
const std::string& TestDataDir() { return ConfiguredFolder(1); }

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as an empty text, the same as an empty file.
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // Turns a'b into 'a'\''b': the quoting closes, an escaped quote follows and the quoting
        // opens again.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

UnwritableFile::UnwritableFile(std::string path) : path_(std::move(path)) {
    namespace fs = std::filesystem;
    // Permission bits do not hold root back, hence the immutable flag.
    if (geteuid() == 0) {
        made_ = SetImmutable(true);
        return;
    }
    std::error_code ec;
    folder_ = fs::path(path_).parent_path().string() + "/.unwritable";
    const std::string held = folder_ + "/" + fs::path(path_).filename().string();
    fs::create_directories(folder_, ec);
    fs::rename(path_, held, ec);
    // folder_ is already set, so the destructor still undoes the steps that were done.
    if (ec) return;
    fs::create_symlink(held, path_, ec);
    made_ = !ec && ::chmod(folder_.c_str(), 0555) == 0;
}

UnwritableFile::~UnwritableFile() {
    namespace fs = std::filesystem;
    if (folder_.empty()) {
        if (made_) SetImmutable(false);
        return;
    }
    ::chmod(folder_.c_str(), 0755);
    std::error_code ec;
    // The folder has its write rights back by now; without them the held file could not be moved
    // out.
    const std::string held = folder_ + "/" + fs::path(path_).filename().string();
    if (fs::is_symlink(path_, ec)) fs::remove(path_, ec);
    fs::rename(held, path_, ec);
    fs::remove_all(folder_, ec);
}

bool UnwritableFile::SetImmutable(bool on) const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

int EnvCount(const char* name, int otherwise, int least) {
    const char* v = std::getenv(name);
    // Text that is no number counts as 0 and is raised to `least`; `otherwise` is returned as it
    // is.
    return v ? std::max(least, std::atoi(v)) : otherwise;
}

bool InEnvPart(const char* partsName, const char* partName, std::size_t index) {
    const auto parts = static_cast<std::size_t>(EnvCount(partsName, 1));
    // With 3 parts, part 1 takes the cases 1, 4, 7. The default least of 1 keeps the divisor above
    // 0.
    return index % parts == static_cast<std::size_t>(EnvCount(partName, 0, 0)) % parts;
}

}  // namespace testkit
