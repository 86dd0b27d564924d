/*
 * Downloads files over HTTPS in the background, one thread per download, and lets callers poll or
 * cancel each by its handle. An address has to be stored with CloudSetCfg before CloudDownload can
 * copy it into a Job and start RunJob on it. The worker writes to a temporary file and publishes
 * state through the Job, where the status and error calls read it. mutex_ guards the addresses,
 * the job table and the next handle, while each Job's progressMutex guards its progress; code
 * needing both takes mutex_ first.
 */
#include "app/update/CloudFetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <system_error>
#include <thread>

namespace {

// A transfer that makes no progress for this long is given up.
constexpr long kConnectTimeoutSeconds = 15;
// Works with the next constant: a transfer averaging under 1 byte per second for 60 seconds is
// dropped, while a slow one that keeps moving may take as long as it needs.
constexpr long kLowSpeedBytesPerSecond = 1;
constexpr long kLowSpeedSeconds = 60;
constexpr long kMaxRedirects = 5;
// Configured addresses are short; anything longer is not an address.
constexpr int kMaxUrlLength = 4096;

// Runs from the constructor, so curl's global setup is done before any worker thread exists,
// however many fetchers are created.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Sizes beyond int are capped, not wrapped: 3221225472 bytes are reported as 2147483647.
int ClampToInt(curl_off_t v) {
    if (v < 0) return 0;
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// write() may take only part of the data, so the loop goes on with the rest: if 4096 of 16384
// bytes went out, 12288 remain. An interrupted call is repeated with the same data.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// One download. The url and path are set before the thread starts and then only read, and fd
// belongs to the worker. cancel is atomic because other threads set it without a lock.
struct CCloudFetch::Job {
    std::string url;
    std::string path;
    int fd = -1;
    std::atomic<bool> cancel{false};

    std::mutex progressMutex;
    int state = kCloudDownloadRunning;
    int received = 0;
    int total = 0;
    std::string error;  // why it failed

    // Joining one std::thread from two threads at once is undefined; the later caller waits here
    // and then finds it no longer joinable.
    std::mutex joinMutex;  // one joiner at a time
    std::thread thread;

    int State() {
        std::lock_guard lock(progressMutex);
        return state;
    }
    void SetState(int s) {
        std::lock_guard lock(progressMutex);
        state = s;
    }
    // Text and state change under one lock, so whoever sees the failed state also finds the
    // reason.
    void Fail(std::string why) {
        std::lock_guard lock(progressMutex);
        error = std::move(why);
        state = kCloudDownloadFailed;
    }
};

CCloudFetch::CCloudFetch(std::string caFile) : caFile_(std::move(caFile)) { InitCurlOnce(); }

// Flags every job before joining the first, so the workers wind down side by side. A std::thread
// destroyed while still joinable would end the program.
CCloudFetch::~CCloudFetch() {
    {
        std::lock_guard lock(mutex_);
        for (auto& [handle, job] : jobs_) job->cancel.store(true);
    }
    for (auto& [handle, job] : jobs_) JoinJob(*job);
}

// Returns 0 for a null text, a length outside 0 to 4096 or an unknown item. Length 0 is accepted
// and clears the address, after which CloudDownload refuses that kind.
int CCloudFetch::CloudSetCfg(int item, const char* text, int length) {
    if (!text || length < 0 || length > kMaxUrlLength) return 0;
    std::lock_guard lock(mutex_);
    if (item == kCloudCfgVersionTextUrl) versionTextUrl_.assign(text, static_cast<size_t>(length));
    else if (item == kCloudCfgInstallerUrl) installerUrl_.assign(text, static_cast<size_t>(length));
    else return 0;
    return 1;
}

// A result of 1 means the download has started, not that it succeeded. On 0 the handle is left
// untouched.
int CCloudFetch::CloudDownload(int kind, const std::string& path, int* handle) {
    if (!handle || path.empty()) return 0;
    auto job = std::make_unique<Job>();
    job->path = path;

    std::lock_guard lock(mutex_);
    if (kind == kCloudKindVersionText) job->url = versionTextUrl_;
    else if (kind == kCloudKindInstaller) job->url = installerUrl_;
    else return 0;
    if (job->url.empty()) return 0;

    // Finished downloads are joined here so that threads never pile up.
    for (auto& [h, old] : jobs_) {
        if (old->State() == kCloudDownloadRunning || old->State() == kCloudDownloadProgress) continue;
        // A lock already held means another thread is joining this job, so it is skipped instead
        // of waited for while mutex_ is held.
        std::unique_lock joinLock(old->joinMutex, std::try_to_lock);
        if (joinLock.owns_lock() && old->thread.joinable()) old->thread.join();
    }

    // Handles wrap from INT_MAX to 1. Old jobs keep their entries, so numbers still in the table
    // are passed over.
    int h = nextHandle_;
    while (jobs_.count(h)) h = (h == INT_MAX) ? 1 : h + 1;
    nextHandle_ = (h == INT_MAX) ? 1 : h + 1;

    // The Job stays at the same heap address when its unique_ptr moves into the table, so the
    // worker's reference remains valid.
    Job& ref = *job;
    try {
        job->thread = std::thread([this, &ref] { RunJob(ref); });
    } catch (const std::system_error&) {
        return 0;
    }
    jobs_.emplace(h, std::move(job));
    *handle = h;
    return 1;
}

int CCloudFetch::CloudGetDownloadStatus(int handle, CloudDownloadProgress* progress) {
    if (!progress) return 0;
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(handle);
    if (it == jobs_.end()) return 0;
    Job& job = *it->second;
    std::lock_guard progressLock(job.progressMutex);
    progress->state = job.state;
    progress->received = job.received;
    progress->total = job.total;
    return 1;
}

// Blocks until the worker has ended. A result of 1 only says the handle is known: a download that
// had already finished keeps its finished state.
int CCloudFetch::CloudCancelDownload(int handle) {
    Job* job = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = jobs_.find(handle);
        if (it == jobs_.end()) return 0;
        job = it->second.get();  // jobs stay in the table until the downloader dies
    }
    // mutex_ is released by now, so other downloads can still be polled during the join.
    job->cancel.store(true);
    JoinJob(*job);
    return 1;
}

void CCloudFetch::JoinJob(Job& job) {
    std::lock_guard lock(job.joinMutex);
    if (job.thread.joinable()) job.thread.join();
}

void CCloudFetch::RunJob(Job& job) {
    // The partial file sits beside the target and only takes its name when complete.
    std::string partial = job.path + ".part.XXXXXX";
    // Replaces the X's in place, so partial holds the real file name from here on.
    job.fd = ::mkostemp(partial.data(), O_CLOEXEC);
    if (job.fd < 0) {
        job.Fail(std::string("cannot create ") + partial + ": " + std::strerror(errno));
        return;
    }

    // Both callbacks end the transfer (non-zero / short answer) once cancelled.
    size_t (*onWrite)(char*, size_t, size_t, void*) = [](char* data, size_t size, size_t count,
                                                         void* user) -> size_t {
        auto* j = static_cast<Job*>(user);
        size_t bytes = size * count;
        if (j->cancel.load() || !WriteAll(j->fd, data, bytes)) return 0;
        return bytes;
    };
    // Plain function pointers are needed because curl_easy_setopt is variadic and would not
    // convert a lambda.
    int (*onProgress)(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) =
        [](void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t) -> int {
        auto* j = static_cast<Job*>(user);
        if (j->cancel.load()) return 1;
        if (dlTotal > 0 || dlNow > 0) {
            std::lock_guard lock(j->progressMutex);
            j->state = kCloudDownloadProgress;
            j->received = ClampToInt(dlNow);
            j->total = ClampToInt(dlTotal);
        }
        return 0;
    };

    // Stays in force if curl_easy_init returns null, which turns that case into a reported
    // failure.
    CURLcode rc = CURLE_FAILED_INIT;
    long httpStatus = 0;
    if (CURL* curl = curl_easy_init()) {
        curl_easy_setopt(curl, CURLOPT_URL, job.url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
        // Redirects are held to HTTPS too, so one leading to plain HTTP fails the download.
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
#else
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
#endif
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile_.empty()) {
            // An injected authority is the only one trusted.
            curl_easy_setopt(curl, CURLOPT_CAINFO, caFile_.c_str());
            curl_easy_setopt(curl, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        }
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
        // Keeps curl from using signals for timeouts, which is unsuitable with several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "logstudio/2.66.11");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onWrite);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &job);
        // Progress calls are off by default; without them a cancel would go unnoticed while no
        // data arrives.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &job);
        rc = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &httpStatus);
        curl_easy_cleanup(curl);
    }

    std::string why;
    // The HTTP status takes precedence because it says more than curl's general error text.
    if (httpStatus >= 400) why = "HTTP status " + std::to_string(httpStatus) + " (" + job.url + ")";
    else if (rc != CURLE_OK) why = std::string(curl_easy_strerror(rc)) + " (" + job.url + ")";
    bool ok = why.empty() && !job.cancel.load();
    // Data is flushed before the rename, so a crash should not leave the final name on incomplete
    // contents.
    if (ok && ::fsync(job.fd) != 0) why = std::string("cannot write ") + partial + ": " + std::strerror(errno);
    if (::close(job.fd) != 0 && why.empty()) why = std::string("cannot write ") + partial + ": " + std::strerror(errno);
    job.fd = -1;
    ok = ok && why.empty();
    if (ok && ::rename(partial.c_str(), job.path.c_str()) != 0) {
        why = std::string("cannot store ") + job.path + ": " + std::strerror(errno);
        ok = false;
    }
    if (!ok) ::unlink(partial.c_str());

    // Set last, so a caller seeing the finished state finds the file in place. A cancelled
    // transfer also leaves a curl error in why, hence the cancel check before Fail.
    if (ok) job.SetState(kCloudDownloadFinished);
    else if (job.cancel.load()) job.SetState(kCloudDownloadCancelled);
    else job.Fail(why);
}

// Empty for an unknown handle and for a download that has not failed.
std::string CCloudFetch::CloudGetDownloadError(int handle) {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(handle);
    if (it == jobs_.end()) return {};
    std::lock_guard progressLock(it->second->progressMutex);
    return it->second->error;
}

// Created on first use and destroyed at program exit, where the destructor cancels and joins
// whatever is still running.
ICloudFetch& DefaultCloudFetch() {
    static CCloudFetch instance;
    return instance;
}
