#include "FileUtil.h"

#include "CodePage.h"
#include "TextForm.h"
#include "TextPages.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <sys/file.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

namespace plat {

std::string PathToNative(const std::wstring& path) { return WideToUtf8KeepingBytes(path); }

std::wstring PathFromNative(const std::string& path) { return Utf8ToWideKeepingBytes(path); }

namespace {

enum class NameChar { Other, Plain, Letter, Sign };

// What a character is to a name: names are written with letters of the
// alphabets and of East Asia, ASCII, and a few signs (of units, East Asian
// text, dashes and quotes); never with a blank of another kind, a box line or
// a control.
NameChar KindInName(wchar_t c) {
    static constexpr std::wstring_view kSigns = L"\u00B0\u00B2\u00B3\u00B5\u00B1\u00B7\u00BA\u00AA\u00B9\u00A7\u20AC\u2126\u2030";
    if (c < 0x80) {
        if (c < 0x20 || c == 0x7F) return NameChar::Other;
        return (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? NameChar::Letter : NameChar::Plain;
    }
    if ((c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x52F) ||
        (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
        (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF21 && c <= 0xFF3A) ||
        (c >= 0xFF41 && c <= 0xFF5A))
        return NameChar::Letter;
    if ((c >= 0x2010 && c <= 0x2027) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF5E) ||
        kSigns.find(c) != std::wstring_view::npos)
        return NameChar::Sign;
    return NameChar::Other;
}

// Signs that stand between the letters of a word: the middle dot, dashes, apostrophes.
bool JoinsLetters(wchar_t c) { return c == 0xB7 || (c >= 0x2010 && c <= 0x2015) || c == 0x2018 || c == 0x2019; }

// Whether a name read in a page reads as names do: every character one names
// are written with, no sign of its own wedged between letters or beside
// another, and nothing else a writer never writes (letters of two alphabets
// in one word, accents on nothing).
bool ReadsPlainly(const std::string& text) {
    static constexpr TextPage kUtf8[] = {TextPage::Utf8};
    if (!IsUtf8(text)) return false;
    const std::wstring wide = Utf8ToWide(text);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const NameChar kind = KindInName(wide[i]);
        if (kind == NameChar::Other) return false;
        if (kind != NameChar::Sign) continue;
        const NameChar before = i > 0 ? KindInName(wide[i - 1]) : NameChar::Plain;
        const NameChar after = i + 1 < wide.size() ? KindInName(wide[i + 1]) : NameChar::Plain;
        if ((before == NameChar::Sign && wide[i - 1] >= 0x80) ||
            (before == NameChar::Letter && after == NameChar::Letter && !JoinsLetters(wide[i])))
            return false;
    }
    return ChoosePage(text, kUtf8, Prior::Utf8WhenValid).settled;
}

// A byte as "%XX".
std::wstring ByteEscaped(unsigned byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    return {L'%', static_cast<wchar_t>(kHex[(byte >> 4) & 15]), static_cast<wchar_t>(kHex[byte & 15])};
}

// Each byte of the name that is no part of UTF-8 as "%XX".
std::wstring EscapedName(std::wstring_view name) {
    std::wstring out;
    for (const wchar_t c : name) out += IsKeptByte(c) ? ByteEscaped(static_cast<unsigned>(c - kKeptByteBase)) : std::wstring(1, c);
    return out;
}

std::wstring NameShown(std::wstring_view name) {
    const std::string bytes = PathToNative(std::wstring(name));
    // The page the weighing takes; where that reads no name, the first that
    // does (one Chinese character between two Latin letters is what a
    // Latin-1 word looks like to the weighing, "x啊y" is no word of Latin-1).
    std::string text = PageTextToUtf8(bytes, ChoosePage(bytes, kForeignFilePages, Prior::Utf8WhenValid));
    for (std::size_t k = 0; !ReadsPlainly(text); ++k) {
        if (k == std::size(kForeignFilePages)) return EscapedName(name);
        if (kForeignFilePages[k] != TextPage::Utf8) text = PageTextToUtf8(bytes, kForeignFilePages[k]);
    }
    return Utf8ToWide(text);
}

}  // namespace

std::wstring PathShown(std::wstring_view path) {
    if (std::none_of(path.begin(), path.end(), IsKeptByte)) return std::wstring(path);
    std::wstring out;
    out.reserve(path.size());
    // A name ends at a '/' and at a line's end: a box names a path on a line of its own.
    const auto ends = [](wchar_t c) { return c == L'/' || c == L'\n' || c == L'\r'; };
    for (std::size_t from = 0;;) {
        const std::size_t slash = static_cast<std::size_t>(std::find_if(path.begin() + from, path.end(), ends) - path.begin());
        const std::wstring_view name = path.substr(from, slash - from);
        if (std::any_of(name.begin(), name.end(), IsKeptByte)) out += NameShown(name);
        else out += name;
        if (slash == path.size()) return out;
        out += path[slash];
        from = slash + 1;
    }
}

std::wstring PathBytesText(std::wstring_view path) {
    if (std::none_of(path.begin(), path.end(), IsKeptByte)) return {};
    std::wstring out;
    for (const wchar_t c : path) {
        if (c == L'%' || IsKeptByte(c)) out += ByteEscaped(IsKeptByte(c) ? c - kKeptByteBase : c);
        else out.push_back(c);
    }
    return out;
}

std::wstring PathFromSettings(const std::wstring& text, std::wstring_view bytesText) {
    if (bytesText.empty()) return text;
    const auto hex = [](wchar_t c) {
        return c >= L'0' && c <= L'9' ? c - L'0' : c >= L'A' && c <= L'F' ? c - L'A' + 10 : -1;
    };
    std::string native;
    for (std::size_t i = 0; i < bytesText.size(); ++i) {
        if (bytesText[i] != L'%') {
            native += WideToUtf8(bytesText.substr(i, 1));
            continue;
        }
        if (i + 2 >= bytesText.size() || hex(bytesText[i + 1]) < 0 || hex(bytesText[i + 2]) < 0) return text;
        native.push_back(static_cast<char>(hex(bytesText[i + 1]) * 16 + hex(bytesText[i + 2])));
        i += 2;
    }
    std::wstring path = PathFromNative(native);
    return PathShown(path) == text ? path : text;
}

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
