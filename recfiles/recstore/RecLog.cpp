#include "recfiles/recstore/RecLog.h"

#include "platform/DebugOutput.h"
#include "platform/ProgramDir.h"
#include "platform/SystemTime.h"

#include <sys/types.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace recstore {
namespace {

constexpr long long kLogSizeLimit = 50000000;
constexpr std::size_t kEntrySize = 512;

class ModuleLog {
public:
    ModuleLog() : path_(plat::GetDataDir() + "recstore.log") {
        file_ = std::fopen(path_.c_str(), "a+");
        if (!file_) {
            plat::OutputDebugString(("Log file:" + path_ + " open failed!\n").c_str());
            return;
        }
        plat::OutputDebugString(("Log file:" + path_ + " open success!\n").c_str());
        Write("================= Logging =================\n");
    }
    ~ModuleLog() {
        if (file_) std::fclose(file_);
    }

    void Write(const char* text) {
        std::lock_guard lock(mutex_);
        if (!file_) return;
        std::fseek(file_, 0, SEEK_END);
        if (ftello(file_) > kLogSizeLimit) {
            std::fclose(file_);
            file_ = std::fopen(path_.c_str(), "w");
            if (!file_) {
                plat::OutputDebugString("[Err] Clear log file failed! \n");
                return;
            }
        }
        SYSTEMTIME st;
        plat::GetLocalTime(&st);
        std::fprintf(file_, "[%04d-%02d-%02d %02d:%02d:%02d.%03d] ", st.wYear, st.wMonth, st.wDay, st.wHour,
                     st.wMinute, st.wSecond, st.wMilliseconds);
        std::fputs(text, file_);
        std::fflush(file_);
    }

    const std::string& path() const { return path_; }

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    std::string path_;
};

ModuleLog& Log() {
    static ModuleLog log;  // created once, on the first trace
    return log;
}

}  // namespace

void TraceLine(const char* function, unsigned line, const char* format, ...) {
    char entry[kEntrySize];
    int head = std::snprintf(entry, sizeof(entry), "%s: DBG: %s<%u>: ", "recstore", function ? function : "", line);
    if (head >= 0 && static_cast<std::size_t>(head) < sizeof(entry) - 1) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(entry + head, sizeof(entry) - head, format, args);
        va_end(args);
    }
    plat::OutputDebugString(entry);
    Log().Write(entry);
}

std::string TraceLogPath() { return Log().path(); }

}  // namespace recstore
