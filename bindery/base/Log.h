#pragma once
// The library's line log. Lines go to the standard output from load until
// LogInit chooses a file; failed checks are reported here and the caller goes on.
#include "bindery/base/Export.h"

namespace base {

typedef int LogLevel;

BINDERY_API void LogInit(const char* path, LogLevel threshold);
BINDERY_API void LogDeinit();
BINDERY_API void Log(const char* file, int line, LogLevel level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace base

// Reports a failed precondition as "<operation>:<line> <condition>" at level 2.
#define BINDERY_LOG_CHECK(cond_text) \
    ::base::Log(__FILE__, __LINE__, 2, "%s:%d %s\n", __func__, __LINE__, cond_text)

// Checks a precondition; on failure logs it and returns the given result.
#define BINDERY_CHECK(cond, result) BINDERY_CHECK_TEXT(cond, #cond, result)
// The same with the text that the log line shows for the condition.
#define BINDERY_CHECK_TEXT(cond, text, result) \
    do {                                       \
        if (!(cond)) {                         \
            BINDERY_LOG_CHECK(text);           \
            return result;                     \
        }                                      \
    } while (0)
