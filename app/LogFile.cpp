/*
 * Writes time-stamped lines to the debug output and to one shared log file beside the program.
 * Both free-standing and member logging format their text before taking the mutex, then check the
 * file and append under it. Without an open file the lines still reach the debug output.
 */
#include "app/LogFile.h"

#include "app/Utility.h"
#include "platform/DebugOutput.h"
#include "platform/SystemTime.h"

#include <sys/types.h>

#include <cstdarg>
#include <cstring>

namespace {

constexpr std::size_t kStampSize = 50;
constexpr std::size_t kLineSize = 1024;
constexpr std::size_t kMessageSize = 2048;
// Sized so that 2044 characters, three dots and the terminating zero fill the 2048 bytes exactly.
constexpr std::size_t kMessageChars = kMessageSize - 4;  // room for "..." and the zero

// "[YYYY-MM-DD hh:mm:ss.mmm] " of the local time.
void FormatStamp(char* out, std::size_t size) {
    SYSTEMTIME st;
    plat::GetLocalTime(&st);
    std::snprintf(out, size, "[%04d-%02d-%02d %02d:%02d:%02d.%03d] ", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond, st.wMilliseconds);
}

void PutText(std::FILE* file, const char* text) { std::fwrite(text, 1, std::strlen(text), file); }

}  // namespace

CLogFile::CLogFile(const std::string& path, long long sizeLimit) : path_(path), sizeLimit_(sizeLimit) {
    // "r+" fails for a missing file: file logging stays off for the run.
    file_ = std::fopen(path_.c_str(), "r+");
    if (file_) {
        Log(0, "Write to file[%s]", path_.c_str());
        Log(0, "================= Logging =================");
    } else {
        Log(0, "Log file[%s] open failed!", path_.c_str());
    }
}

CLogFile::~CLogFile() {
    std::lock_guard lock(mutex_);
    if (file_) {
        std::fflush(file_);
        std::fclose(file_);
        file_ = nullptr;
    }
}

CLogFile* CLogFile::GetInstance() {
    static CLogFile instance(GetExeDirA() + "/logstudio.log");
    return &instance;
}

bool CLogFile::IsOpen() {
    std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

// The caller must hold mutex_, since file_ may be closed and replaced here. The seek to the end
// also makes the next write an append, which "r+" alone would not do.
bool CLogFile::CheckSizeLocked() {
    if (!file_) return false;
    std::fseek(file_, 0, SEEK_END);
    off_t pos = ftello(file_);
    // The size is tested before a write, so the file can pass the limit by one entry; the next
    // call then empties it. If reopening fails, file_ is null and file logging ends.
    if (pos > sizeLimit_) {
        std::fclose(file_);
        file_ = std::fopen(path_.c_str(), "w");
        if (!file_) {
            plat::OutputDebugString("[Err] Clear log file failed! \n");
            return false;
        }
    }
    return true;
}

// Returns the result of the flush, 0 on success; 0 also comes back when nothing was written.
int CLogFile::Write(const char* line) {
    std::lock_guard lock(mutex_);
    if (!CheckSizeLocked() || !line) return 0;
    PutText(file_, line);  // the line is data, never a format
    return std::fflush(file_);
}

void CLogFile::Log(int level, const char* format, ...) {
    char stamp[100] = {};
    FormatStamp(stamp, sizeof(stamp));

    char message[kMessageSize] = {};
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(message, sizeof(message), format, args);
    // vsnprintf returns the full length even when it cut the text, so a message of 3000 characters
    // is noticed here.
    va_end(args);
    // A message longer than 2044 characters ends in its first 2044 and "...".
    if (length > static_cast<int>(kMessageChars)) std::memcpy(message + kMessageChars, "...", 4);

    std::string debugLine = std::string(stamp) + message + "\n";
    plat::OutputDebugString(debugLine.c_str());

    std::lock_guard lock(mutex_);
    if (!CheckSizeLocked()) return;
    PutText(file_, stamp);
    if (level == 1) PutText(file_, "[ERR] ");
    PutText(file_, message);
    PutText(file_, "\n");
    std::fflush(file_);
}

void LogLine(const char* origin, int line, const char* format, ...) {
    char stamp[kStampSize] = {};
    FormatStamp(stamp, sizeof(stamp));

    char text[kLineSize] = {};
    int head = std::snprintf(text, sizeof(text), "[ERR] %s%s<%d> : ", stamp, origin ? origin : "", line);
    // head is the length the prefix wanted, not what fitted. With a very long origin it would
    // point past the buffer and make the remaining size wrap around, so the message is then left
    // out.
    if (head >= 0 && static_cast<std::size_t>(head) < sizeof(text) - 1) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text + head, sizeof(text) - head, format, args);
        va_end(args);
    }

    plat::OutputDebugString(text);
    CLogFile::GetInstance()->Write(text);
}
