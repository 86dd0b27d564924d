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

// Where the template `name` is looked for: the program's template folder.
std::wstring TemplatePath(const char* name);

enum class TemplateCopy { Copied, Missing, NotWritten };
// Copies the template `name` to `target`, replacing it whole or not at all:
// a copy the disk cannot take leaves nothing of itself. *error holds the
// errno of a failure.
TemplateCopy CopyTemplate(const char* name, const std::wstring& target, int* error);

}  // namespace framexport
