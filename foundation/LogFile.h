#pragma once
// The diagnostic log: every line goes to the debugger output and, when the user
// has put a file named "logstudio.log" in the program folder, is appended to it.
// The program never creates that file; its presence is the switch.
//
// Call sites write one line with LOG_LINE:
//   LOG_LINE("CDeviceMgr::GetDevInfo", "IsUSBDevice : %d", n);
// giving "[ERR] [2024-05-06 07:08:09.010] CDeviceMgr::GetDevInfo<123> : IsUSBDevice : 1".
// The message format must be a string literal (the macro refuses anything else),
// so text that comes from outside always travels as an argument: a '%' in a
// device name is written as '%'. Nothing adds a line end.
#include "platform/LogSink.h"

#include <string>

class CLogFile {
public:
    // Past this size the file is emptied before the next line.
    static constexpr long long kDefaultSizeLimit = 50000000;

    // Opens an existing file at `path` for update (never creates it) and writes
    // the banner lines; tells the debugger output when it cannot open it.
    explicit CLogFile(const std::string& path, long long sizeLimit = kDefaultSizeLimit);
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // The process-wide log: "logstudio.log" in the program folder, opened on first use.
    static CLogFile* GetInstance();

    // Appends an already formatted line unchanged. 0 when the file is not open,
    // else the result of flushing it.
    int Write(const char* line);

    // Formats a message of at most 2044 characters (longer ones end in "..."),
    // time-stamps it and sends it to the debugger output and the file; level 1
    // adds "[ERR] " in the file.
    void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    bool IsOpen() { return file_.IsOpen(); }
    const std::string& GetPath() const { return file_.path(); }

private:
    // Writers on many threads share it; each line goes in whole.
    plat::CappedLogFile file_;
};

// Builds one log line ("[ERR] " + time stamp + origin + "<line> : " + message),
// bounded to 1024 bytes, and sends it to the debugger output and the log file.
void LogLine(const char* origin, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The "" before the format makes anything but a string literal a compile error.
#define LOG_LINE(origin, format, ...) LogLine((origin), __LINE__, "" format __VA_OPT__(, ) __VA_ARGS__)
