#include "skyconf/CloudLog.h"

#include "platform/DebugOutput.h"
#include "platform/ProgramDir.h"
#include "platform/SystemTime.h"

#include <sys/types.h>

#include <cstdarg>
#include <cstring>

namespace {

constexpr std::size_t kMessageSize = 2048;
constexpr std::size_t kMessageChars = kMessageSize - 4;  // room for "..." and the zero

void PutText(std::FILE* file, const char* text) { std::fwrite(text, 1, std::strlen(text), file); }

}  // namespace

std::string ModuleFolder() { return plat::GetDataDir(); }

CloudLog::CloudLog(std::string path, long long sizeLimit) : path_(std::move(path)), sizeLimit_(sizeLimit) {
    file_ = std::fopen(path_.c_str(), "a+");
    if (!file_) {
        std::string line = "Log file[" + path_ + "] open failed!\n";
        plat::OutputDebugString(line.c_str());
        return;
    }
    Write(kInfo, "================= Logging =================");
}

CloudLog::~CloudLog() {
    std::lock_guard lock(mutex_);
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

CloudLog& CloudLog::GetInstance() {
    static CloudLog instance(ModuleFolder() + "skyconf.log");
    return instance;
}

bool CloudLog::IsOpen() {
    std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

bool CloudLog::CheckSizeLocked() {
    if (!file_) return false;
    std::fseek(file_, 0, SEEK_END);
    if (ftello(file_) > sizeLimit_) {
        std::fclose(file_);
        file_ = std::fopen(path_.c_str(), "w");
        if (!file_) {
            plat::OutputDebugString("[Err] Clear log file failed! \n");
            return false;
        }
    }
    return true;
}

int CloudLog::Write(int level, const char* format, ...) {
    SYSTEMTIME st;
    plat::GetLocalTime(&st);
    char stamp[100];
    std::snprintf(stamp, sizeof(stamp), "[%04d-%02d-%02d %02d:%02d:%02d.%03d] ", st.wYear, st.wMonth, st.wDay,
                  st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);

    char message[kMessageSize] = {};
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(message, kMessageChars + 1, format, args);
    va_end(args);
    if (length >= static_cast<int>(kMessageChars)) std::memcpy(message + kMessageChars, "...", 4);

    std::string debugLine = std::string(stamp) + message + "\n";
    plat::OutputDebugString(debugLine.c_str());

    std::lock_guard lock(mutex_);
    if (!CheckSizeLocked()) return 0;
    PutText(file_, stamp);
    if (level == kError) PutText(file_, "[ERR] ");
    PutText(file_, message);
    PutText(file_, "\n");
    return std::fflush(file_);
}
