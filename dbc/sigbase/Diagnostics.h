#pragma once
// Diagnostic lines on the process's standard output: "<source>:<line>[<level>] <message>".
#include <string_view>

namespace sigbase {

void DiagLine(const char* sourceFile, int sourceLine, int level, std::string_view message);

}  // namespace sigbase

#define SIGBASE_DIAG(level, message) ::sigbase::DiagLine(__FILE__, __LINE__, (level), (message))
