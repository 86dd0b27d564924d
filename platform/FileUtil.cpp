#include "FileUtil.h"

#include "CodePage.h"
#include "TextForm.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <sys/file.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

namespace plat {

std::string PathToNative(const std::wstring& path) { return WideToUtf8KeepingBytes(path); }

std::wstring PathFromNative(const std::string& path) { return Utf8ToWideKeepingBytes(path); }

FileStamp FileStampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
            static_cast<long long>(st.st_mtim.tv_sec), static_cast<long long>(st.st_mtim.tv_nsec),
            static_cast<long long>(st.st_ctim.tv_sec), static_cast<long long>(st.st_ctim.tv_nsec)};
}

bool ReadFileBytes(const std::string& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            errno = e;
            return false;
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    out.swap(data);
    return true;
}

namespace {

// The file a path names once its symbolic links are followed (also when the
// last one dangles); false for a loop or an unreadable link.
bool FollowLinks(const std::string& path, std::string& out) {
    std::string at = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = at;
            return true;
        }
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<size_t>(n) >= link.size()) return false;
        link.resize(static_cast<size_t>(n));
        if (link.empty()) return false;
        if (link.front() != '/') {
            const size_t slash = at.rfind('/');
            if (slash != std::string::npos) link = at.substr(0, slash + 1) + link;
        }
        at = link;
    }
    errno = ELOOP;
    return false;
}

// Temporary files of a save: the target's name, this tag and mkstemp's six
// characters. The writer holds an exclusive lock on its temporary file until the
// rename, so a file of this pattern that can be locked belongs to a save that
// was killed half way.
const char kTempTag[] = ".tmp-";
constexpr size_t kTempRandom = 6;

bool IsTempOf(const std::string& entry, const std::string& name) {
    const std::string prefix = name + kTempTag;
    if (entry.size() != prefix.size() + kTempRandom || entry.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < entry.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
    return true;
}

// Removes what killed saves of this target left beside it; files a live save
// still holds are left alone.
void RemoveStaleTemps(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dirPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* dir = ::opendir(dirPath.c_str());
    if (!dir) return;
    const int saved = errno;
    while (dirent* e = ::readdir(dir)) {
        if (!IsTempOf(e->d_name, name)) continue;
        const int fd = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(::dirfd(dir), e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev)
            ::unlinkat(::dirfd(dir), e->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
    errno = saved;
}

// A new temporary file beside path, locked for this save; -1 on failure.
int CreateLockedTemp(const std::string& path, std::string& tmp) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        tmp = path + kTempTag + std::string(kTempRandom, 'X');
        const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        // Another save's sweep may have taken the file between its creation and
        // the lock: then it is no longer ours, and a fresh one is made.
        struct stat mine {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &mine) == 0 && ::stat(tmp.c_str(), &named) == 0 &&
            mine.st_ino == named.st_ino && mine.st_dev == named.st_dev)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

}  // namespace

bool IsWriteProtected(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Also for the super-user, whom access() lets write anything: a file no one
    // may write is one the user meant to keep.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

bool IsChangeLocked(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    const bool read = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    return read && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

bool WriteFileAtomic(const std::string& linkedPath, const std::string& bytes) {
    // The new file replaces what a link points to, not the link itself: the
    // temporary file goes beside the real file and the rename lands on it.
    std::string path;
    if (!FollowLinks(linkedPath, path)) return false;
    // The rename would replace a file that may not be written: it stays.
    if (IsWriteProtected(path)) {
        errno = EACCES;
        return false;
    }
    RemoveStaleTemps(path);
    std::string tmp;
    int fd = CreateLockedTemp(path, tmp);
    if (fd < 0) return false;
    // Keep the mode an existing file had; new files get the usual 0644 less umask.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    auto fail = [&] {
        int e = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        errno = e;
        return false;
    };
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail();
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return fail();
    // Renamed while still locked, so that no other save's sweep takes it first.
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail();
    ::close(fd);
    return true;
}

}  // namespace plat
