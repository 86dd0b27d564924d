/*
 * Writes formatted log lines to one stream shared by the process, kept with its threshold in a
 * single static state. Log drops a line whose level is below the threshold; otherwise it writes a
 * head with file, line and level, then the caller's text. After LogDeinit there is no stream, and
 * lines are dropped until LogInit is called again.
 */
#include "bindery/base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/NumText.h"

namespace base {
namespace {

struct LogState {
    FILE* stream = stdout;
    bool own = false;  // opened by LogInit, closed by LogDeinit
    LogLevel threshold = 0;
};

// A static inside the function is ready at its first use, so code running during static
// initialization can log too.
LogState& State() {
    static LogState state;
    return state;
}

const char* BaseNameOf(const char* file) {
    if (!file) return "";
    const char* slash = strrchr(file, '/');
    if (slash) return slash + 1;
    const char* back = strrchr(file, '\\');
    return back ? back + 1 : file;
}

}  // namespace

void LogInit(const char* path, LogLevel threshold) {
    LogState& s = State();
    FILE* f = nullptr;
    // Appends to an existing file. With no path, or one that cannot be opened, the log falls back
    // to standard output.
    if (path && *path) f = fopen(path, "a+");
    if (f) {
        s.stream = f;
        s.own = true;
    } else {
        s.stream = stdout;
        s.own = false;
    }
    s.threshold = threshold;
}

void LogDeinit() {
    LogState& s = State();
    // Standard output is not owned and so stays open for the rest of the process.
    if (s.stream && s.own) fclose(s.stream);
    s.stream = nullptr;
    s.own = false;
}

void Log(const char* file, int line, LogLevel level, const char* format, ...) {
    LogState& s = State();
    if (!s.stream || level < s.threshold || !format) return;
    // Numbers in log lines never depend on the process locale.
    std::string head = plat::Format("%s:%d[%d] ", BaseNameOf(file), line, level);
    va_list args;
    va_start(args, format);
    // No line end is added, so the caller's format has to bring its own.
    std::string body = plat::FormatV(format, args);
    va_end(args);
    fputs(head.c_str(), s.stream);
    fputs(body.c_str(), s.stream);
}

}  // namespace base
