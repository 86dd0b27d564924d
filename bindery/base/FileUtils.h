#pragma once
// Path and whole-file helpers. Paths are '/'-separated, as Linux has no other
// separator; backslashes of paths written on Windows are turned into slashes.
#include <string>

#include "bindery/base/Export.h"

namespace base {

class BINDERY_API FileUtils {
public:
    // The file's bytes up to the first NUL; false (text unchanged) when it cannot be read.
    static bool ReadTextFile(const std::string& path, std::string& text);
    static bool WriteTextFile(const std::string& path, const std::string& text);
    static bool DeleteFileW(const std::string& path);
    static int FileSize(const std::string& path);
    static bool FileExist(const std::string& path);
    static bool DirExist(const std::string& path);
    static std::string NormalizeFileName(const std::string& path);
    // Up to and including the last '/', or empty.
    static std::string DirName(const std::string& path);
    static std::string BaseName(const std::string& path);
    static std::string ReplaceBaseName(const std::string& path, const std::string& name);
    // The working folder followed by '/'.
    static std::string GetCWD();
};

}  // namespace base
