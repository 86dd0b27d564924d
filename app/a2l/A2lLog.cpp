/*
 * Formats a printf-style message into a 1024-byte stack buffer, cutting longer text, and passes it
 * to LogLine.
 */
#include "app/a2l/A2lLog.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/LogFile.h"

void LogA2lError(const char* function, int sourceLine, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    LogLine(function, sourceLine, "%s", message);
}
