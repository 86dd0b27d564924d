#pragma once
// The library's trace: "recstore: DBG: <function><<line>>: <message>" to the
// debugger output and to "recstore.log" beside the program, time-stamped, the
// file emptied when it passes 50,000,000 bytes.
#include <string>
#include <vector>

namespace recstore {

void TraceLine(const char* function, unsigned line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Many lines of one place, each traced as TraceLine traces its formatted
// text, in one write of the log (a line per variable of a large set).
void TraceLines(const char* function, unsigned line, const std::vector<std::string>& texts);

// Where the log file lives (for tests); empty until the first trace.
std::string TraceLogPath();

}  // namespace recstore

// The "" makes anything but a literal format a compile error.
#define RS_TRACE(function, format, ...) \
    ::recstore::TraceLine((function), __LINE__, "" format __VA_OPT__(, ) __VA_ARGS__)
