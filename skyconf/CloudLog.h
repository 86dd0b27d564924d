#pragma once
// The cloud library's diagnostic log: every line goes to the debugger output and
// is appended to "skyconf.log" beside the program. Lines never carry passwords or
// tokens: callers log names, hosts, sizes and codes only.
#include "platform/LogSink.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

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
    //
    // Lines of one format that come faster than one a second (a device that
    // floods the library) are written for the first kRunLines of them and then
    // one a second; the line written next says how many like it were left out.
    // A flood thus costs the file a line a second instead of filling it.
    int Write(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    static constexpr std::uint64_t kRunLines = 50;
    // Milliseconds of a monotonic clock; tests step it.
    void SetTickSource(std::function<std::uint64_t()> tick);

    // Bytes this process has written to the log: the file is shared by every
    // process that runs from the same folder, and its size counts theirs too.
    std::uint64_t BytesWritten() const { return written_.load(); }

    bool IsOpen() { return file_.IsOpen(); }
    const std::string& GetPath() const { return file_.path(); }

private:
    // Room of one format for lines, in thousandths of a line: a line costs
    // 1000 and every millisecond gives one back, up to kRunLines lines.
    struct Run {
        std::uint64_t room = kRunLines * 1000;
        std::uint64_t tick = 0;
        std::uint64_t leftOut = 0;
    };
    // Whether a line of `format` goes in now; `leftOut` the lines of it left out before.
    bool Admit(const char* format, std::uint64_t* leftOut);

    plat::CappedLogFile file_;
    std::mutex runMutex_;
    std::function<std::uint64_t()> tick_;
    std::unordered_map<const char*, Run> runs_;
    std::atomic<std::uint64_t> written_{0};
};

// The folder the library's files go to (ends with '/').
std::string ModuleFolder();

#define CLOUD_LOG(format, ...) CloudLog::GetInstance().Write(CloudLog::kInfo, "" format __VA_OPT__(, ) __VA_ARGS__)
#define CLOUD_ERR(format, ...) CloudLog::GetInstance().Write(CloudLog::kError, "" format __VA_OPT__(, ) __VA_ARGS__)
