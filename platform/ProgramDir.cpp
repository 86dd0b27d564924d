/*
 * Works out the folder the program reads from and the one it writes to, starting from the
 * executable's own location. The data folder and the file lookup ask for the program folder on
 * each call, so a test override reaches them as well.
 */
#include "ProgramDir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace plat {
namespace {

std::mutex g_mutex;
std::string g_override;

std::string WithSlash(std::string s) {
    // An empty text stays empty, because an empty override means there is none.
    if (!s.empty() && s.back() != '/') s.push_back('/');
    return s;
}

std::string ExeDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    return WithSlash(exe.parent_path().string());
}

}  // namespace

void SetProgramDirForTesting(const std::string& dir) {
    std::lock_guard lock(g_mutex);
    g_override = dir.empty() ? std::string() : WithSlash(dir);
}

std::string GetProgramDir() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_override.empty()) return g_override;
    }
    // Resolved once, on the first call without an override.
    static const std::string dir = ExeDir();
    return dir;
}

std::string GetDataDir() {
    std::string prog = GetProgramDir();
    if (access(prog.c_str(), W_OK) == 0) return prog;
    std::string base;
    // A relative XDG_DATA_HOME is ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.local/share";
    else base = "/tmp";
    std::string dir = WithSlash(base) + "logstudio/";
    std::error_code ec;
    // A failure is not reported here; the path is returned regardless.
    std::filesystem::create_directories(dir, ec);
    return dir;
}

std::string LocateProgramFile(const std::string& relative) {
    std::string data = GetDataDir() + relative;
    std::error_code ec;
    if (std::filesystem::exists(data, ec)) return data;
    return GetProgramDir() + relative;
}

}  // namespace plat
