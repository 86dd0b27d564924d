#include "Diagnostics.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/NumText.h"

namespace sigbase {

void DiagLine(const char* sourceFile, int sourceLine, int level, std::string_view message) {
    const char* base = std::strrchr(sourceFile, '/');
    base = base ? base + 1 : sourceFile;
    // One write per line so that lines of different threads do not interleave.
    std::string line = plat::Format("%s:%d[%d] ", base, sourceLine, level);
    line.append(message);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace sigbase
