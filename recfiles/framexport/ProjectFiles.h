#pragma once
// What the RECVIX and SCOPIX frame exports share: the error code of an error
// frame and the template files copied beside their frame files.
#include <cstdint>
#include <string>

namespace framexport {

// Folder of the template files, below the program folder (the name is the installation's).
constexpr const char* kTemplateFolder = "DataTemplte/";

// The error code these formats give an error frame, from its first two data bytes.
std::uint8_t ProjectErrorCode(const std::uint8_t* data, std::uint8_t length);

// Copies the template `name` of the program's template folder to `target`,
// replacing it. False (errno set) when the template is missing or the copy fails.
bool CopyTemplate(const char* name, const std::wstring& target);

}  // namespace framexport
