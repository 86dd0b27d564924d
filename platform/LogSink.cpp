/*
 * Appends text to a log file whose size is checked before a write and which is emptied once it has
 * grown past its limit. Append and AppendLines take the mutex, run that check, write their pieces
 * and flush. AppendTrace formats its entries first, without the mutex, and hands them to
 * AppendLines. The flush matters to the next check, which may read the size from the system and
 * would miss buffered bytes.
 */
#include "platform/LogSink.h"

#include "platform/DebugOutput.h"
#include "platform/SystemTime.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace plat {

std::string LogTimeStamp() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    char stamp[64];
    int n = std::snprintf(stamp, sizeof(stamp), "[%04d-%02d-%02d %02d:%02d:%02d.%03d] ", st.wYear, st.wMonth,
                          st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    return std::string(stamp, n > 0 ? static_cast<size_t>(n) : 0);
}

CappedLogFile::CappedLogFile(std::string path, const char* mode, long long sizeLimit)
    : path_(std::move(path)), sizeLimit_(sizeLimit) {
    file_ = std::fopen(path_.c_str(), mode);
    appends_ = mode && mode[0] == 'a';
}

CappedLogFile::~CappedLogFile() {
    std::lock_guard lock(mutex_);
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

bool CappedLogFile::IsOpen() {
    std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

// Must be called with mutex_ held, as it may replace file_.
bool CappedLogFile::CheckSizeLocked() {
    if (!file_) return false;
    long long size = 0;
    struct stat info;
    if (appends_ && fstat(fileno(file_), &info) == 0) {
        // The size as the system has it (the stream is flushed after every
        // entry): a seek to the end of a stream opened for reading too costs
        // three system calls, and a log is written by several threads at once.
        size = info.st_size;
    } else {
        std::fseek(file_, 0, SEEK_END);
        size = ftello(file_);
    }
    // The size is tested before the new text is added, so one call's output can take the file
    // above the limit; a size equal to the limit is kept.
    if (size > sizeLimit_) {
        std::fclose(file_);
        file_ = std::fopen(path_.c_str(), "w");
        // The stream is now in "w" mode, so later checks take the seek branch, which also puts the
        // position at the end.
        appends_ = false;
        // With file_ null, later calls write nothing.
        if (!file_) {
            OutputDebugString("[Err] Clear log file failed! \n");
            return false;
        }
    }
    return true;
}

int CappedLogFile::Append(std::initializer_list<std::string_view> pieces) {
    std::lock_guard lock(mutex_);
    if (!CheckSizeLocked()) return 0;
    for (std::string_view p : pieces) std::fwrite(p.data(), 1, p.size(), file_);
    return std::fflush(file_);
}

int CappedLogFile::AppendTrace(const char* module, const char* function, unsigned line,
                               const std::vector<std::string>& texts, std::size_t entrySize) {
    std::vector<std::string> entries;
    entries.reserve(texts.size());
    std::vector<char> entry(entrySize);
    for (const std::string& text : texts) {
        // snprintf cuts an entry to entrySize - 1 characters, and both the debug output and the
        // file get the cut text.
        std::snprintf(entry.data(), entry.size(), "%s: DBG: %s<%u>: %s", module, function ? function : "", line,
                      text.c_str());
        OutputDebugString(entry.data());
        entries.emplace_back(entry.data());
    }
    // One stamp is taken for the whole batch, so its lines carry the same time.
    return AppendLines(LogTimeStamp(), entries);
}

int CappedLogFile::AppendLines(std::string_view stamp, const std::vector<std::string>& lines) {
    std::lock_guard lock(mutex_);
    if (!CheckSizeLocked()) return 0;
    for (const std::string& line : lines) {
        std::fwrite(stamp.data(), 1, stamp.size(), file_);
        std::fwrite(line.data(), 1, line.size(), file_);
    }
    return std::fflush(file_);
}

}  // namespace plat
