#pragma once
// File-system paths, whole-file reads and safe whole-file writes.
#include <string>
#include <string_view>

namespace plat {

// A path is the user's text, not a file's: every path opened, made, listed or
// checked goes to the file system as the UTF-8 bytes of the text chosen, also
// where a library takes a narrow path (the record-file library, the codec,
// matio, fopen). The legacy code page is for what files hold, never for names
// we make.
// A name on disk is bytes, though, and not every name is UTF-8: an archive
// made on Windows unpacks its names in the page it was made in, and earlier
// versions wrote names in the legacy page. Each byte of a listed name that is
// no part of UTF-8 stays in its text as a kept byte (plat::IsKeptByte) and
// goes back to the file system as that byte: what a listing
// names is opened by the same bytes, and no two names become one text.
std::string PathToNative(const std::wstring& path);
// A path the file system gave (a listing, the home folder) as text.
std::wstring PathFromNative(const std::string& path);

// What tells one state of a file from another: its inode, size and the times
// of its last write and change (all zero for a file that is not there). A file
// written again at its path, in place or moved over it, has another stamp; a
// reader that keeps what it read reads the file again when the stamp moved.
struct FileStamp {
    unsigned long long inode = 0;
    long long size = 0;
    long long writeSeconds = 0, writeNanos = 0;
    long long changeSeconds = 0, changeNanos = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp FileStampOf(const std::string& path);

// Reads the whole file; false when it cannot be opened or read.
bool ReadFileBytes(const std::string& path, std::string& out);

// Writes the bytes to a temporary file beside the target, flushes it to disk and
// renames it over the target, so that the target is either the old file or the
// whole new one. A symbolic link stays a link: the file it points to is the target.
// The temporary file is named after the target ("<name>.tmp-" and six characters);
// such files that a killed save left beside the target go at the next save.
// A target the user made read-only is kept as it is (EACCES). False (target
// untouched) on any failure, with errno kept.
bool WriteFileAtomic(const std::string& path, const std::string& bytes);

// Whether the file there (links followed) is kept from being written: no
// write permission for anyone, or none for this user.
bool IsWriteProtected(const std::string& path);
// Whether the file there is marked unchangeable (immutable, or append only).
bool IsChangeLocked(const std::string& path);

}  // namespace plat
