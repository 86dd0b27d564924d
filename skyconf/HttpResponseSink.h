#pragma once
// Where the reply of a cloud file request goes: its body as text, or into a file
// through a large buffer, with progress reported to the caller.
#include "skyconf/NvxTypes.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct http_request;

struct HttpResponseSink {
    static constexpr std::size_t kBufferSize = 3145728;
    static constexpr std::size_t kFlushThreshold = 2359296;
    static constexpr std::size_t kMaxTextSize = 16u << 20;  // a text reply larger than this is refused

    // Why a file download stopped.
    static constexpr std::uint32_t kErrNoFile = 15;
    static constexpr std::uint32_t kErrWriteFailed = 16;
    static constexpr std::uint32_t kErrTooLarge = 17;
    static constexpr std::uint32_t kErrStopped = 20;
    // Progress goes to the caller at least this often while a download runs,
    // bytes or not, so that the caller's cancel is heard.
    static constexpr std::chrono::milliseconds kProgressEvery{1000};

    HttpResponseSink() { buffer.reserve(kBufferSize); }

    std::uint32_t status = 0;
    std::string text;
    std::FILE* file = nullptr;  // opened and closed by the caller
    float startPercent = 0.0f;
    float endPercent = 100.0f;
    std::uint32_t total = 0;
    std::vector<std::uint8_t> buffer;
    std::uint32_t error = 0;
    NVX_ProgressCallback progress = nullptr;
    void* progressContext = nullptr;
    std::chrono::steady_clock::time_point lastReport = std::chrono::steady_clock::now();

    // Writes the buffer to the file when forced or once it holds the threshold,
    // then reports progress for the piece described by `req`.
    bool Flush(bool forced, const http_request& req);
    bool ReportProgress(std::uint32_t offset, std::uint32_t size, std::int32_t contentLength);
    // Reports the bytes received so far once kProgressEvery has passed since
    // the last report; false when the caller asked to stop.
    bool ReportProgressIfDue(const http_request& req);
};

// Body callbacks of the cloud requests; the request's user pointer is the sink.
// A text reply larger than kMaxTextSize ends with -1 and error kErrTooLarge.
int http_request_on_body_string(http_request* req);
int http_request_on_body_file(http_request* req);
// Wait callback of a file download: the progress report that is due.
int http_request_on_wait_file(http_request* req);
