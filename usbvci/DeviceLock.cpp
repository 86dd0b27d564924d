/*
 * Holds a per-name flock through one open descriptor. Acquire drops an earlier lock, opens the
 * file at PathFor and tries the lock without waiting; fd_ is set only on success, so IsHeld and
 * Release rely on it alone. The lock file itself stays on disk.
 */
#include "usbvci/DeviceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::string CDeviceLock::PathFor(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/" + name + ".lock";
    // /tmp is shared by every user: keep users apart.
    return "/tmp/" + name + "-" + std::to_string(static_cast<unsigned long>(getuid())) + ".lock";
}

CDeviceLock::Result CDeviceLock::Acquire(const std::string& name) {
    Release();
    const std::string path = PathFor(name);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return NO_FILE;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Read errno before close, which may overwrite it and turn BUSY into NO_FILE.
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? BUSY : NO_FILE;
    }
    fd_ = fd;
    return LOCKED;
}

void CDeviceLock::Release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}
