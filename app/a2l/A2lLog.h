#pragma once
// The error line of the A2L reader: "[ERR] " + time stamp + function + "<line> : " + message,
// sent to the debugger output and the program's log file, without a line break.

void LogA2lError(const char* function, int sourceLine, const char* format, ...) __attribute__((format(printf, 3, 4)));
