#include "app/comm/PortHolder.h"

#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

struct SocketEntry {
    int uid = -1;
    unsigned long inode = 0;
};

// Lines of a /proc/net/udp table: "sl local rem st queues tr retrnsmt uid timeout inode ...".
std::optional<SocketEntry> FindInTable(const char* path, int port) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string sl, local, remote, st, queues, timer, retransmits, uid, timeout, inode;
        if (!(fields >> sl >> local >> remote >> st >> queues >> timer >> retransmits >> uid >> timeout >> inode))
            continue;
        const size_t colon = local.rfind(':');
        if (colon == std::string::npos) continue;
        if (std::strtol(local.c_str() + colon + 1, nullptr, 16) != port) continue;
        SocketEntry e;
        e.uid = std::atoi(uid.c_str());
        e.inode = std::strtoul(inode.c_str(), nullptr, 10);
        return e;
    }
    return std::nullopt;
}

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string ProgramName(int pid) {
    const std::string base = "/proc/" + std::to_string(pid);
    char target[4096];
    const ssize_t n = ::readlink((base + "/exe").c_str(), target, sizeof target - 1);
    if (n > 0) {
        std::string exe(target, static_cast<size_t>(n));
        // A program replaced while it runs reads "... (deleted)".
        if (const size_t at = exe.rfind(" (deleted)"); at != std::string::npos && at + 10 == exe.size()) exe.erase(at);
        return exe.substr(exe.rfind('/') + 1);
    }
    return ReadFirstLine(base + "/comm");
}

// The process that has socket:[inode] among its descriptors; 0 when none this user can see.
int FindOwner(unsigned long inode) {
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    DIR* proc = ::opendir("/proc");
    if (!proc) return 0;
    int found = 0;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        const std::string fdDir = std::string("/proc/") + entry->d_name + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (!fds) continue;  // another user's process
        while (dirent* fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.') continue;
            char target[64];
            const ssize_t n = ::readlinkat(::dirfd(fds), fd->d_name, target, sizeof target - 1);
            if (n > 0 && wanted.compare(0, std::string::npos, target, static_cast<size_t>(n)) == 0) {
                found = static_cast<int>(pid);
                break;
            }
        }
        ::closedir(fds);
        if (found) break;
    }
    ::closedir(proc);
    return found;
}

}  // namespace

std::optional<UdpPortHolder> FindUdpPortHolder(int port) {
    // The system hands its socket table out in pieces, and while other
    // programs open and close sockets a piece may pass over a socket: a port
    // found in none is read for again, a few times.
    std::optional<SocketEntry> socket;
    for (int read = 0; read < 3 && !socket; ++read) {
        socket = FindInTable("/proc/net/udp", port);
        if (!socket) socket = FindInTable("/proc/net/udp6", port);
    }
    if (!socket) return std::nullopt;
    UdpPortHolder holder;
    holder.uid = socket->uid;
    if (socket->uid >= 0) {
        std::vector<char> buffer(16384);
        passwd pw{};
        passwd* result = nullptr;
        if (::getpwuid_r(static_cast<uid_t>(socket->uid), &pw, buffer.data(), buffer.size(), &result) == 0 && result)
            holder.user = result->pw_name;
    }
    if (socket->inode != 0) holder.pid = FindOwner(socket->inode);
    if (holder.pid) holder.name = ProgramName(holder.pid);
    return holder;
}
