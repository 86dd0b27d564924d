/*
 * Runs one update check at a time on a worker thread and lets the owner cut it short. Owner and
 * worker share a State: the worker sits out the start delay, runs the checker and queues the
 * result to the receiver's thread. Cancelling sets a flag that nothing here resets, wakes sleepers
 * and stops the noted downloads, so the checker's next status query fails and its poll loop ends.
 * Whether a worker is busy is read from the finished flag under State's mutex.
 */
#include "app/update/UpdateCheckJob.h"

#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <system_error>

int CCancellableCloudFetch::CloudSetCfg(int item, const char* text, int length) {
    return m_inner.CloudSetCfg(item, text, length);
}

int CCancellableCloudFetch::CloudDownload(int kind, const std::string& path, int* handle) {
    if (m_cancelled) return 0;
    int h = 0;
    const int r = m_inner.CloudDownload(kind, path, &h);
    if (handle) *handle = h;
    if (r == 1) {
        std::lock_guard lock(m_mutex);
        m_running.insert(h);
    }
    return r;
}

int CCancellableCloudFetch::CloudGetDownloadStatus(int handle, CloudDownloadProgress* progress) {
    if (m_cancelled) return 0;
    return m_inner.CloudGetDownloadStatus(handle, progress);
}

int CCancellableCloudFetch::CloudCancelDownload(int handle) {
    {
        std::lock_guard lock(m_mutex);
        m_running.erase(handle);
    }
    return m_inner.CloudCancelDownload(handle);
}

void CCancellableCloudFetch::Cancel() {
    std::set<int> running;
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex that Sleep holds while it tests the flag; otherwise the wake-up
        // could fall between test and wait and be lost.
        m_cancelled = true;
        // The handles are taken out first because stopping a download waits for it, and that must
        // not happen with the lock held.
        running.swap(m_running);
    }
    m_wake.notify_all();
    for (int h : running) m_inner.CloudCancelDownload(h);
}

bool CCancellableCloudFetch::Sleep(int milliseconds) {
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_cancelled.load(); });
    return !m_cancelled;
}

CUpdateCheckJob::CUpdateCheckJob(ICloudFetch& fetch, const std::string& host)
    : m_state(std::make_shared<State>(fetch, host)) {
    // The checker lives inside State, so a shared pointer in its sleep function would form a cycle
    // and State would never be freed.
    std::weak_ptr<State> weak = m_state;
    m_state->checker.SetSleepFunction([weak](int ms) {
        if (auto s = weak.lock()) s->fetch.Sleep(ms);
    });
}

CUpdateCheckJob::~CUpdateCheckJob() { Stop(3000); }

bool CUpdateCheckJob::IsRunning() const {
    std::lock_guard lock(m_state->mutex);
    return !m_state->finished;
}

void CUpdateCheckJob::Reap() {
    if (m_thread.joinable() && !IsRunning()) m_thread.join();
}

bool CUpdateCheckJob::Start(QObject* receiver, int delaySeconds, Done done) {
    Reap();
    if (m_thread.joinable() || m_state->fetch.IsCancelled()) return false;
    {
        std::lock_guard lock(m_state->mutex);
        // Set before the thread exists, so that Stop does not take a worker that has not been
        // scheduled yet for one that has ended.
        m_state->finished = false;
    }
    QPointer<QObject> target(receiver);
    std::shared_ptr<State> state = m_state;
    try {
        m_thread = std::thread([state, target, delaySeconds, done = std::move(done)] {
            int result = 0;
            bool go = true;
            for (int i = 0; i < delaySeconds && go; ++i) go = state->fetch.Sleep(1000);
            if (go) result = state->checker.CheckForUpdate(&state->info);
            if (!state->fetch.IsCancelled() && target && done) {
                QMetaObject::invokeMethod(
                    target.data(),
                    [target, state, done, result] {
                        // Tested again because a cancel or the receiver's deletion may come while
                        // the call waits in the event queue.
                        if (target && !state->fetch.IsCancelled()) done(result);
                    },
                    Qt::QueuedConnection);
            }
            std::lock_guard lock(state->mutex);
            state->finished = true;
            state->ended.notify_all();
        });
    } catch (const std::system_error&) {
        std::lock_guard lock(m_state->mutex);
        m_state->finished = true;
        return false;
    }
    return true;
}

bool CUpdateCheckJob::Stop(int waitMs) {
    // Also ends an installer download of the checker.
    m_state->fetch.Cancel();
    if (!m_thread.joinable()) return true;
    bool ended;
    {
        std::unique_lock lock(m_state->mutex);
        ended = m_state->ended.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return m_state->finished; });
    }
    if (ended) m_thread.join();
    else m_thread.detach();
    return ended;
}
