#include "recfiles/framexport/ProjectFiles.h"

#include "platform/FileUtil.h"
#include "platform/ProgramDir.h"

#include <cerrno>

namespace framexport {

std::uint8_t ProjectErrorCode(const std::uint8_t* data, std::uint8_t length) {
    const std::uint8_t first = length > 0 ? data[0] : 0;
    const std::uint8_t second = length > 1 ? data[1] : 0;
    // An error frame whose bytes name no error is an error frame all the
    // same: code 0 is no error, which would make it a frame of identifier 0.
    if (first != 0xE1) return 255;
    switch (second) {
    case 1: return 132;
    case 2: return 89;
    case 4: return 136;
    case 8: return 91;
    case 16: return 138;
    case 64:
    case 128: return 220;
    default: return 255;
    }
}

std::wstring TemplatePath(const char* name) {
    return plat::PathFromNative(plat::GetProgramDir() + kTemplateFolder + name);
}

TemplateCopy CopyTemplate(const char* name, const std::wstring& target, int* error) {
    std::string bytes;
    errno = 0;
    if (!plat::ReadFileBytes(plat::GetProgramDir() + kTemplateFolder + name, bytes)) {
        *error = errno != 0 ? errno : ENOENT;
        return TemplateCopy::Missing;
    }
    errno = 0;
    if (!plat::WriteFileAtomic(plat::PathToNative(target), bytes)) {
        *error = errno != 0 ? errno : EIO;
        return TemplateCopy::NotWritten;
    }
    return TemplateCopy::Copied;
}

}  // namespace framexport
