/*
 * Writes diagnostic lines to the debugger output and to a log file that must already exist. Log
 * formats a message and builds its own line, while LogLine adds the origin and hands its line to
 * the shared instance's Write. Both format into fixed stack buffers, so overlong text is cut.
 */
#include "foundation/LogFile.h"

#include "foundation/Utility.h"
#include "platform/DebugOutput.h"

#include <cstdarg>
#include <cstring>

namespace {

constexpr std::size_t kLineSize = 1024;
constexpr std::size_t kMessageSize = 2048;
constexpr std::size_t kMessageChars = kMessageSize - 4;  // room for "..." and the zero

}  // namespace

CLogFile::CLogFile(const std::string& path, long long sizeLimit)
    // "r+" fails for a missing file: file logging stays off for the run.
    : file_(path, "r+", sizeLimit) {
    if (file_.IsOpen()) {
        Log(0, "Write to file[%s]", path.c_str());
        Log(0, "================= Logging =================");
    } else {
        Log(0, "Log file[%s] open failed!", path.c_str());
    }
}

CLogFile::~CLogFile() = default;

CLogFile* CLogFile::GetInstance() {
    // Built by the first caller. The constructor logs through its own object: a LogLine there
    // would enter this initialization again.
    static CLogFile instance(GetExeDirA() + "/logstudio.log");
    return &instance;
}

int CLogFile::Write(const char* line) {
    if (!line) return 0;
    return file_.Append({line});  // the line is data, never a format
}

void CLogFile::Log(int level, const char* format, ...) {
    const std::string stamp = plat::LogTimeStamp();

    char message[kMessageSize] = {};
    va_list args;
    va_start(args, format);
    // The result is the full length, even past the buffer. A message of 2046 characters would fit,
    // yet is cut to 2044 and the dots.
    int length = std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    // A message longer than 2044 characters ends in its first 2044 and "...".
    if (length > static_cast<int>(kMessageChars)) std::memcpy(message + kMessageChars, "...", 4);

    std::string debugLine = stamp + message + "\n";
    plat::OutputDebugString(debugLine.c_str());
    file_.Append({stamp, level == 1 ? "[ERR] " : "", message, "\n"});
}

void LogLine(const char* origin, int line, const char* format, ...) {
    const std::string stamp = plat::LogTimeStamp();

    char text[kLineSize] = {};
    int head = std::snprintf(text, sizeof(text), "[ERR] %s%s<%d> : ", stamp.c_str(), origin ? origin : "", line);
    // A prefix of 60 characters leaves 964 bytes, the zero included; one that fills the buffer
    // goes out without the message.
    if (head >= 0 && static_cast<std::size_t>(head) < sizeof(text) - 1) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text + head, sizeof(text) - head, format, args);
        va_end(args);
    }

    plat::OutputDebugString(text);
    CLogFile::GetInstance()->Write(text);
}
