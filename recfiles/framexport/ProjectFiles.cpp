#include "recfiles/framexport/ProjectFiles.h"

#include "platform/CodePage.h"
#include "platform/ProgramDir.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace framexport {

std::uint8_t ProjectErrorCode(const std::uint8_t* data, std::uint8_t length) {
    const std::uint8_t first = length > 0 ? data[0] : 0;
    const std::uint8_t second = length > 1 ? data[1] : 0;
    if (first == 0) return 0;
    if (first != 0xE1) return 255;
    switch (second) {
    case 0: return 0;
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

bool CopyTemplate(const char* name, const std::wstring& target) {
    const std::filesystem::path source = plat::GetProgramDir() + kTemplateFolder + name;
    std::error_code ec;
    std::filesystem::copy_file(source, plat::WideToUtf8(target), std::filesystem::copy_options::overwrite_existing,
                               ec);
    if (ec) errno = ec.value();
    return !ec;
}

}  // namespace framexport
