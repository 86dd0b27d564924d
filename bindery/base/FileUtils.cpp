/*
 * Reads and writes whole files, asks the file system about paths and takes paths apart as text.
 * The functions share no state and report failure through their results; reading and writing also
 * log a file that cannot be opened. The path functions build on NormalizeFileName, so they accept
 * backslashes and return slashes, and they do not touch the disk. The functions that open, test or
 * delete a file use the path as given.
 */
#include "bindery/base/FileUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "bindery/base/Log.h"

namespace base {

bool FileUtils::ReadTextFile(const std::string& path, std::string& text) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        Log(__FILE__, __LINE__, 2, "Open file failed:%s\n", path.c_str());
        return false;
    }
    bool ok = true;
    // An allocation failure is caught here so that the file is still closed below. The bytes are
    // gathered in a local string, so text keeps its old content unless the whole read succeeds.
    try {
        std::string bytes;
        char chunk[4096];
        size_t n;
        // Read to the end: a size taken before the open may be stale (a file still
        // being written) or 0 (files under /proc), and the text would be cut short.
        while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.append(chunk, n);
        if (ferror(f)) ok = false;
        else text.assign(bytes.c_str());  // up to the first NUL byte
    } catch (const std::bad_alloc&) {
        Log(__FILE__, __LINE__, 3, "out of memory\n");
        ok = false;
    }
    fclose(f);
    return ok;
}

bool FileUtils::WriteTextFile(const std::string& path, const std::string& text) {
    // Opening empties an existing file, so its old content is gone even if the write then fails.
    FILE* f = fopen(path.c_str(), "wb+");
    if (!f) {
        Log(__FILE__, __LINE__, 2, "Open file failed:%s\n", path.c_str());
        return false;
    }
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered bytes may reach the disk only at the close, so a full disk can first show up here.
    if (fclose(f) != 0) ok = false;
    return ok;
}

// Reports true whether or not there was a file to remove.
bool FileUtils::DeleteFileW(const std::string& path) {
    unlink(path.c_str());
    return true;
}

// A missing file gives 0, just like an empty one. Sizes beyond int are capped, so a file of 3 GiB
// gives 2147483647.
int FileUtils::FileSize(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return 0;
    return st.st_size > INT_MAX ? INT_MAX : static_cast<int>(st.st_size);
}

// stat follows symbolic links, so a link to a regular file counts as a file; a folder or a device
// does not.
bool FileUtils::FileExist(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileUtils::DirExist(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FileUtils::NormalizeFileName(const std::string& path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

// "a\b\c.txt" gives "a/b/", and a bare "c.txt" gives an empty string.
std::string FileUtils::DirName(const std::string& path) {
    std::string n = NormalizeFileName(path);
    size_t pos = n.rfind('/');
    return pos == std::string::npos ? std::string() : n.substr(0, pos + 1);
}

std::string FileUtils::BaseName(const std::string& path) {
    std::string n = NormalizeFileName(path);
    size_t pos = n.rfind('/');
    return pos == std::string::npos ? n : n.substr(pos + 1);
}

// Relies on DirName keeping the last slash: "a/b.txt" with "c.txt" becomes "a/c.txt", and a path
// without a folder becomes the name alone.
std::string FileUtils::ReplaceBaseName(const std::string& path, const std::string& name) {
    return DirName(path) + name;
}

std::string FileUtils::GetCWD() {
    std::vector<char> buf(512);
    while (!getcwd(buf.data(), buf.size())) {
        // ERANGE means the buffer was too small, so it is doubled from 512 bytes up to a last try
        // with 2 MiB. Any other error gives an empty string.
        if (errno != ERANGE || buf.size() > (1u << 20)) return std::string();
        buf.resize(buf.size() * 2);
    }
    std::string cwd(buf.data());
    // The root folder already ends in a slash and must not get a second one.
    if (cwd.empty() || cwd.back() != '/') cwd += '/';
    return cwd;
}

}  // namespace base
