/*
 * Turns printf-style messages into time-stamped lines for the debugger output and for a log file
 * opened with a size limit. Write first asks Admit whether the format still has room, then builds
 * the line and sends it to both places. Admit keeps one budget for each format pointer, refilled
 * from the tick source, so a flood of one message does not use up the room of another.
 */
#include "skyconf/CloudLog.h"

#include "platform/DebugOutput.h"
#include "platform/ProgramDir.h"
#include "platform/NumText.h"
#include "platform/SystemTime.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace {

constexpr std::size_t kMessageSize = 2048;
constexpr std::size_t kMessageChars = kMessageSize - 4;  // room for "..." and the zero

}  // namespace

std::string ModuleFolder() { return plat::GetDataDir(); }

CloudLog::CloudLog(std::string path, long long sizeLimit)
    : file_(std::move(path), "a+", sizeLimit), tick_([] { return plat::TickCount64(); }) {
    if (!file_.IsOpen()) {
        std::string line = "Log file[" + file_.path() + "] open failed!\n";
        plat::OutputDebugString(line.c_str());
        return;
    }
    Write(kInfo, "================= Logging =================");
}

CloudLog::~CloudLog() = default;

CloudLog& CloudLog::GetInstance() {
    static CloudLog instance(ModuleFolder() + "skyconf.log");
    return instance;
}

void CloudLog::SetTickSource(std::function<std::uint64_t()> tick) {
    std::lock_guard lock(runMutex_);
    tick_ = std::move(tick);
}

bool CloudLog::Admit(const char* format, std::uint64_t* leftOut) {
    constexpr std::uint64_t kLineCost = 1000;
    std::lock_guard lock(runMutex_);
    const std::uint64_t now = tick_();
    const bool fresh = runs_.find(format) == runs_.end();
    // The key is the pointer, not the text, so formats built in one reused buffer would share a
    // budget.
    Run& run = runs_[format];
    // With room at 200 and 900 ms gone by, room becomes 1100: one line goes out and 100 stays.
    if (!fresh) run.room = std::min(run.room + (now - run.tick), kRunLines * kLineCost);
    run.tick = now;
    if (run.room < kLineCost) {
        ++run.leftOut;
        return false;
    }
    run.room -= kLineCost;
    *leftOut = run.leftOut;
    run.leftOut = 0;
    return true;
}

int CloudLog::Write(int level, const char* format, ...) {
    // The format names the line: its call site.
    std::uint64_t leftOut = 0;
    if (!Admit(format, &leftOut)) return 0;
    const std::string stamp = plat::LogTimeStamp();

    char message[kMessageSize] = {};
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(message, kMessageChars + 1, format, args);
    va_end(args);
    // vsnprintf returns the length of the whole text, so 3000 characters give 3000, and the dots
    // with their own zero go in at index 2044.
    if (length >= static_cast<int>(kMessageChars)) std::memcpy(message + kMessageChars, "...", 4);
    const std::string told =
        leftOut ? plat::Format(" (%llu like lines before this one were left out)", static_cast<unsigned long long>(leftOut))
                : std::string();

    std::string debugLine = stamp + message + told + "\n";
    plat::OutputDebugString(debugLine.c_str());
    const std::string_view mark = level == kError ? "[ERR] " : "";
    const int flushed = file_.Append({stamp, mark, message, told, "\n"});
    if (file_.IsOpen()) written_ += stamp.size() + mark.size() + std::strlen(message) + told.size() + 1;
    return flushed;
}
