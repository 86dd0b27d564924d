/*
 * Runs conversions and folder scans on worker threads around one manager, bound on first use. Each
 * worker hands its result back through a queued call to this object's thread, where the worker is
 * joined, its flag cleared and the signal emitted. Progress and messages take the same route,
 * thinned so that they do not flood the event queue. A scan requested during a scan waits as the
 * one queued folder.
 */
#include "app/convert/ConvertRunner.h"

#include "platform/FileUtil.h"
#include "platform/PathText.h"

#include <QMetaObject>

#include <chrono>
#include <cmath>

CConvertRunner::CConvertRunner(FrameXportFactory factory, QObject* parent)
    : QObject(parent), factory_(std::move(factory)) {
    // Lets the scan result travel as a signal argument across queued connections.
    qRegisterMetaType<SourceScanResult>("SourceScanResult");
}

CConvertRunner::~CConvertRunner() {
    closing_ = true;
    stopRequested_ = true;
    if (manager_ && running_) manager_->Stop();
    // Both threads call into manager_, so they are joined before it is released; the Stop above
    // lets a running conversion return early.
    if (worker_.joinable()) worker_.join();
    if (scanner_.joinable()) scanner_.join();
    if (manager_) {
        manager_->SetListener(nullptr);
        manager_->Release();
    }
}

bool CConvertRunner::Bind() {
    // Binding is tried once: after a failure, later calls return false and bindError_ keeps the
    // first reason.
    if (manager_ || bindTried_) return manager_ != nullptr;
    bindTried_ = true;
    if (!factory_) {
        bindError_ = "no export library";
        return false;
    }
    std::string error;
    manager_ = factory_(&error);
    if (!manager_) {
        bindError_ = error.empty() ? std::string("no conversion manager") : error;
        return false;
    }
    manager_->SetListener(this);
    return true;
}

CConvertRunner::Request CConvertRunner::Run(const FrameXportParams& params, std::shared_ptr<const void> keepAlive) {
    if (busy()) return Request::Busy;
    if (!Bind()) return Request::Unbound;
    running_ = true;
    stopRequested_ = false;
    // No real percentage equals -1, so even a first report of 0 gets through.
    lastPercent_ = -1;
    // Held until OnRunDone, so what the caller passed outlives the worker's use of it.
    keepAlive_ = std::move(keepAlive);
    // The thread works on its own copy of params. Assigning to worker_ requires that the previous
    // thread was joined, which OnRunDone does before it clears running_.
    worker_ = std::thread([this, params] {
        if (!manager_->Init(&params)) {
            Post([this, stopped = stopRequested_.load()] { OnRunDone(kConvertInitFailed, 0, stopped); });
            return;
        }
        // A Stop that came before Init is not lost: the manager keeps one from now on.
        if (stopRequested_) manager_->Stop();
        const auto t0 = std::chrono::steady_clock::now();
        const int code = manager_->Start();
        const qint64 ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        std::vector<std::wstring> issues;
        manager_->GetIssues(&issues);
        Post([this, code, ms, stopped = stopRequested_.load(), issues = std::move(issues)]() mutable {
            OnRunDone(code, ms, stopped, std::move(issues));
        });
    });
    return Request::Started;
}

CConvertRunner::Request CConvertRunner::Scan(const std::wstring& folder) {
    if (folder.empty()) {
        queuedScan_.reset();  // the latest wish is no folder at all
        return Request::Empty;
    }
    if (running_) return Request::Busy;
    if (!Bind()) return Request::Unbound;
    if (scanning_) {
        // Only the newest wish is kept: with A being scanned, asking for B and then C scans C next
        // and skips B.
        queuedScan_ = folder;
        return Request::Queued;
    }
    scanning_ = true;
    StartScanThread(folder);
    return Request::Started;
}

void CConvertRunner::StartScanThread(std::wstring folder) {
    // A finished thread stays joinable, and assigning over a joinable std::thread would terminate
    // the program.
    if (scanner_.joinable()) scanner_.join();
    scanner_ = std::thread([this, folder = std::move(folder)] {
        SourceScanResult result;
        result.folder = folder;
        std::vector<SourceFileInfo>* list = nullptr;
        manager_->ScanFiles(folder, &list, 1);
        if (list) {
            // The list belongs to the manager and changes with its next scan: take a copy.
            result.listed = true;
            result.files = *list;
            ComputeScanRange(result);
        }
        Post([this, r = std::move(result)]() mutable { OnScanDone(std::move(r)); });
    });
}

void CConvertRunner::Stop() {
    if (!running_) return;
    // Set before the manager is told, so a worker still inside Init sees the request afterwards
    // and repeats the Stop.
    stopRequested_ = true;
    if (manager_) manager_->Stop();
}

void CConvertRunner::SetClosing() { closing_ = true; }

void CConvertRunner::ReloadSettings() {
    if (manager_) manager_->ReloadSettings(0);
}

std::wstring CConvertRunner::RetextMessage(const std::wstring& text) const {
    return manager_ ? manager_->RetextMessage(text) : text;
}

// Runs the callback at once when idle; otherwise it waits for NotifyIdle at the end of a run or
// scan.
void CConvertRunner::WhenIdle(std::function<void()> callback) {
    if (!callback) return;
    if (!busy()) {
        callback();
        return;
    }
    idleCallbacks_.push_back(std::move(callback));
}

void CConvertRunner::OnProgress(double percent) {
    // The negated comparison also catches NaN, which would pass a plain test for less than zero
    // and make the cast below undefined.
    if (!(percent >= 0.0)) percent = 0.0;
    const int whole = static_cast<int>(std::min(percent, 100.0));
    // Repeats of a whole percent are dropped: 42.1 followed by 42.9 posts 42 once.
    if (lastPercent_.exchange(whole) == whole) return;
    Post([this, whole] {
        if (!closing_) Q_EMIT progress(whole);
    });
}

void CConvertRunner::OnMessage(const wchar_t* text) {
    if (!text) return;
    bool post = false;
    {
        std::lock_guard lock(messageLock_);
        // A name on disk that is not UTF-8 is said as the list shows it.
        pendingMessages_.append(QString::fromStdWString(plat::PathShown(text)));
        // Decided under the lock: only the first message since the last flush finds the flag clear
        // and posts.
        post = !flushPosted_;
        flushPosted_ = true;
    }
    // One delivery for however many messages came meanwhile: the library sends
    // one per chunk read and per output written, thousands per gigabyte.
    if (post) Post([this] { FlushMessages(); });
}

void CConvertRunner::Post(std::function<void()> work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void CConvertRunner::FlushMessages() {
    QStringList batch;
    {
        std::lock_guard lock(messageLock_);
        batch.swap(pendingMessages_);
        // Cleared under the same lock as the swap, so a message arriving afterwards posts a new
        // flush and is not stranded. The signal goes out after the lock is released, so slots do
        // not hold up the sending thread.
        flushPosted_ = false;
    }
    if (!batch.isEmpty() && !closing_) Q_EMIT messages(batch);
}

void CConvertRunner::OnRunDone(int code, qint64 elapsedMs, bool stopped, std::vector<std::wstring> issues) {
    if (worker_.joinable()) worker_.join();
    running_ = false;
    lastIssues_ = std::move(issues);
    keepAlive_.reset();
    // Delivers the remaining messages ahead of finished; a flush still queued then finds an empty
    // batch or only newer messages.
    FlushMessages();
    if (!closing_) Q_EMIT finished(code, elapsedMs, stopped);
    NotifyIdle();
}

void CConvertRunner::OnScanDone(SourceScanResult result) {
    if (scanner_.joinable()) scanner_.join();
    if (queuedScan_ && !closing_) {
        // A newer folder was asked for meanwhile: this result is already stale.
        std::wstring next = std::move(*queuedScan_);
        queuedScan_.reset();
        // scanning_ stays true across the restart, so further requests keep queueing and the idle
        // callbacks keep waiting.
        StartScanThread(std::move(next));
        return;
    }
    queuedScan_.reset();
    scanning_ = false;
    if (!closing_) Q_EMIT scanFinished(result);
    NotifyIdle();
}

void CConvertRunner::NotifyIdle() {
    // A slot of the signal just emitted may have started new work, in which case the callbacks
    // wait for that too.
    if (busy()) return;
    std::vector<std::function<void()>> callbacks;
    // Swapped out first, so a callback that calls WhenIdle again does not change the list being
    // walked.
    callbacks.swap(idleCallbacks_);
    for (auto& callback : callbacks) callback();
}
