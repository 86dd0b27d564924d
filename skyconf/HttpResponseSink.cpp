/*
 * Takes HTTP replies piece by piece, either gathering the body in a string with a size cap or
 * passing it through a memory buffer into an open file. The callbacks find their sink through the
 * request's user pointer; the file callback adds to total and buffer, flushes at the threshold and
 * at the finish, and reports progress in between. Reports share lastReport, so one made by a flush
 * also postpones the next timed one. When size, a failed write or the caller ends the transfer,
 * error holds the reason.
 */
#include "skyconf/HttpResponseSink.h"

#include "skyconf/CloudLog.h"
#include "skyconf/HttpClient.h"

#include <cstring>

bool HttpResponseSink::ReportProgress(std::uint32_t offset, std::uint32_t size, std::int32_t contentLength) {
    if (!progress) return true;
    // Without a known length the fraction stays 0 and startPercent is reported. For a range of 50
    // to 100 with 25 of 100 bytes, the result is 50 + 0.5 * 25 = 62.5.
    float fraction = contentLength > 0 ? static_cast<float>(offset + size) / static_cast<float>(contentLength) : 0.0f;
    float percent = startPercent + (endPercent - startPercent) / 100.0f * (fraction * 100.0f);
    lastReport = std::chrono::steady_clock::now();
    if (progress(progressContext, percent) == 0) {
        error = kErrStopped;
        return false;
    }
    return true;
}

bool HttpResponseSink::ReportProgressIfDue(const http_request& req) {
    if (!progress || std::chrono::steady_clock::now() - lastReport < kProgressEvery) return true;
    // total already counts the accepted bytes, so no piece size is added.
    return ReportProgress(total, 0, req.content_length);
}

bool HttpResponseSink::Flush(bool forced, const http_request& req) {
    if (!file) {
        error = kErrNoFile;
        return false;
    }
    if (!forced && buffer.size() < kFlushThreshold) return true;
    // After a short write the buffer keeps its content; it is cleared only once all of it went
    // out.
    if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size()) {
        error = kErrWriteFailed;
        return false;
    }
    buffer.clear();
    return ReportProgress(req.offset, req.size, req.content_length);
}

int http_request_on_body_string(http_request* req) {
    auto* sink = static_cast<HttpResponseSink*>(req->user);
    CLOUD_LOG("%s: offset=%d, size=%d, content=%d, finish=%d encoding=%s", "http_request_on_body_string",
              static_cast<int>(req->offset), static_cast<int>(req->size), req->content_length, req->finish,
              req->transfer_encoding);
    if (!sink) {
        CLOUD_ERR("%s: clinet ctx null error!", "http_request_on_body_string");
        return -2;
    }
    // The text of a piece ends at its first zero byte, if it holds one.
    std::size_t n = strnlen(req->piece, req->size);
    // A reply that announces more than a text reply may hold is refused at once, not pulled.
    const bool announcedTooLarge =
        req->has_content_length && static_cast<std::size_t>(req->content_length) > HttpResponseSink::kMaxTextSize;
    if (announcedTooLarge || sink->text.size() + n > HttpResponseSink::kMaxTextSize) {
        CLOUD_ERR("%s: reply larger than %u bytes", "http_request_on_body_string",
                  static_cast<unsigned>(HttpResponseSink::kMaxTextSize));
        sink->error = HttpResponseSink::kErrTooLarge;
        return -1;
    }
    sink->text.append(req->piece, n);
    // Replies carry tokens: the log tells only how much came.
    if (req->finish) CLOUD_LOG("%s: %u bytes", "http_request_on_body_string", static_cast<unsigned>(sink->text.size()));
    return 0;
}

int http_request_on_body_file(http_request* req) {
    auto* sink = static_cast<HttpResponseSink*>(req->user);
    if (!sink || !sink->file) {
        CLOUD_ERR("%s :clinet ctx null error!", "http_request_on_body_file");
        return -2;
    }
    // An error page is no part of the file: only a 200 reply is written.
    if (req->status != 200) return 0;
    // The count of bytes is 32 bits wide: a server that sends more is not followed.
    if (req->size > 0xFFFFFFFFu - sink->total) {
        CLOUD_ERR("%s: download larger than 4 GiB refused", "http_request_on_body_file");
        sink->error = HttpResponseSink::kErrTooLarge;
        return -1;
    }
    sink->total += req->size;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(req->piece);
    // The reserve exceeds the threshold by 786432 bytes, so a piece up to that size fits without
    // reallocation.
    sink->buffer.insert(sink->buffer.end(), bytes, bytes + req->size);
    if (sink->buffer.size() >= HttpResponseSink::kFlushThreshold && !sink->Flush(false, *req)) return -1;
    if (!req->finish && !sink->ReportProgressIfDue(*req)) return -1;
    if (req->finish) {
        CLOUD_LOG("%s: Download file finish!", "http_request_on_body_file");
        if (!sink->Flush(true, *req)) return -1;
        // fwrite may leave bytes in the stdio buffer, so a write error can first show here.
        if (std::fflush(sink->file) != 0) {
            sink->error = HttpResponseSink::kErrWriteFailed;
            return -1;
        }
    }
    return 0;
}

int http_request_on_wait_file(http_request* req) {
    auto* sink = static_cast<HttpResponseSink*>(req->user);
    if (!sink) return 0;
    // Lets a stop request end the transfer even while no body bytes arrive.
    return sink->ReportProgressIfDue(*req) ? 0 : -1;
}
