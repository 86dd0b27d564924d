#pragma once
// The cloud library's diagnostic log: every line goes to the debugger output and
// is appended to "skyconf.log" beside the program. Lines never carry passwords or
// tokens: callers log names, hosts, sizes and codes only.
#include "platform/LogSink.h"

#include <string>

class CloudLog {
public:
    static constexpr long long kDefaultSizeLimit = 50000000;
    static constexpr int kInfo = 0;
    static constexpr int kError = 1;

    // Opens (creating when missing) `path` for appending and writes the banner line.
    explicit CloudLog(std::string path, long long sizeLimit = kDefaultSizeLimit);
    ~CloudLog();
    CloudLog(const CloudLog&) = delete;
    CloudLog& operator=(const CloudLog&) = delete;

    // The process-wide log, "skyconf.log" in the folder files beside the program go to.
    static CloudLog& GetInstance();

    // Formats a message of at most 2044 characters (longer ones keep their first
    // 2044 and "..."), time-stamps it and writes it; level 1 adds "[ERR] " in the
    // file. Returns the result of flushing the file, 0 without a file.
    int Write(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    bool IsOpen() { return file_.IsOpen(); }
    const std::string& GetPath() const { return file_.path(); }

private:
    plat::CappedLogFile file_;
};

// The folder the library's files go to (ends with '/').
std::string ModuleFolder();

#define CLOUD_LOG(format, ...) CloudLog::GetInstance().Write(CloudLog::kInfo, "" format __VA_OPT__(, ) __VA_ARGS__)
#define CLOUD_ERR(format, ...) CloudLog::GetInstance().Write(CloudLog::kError, "" format __VA_OPT__(, ) __VA_ARGS__)
