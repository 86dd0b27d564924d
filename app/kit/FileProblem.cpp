/*
 * Turns the error number of a failed file operation into a text for the user. Some numbers map
 * straight to one string, while refused writes and missing paths are narrowed down by looking at
 * the file or its folder. Those looks happen during the call, so they describe the disk as it is
 * then, not at the moment of failure.
 */
#include "app/kit/FileProblem.h"

#include "foundation/LangResource.h"
#include "foundation/Utility.h"
#include "platform/FileUtil.h"
#include "platform/NumText.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

// The folder that holds path: "." for a bare name.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // For "/a.txt" the slash is at 0 and the substring would be empty, so the root is named
    // outright.
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    // Also false when stat itself fails, so a missing folder and an unreachable one look alike.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::wstring FileProblemText(const std::wstring& path, int error, FileAccess access) {
    const bool writing = access == FileAccess::Write;
    switch (error) {
    case 0: return std::wstring();
    case ENOSPC:
    case EDQUOT: return LoadLangString(IDS_FILE_DISK_FULL);
    case EROFS: return LoadLangString(IDS_FILE_READ_ONLY_DISK);
    case ENAMETOOLONG: return LoadLangString(IDS_FILE_NAME_TOO_LONG);
    case EISDIR: return LoadLangString(IDS_FILE_IS_FOLDER);
    case EINVAL: return LoadLangString(IDS_FILE_NAME_INVALID);
    case EIO: return LoadLangString(IDS_FILE_DISK_ERROR);
    case EACCES:
    case EPERM:
        if (!writing) return LoadLangString(IDS_FILE_NO_READ_PERMISSION);
        // The file itself refuses before the folder does.
        if (plat::IsChangeLocked(PathToNative(path))) return LoadLangString(IDS_FILE_CHANGE_LOCKED);
        if (plat::IsWriteProtected(PathToNative(path))) return LoadLangString(IDS_FILE_READ_ONLY);
        return LoadLangString(IDS_FILE_NO_WRITE_PERMISSION);
    // With "a.txt/b" and a.txt a plain file, FolderOf gives "a.txt", IsFolder is false and the
    // folder is reported missing.
    case ENOENT:
    case ENOTDIR:
        // The folder decides: missing, or there but not taking the file.
        if (!IsFolder(FolderOf(PathToNative(path)))) return LoadLangString(IDS_FILE_FOLDER_MISSING);
        return LoadLangString(writing ? IDS_FILE_FOLDER_REFUSES : IDS_FILE_MISSING);
    // The loaded string is the format, so each translation needs a placeholder that takes an int.
    default: return plat::WFormat(LoadLangString(IDS_FILE_SYSTEM_ERROR).c_str(), error);
    }
}
