#pragma once
// One update check on a worker thread that can be cut short. The checker and
// the downloader it uses are shared between the owner and the worker, so the
// owner may go away (after Stop) while a worker still finishes its last poll.
#include "app/update/CloudFetch.h"
#include "app/update/UpdateChecker.h"

#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

class QObject;

// A downloader that forwards to another and can be cancelled: every running
// download is stopped, status queries then fail and the waits between polls
// end at once.
class CCancellableCloudFetch : public ICloudFetch {
public:
    explicit CCancellableCloudFetch(ICloudFetch& inner) : m_inner(inner) {}
    int CloudSetCfg(int item, const char* text, int length) override;
    int CloudDownload(int kind, const std::string& path, int* handle) override;
    int CloudGetDownloadStatus(int handle, CloudDownloadProgress* progress) override;
    int CloudCancelDownload(int handle) override;
    std::string CloudGetDownloadError(int handle) override { return m_inner.CloudGetDownloadError(handle); }

    void Cancel();
    bool IsCancelled() const { return m_cancelled.load(); }
    // Waits up to the given time; false when cancelled meanwhile.
    bool Sleep(int milliseconds);

private:
    ICloudFetch& m_inner;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::set<int> m_running;
};

class CUpdateCheckJob {
public:
    using Done = std::function<void(int result)>;

    // host: as CUpdateChecker takes it (empty: none).
    explicit CUpdateCheckJob(ICloudFetch& fetch = DefaultCloudFetch(), const std::string& host = {});
    // Stops the worker (bounded wait, see Stop).
    ~CUpdateCheckJob();
    CUpdateCheckJob(const CUpdateCheckJob&) = delete;
    CUpdateCheckJob& operator=(const CUpdateCheckJob&) = delete;

    CUpdateChecker& Checker() { return m_state->checker; }
    const UpdateVersionInfo& VersionInfo() const { return m_state->info; }

    // Starts a check that waits delaySeconds first (one-second steps that end
    // early on a cancel). `done` runs with the result on the receiver's thread,
    // unless the receiver is gone or the job was cancelled. False when a
    // worker still runs or no thread could be made.
    bool Start(QObject* receiver, int delaySeconds, Done done);
    bool IsRunning() const;
    // Cancels every download of the job (no check starts afterwards), cuts a
    // running check short and waits for the worker up to waitMs; true when it
    // ended (it is then joined). A worker that did not end in time is let go:
    // it keeps the shared state alive until it returns.
    bool Stop(int waitMs);
    // Collects a worker that has ended by itself.
    void Reap();

private:
    struct State {
        State(ICloudFetch& inner, const std::string& host) : fetch(inner), checker(fetch, host) {}
        CCancellableCloudFetch fetch;
        CUpdateChecker checker;
        UpdateVersionInfo info;
        std::mutex mutex;
        std::condition_variable ended;
        bool finished = true;
    };
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
