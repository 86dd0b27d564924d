#include "skyconf/CloudLog.h"

#include "platform/DebugOutput.h"
#include "platform/ProgramDir.h"

#include <cstdarg>
#include <cstring>

namespace {

constexpr std::size_t kMessageSize = 2048;
constexpr std::size_t kMessageChars = kMessageSize - 4;  // room for "..." and the zero

}  // namespace

std::string ModuleFolder() { return plat::GetDataDir(); }

CloudLog::CloudLog(std::string path, long long sizeLimit) : file_(std::move(path), "a+", sizeLimit) {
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

int CloudLog::Write(int level, const char* format, ...) {
    const std::string stamp = plat::LogTimeStamp();

    char message[kMessageSize] = {};
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(message, kMessageChars + 1, format, args);
    va_end(args);
    if (length >= static_cast<int>(kMessageChars)) std::memcpy(message + kMessageChars, "...", 4);

    std::string debugLine = stamp + message + "\n";
    plat::OutputDebugString(debugLine.c_str());
    return file_.Append({stamp, level == kError ? "[ERR] " : "", message, "\n"});
}
