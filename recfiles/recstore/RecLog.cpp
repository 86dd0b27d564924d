/*
 * Formats trace messages for the debugger output and a log file shared by the whole process.
 * TraceLine builds one entry in a stack buffer and sends it to both. TraceLines passes a batch on
 * to the same log object, which is constructed on first use.
 */
#include "recfiles/recstore/RecLog.h"

#include "platform/DebugOutput.h"
#include "platform/ProgramDir.h"
#include "platform/LogSink.h"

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
    ModuleLog() : file_(plat::GetDataDir() + "recstore.log", "a+", kLogSizeLimit) {
        if (!file_.IsOpen()) {
            plat::OutputDebugString(("Log file:" + file_.path() + " open failed!\n").c_str());
            return;
        }
        plat::OutputDebugString(("Log file:" + file_.path() + " open success!\n").c_str());
        // Calls the member directly: going through Log() here would re-enter the initialization of
        // its static, which is undefined.
        Write("================= Logging =================\n");
    }

    void Write(const char* text) { file_.Append({plat::LogTimeStamp(), text}); }
    void Trace(const char* function, unsigned line, const std::vector<std::string>& texts) {
        file_.AppendTrace("recstore", function, line, texts, kEntrySize);
    }
    const std::string& path() const { return file_.path(); }

private:
    plat::CappedLogFile file_;
};

ModuleLog& Log() {
    static ModuleLog log;  // created once, on the first trace
    return log;
}

}  // namespace

void TraceLine(const char* function, unsigned line, const char* format, ...) {
    char entry[kEntrySize];
    int head = std::snprintf(entry, sizeof(entry), "%s: DBG: %s<%u>: ", "recstore", function ? function : "", line);
    // snprintf returns the length it wanted, so a prefix of 511 or more leaves no room and goes
    // out cut, without the message. A 40-character prefix leaves 472 bytes: 471 characters and the
    // terminator.
    if (head >= 0 && static_cast<std::size_t>(head) < sizeof(entry) - 1) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(entry + head, sizeof(entry) - head, format, args);
        va_end(args);
    }
    plat::OutputDebugString(entry);
    Log().Write(entry);
}

void TraceLines(const char* function, unsigned line, const std::vector<std::string>& texts) {
    Log().Trace(function, line, texts);
}

std::string TraceLogPath() { return Log().path(); }

}  // namespace recstore
