#pragma once
// Runs conversions and source scans of the export library off the user-interface
// thread. The page owns one runner; everything it emits arrives on the thread
// the runner lives on (queued), so receivers may touch widgets.
//
// Scan and run share the manager's reader and source list, so they never
// overlap: a run is refused while a scan runs and the other way round; a scan
// asked for during a scan waits, and only the latest waiting one runs.
#include "app/convert/ConvertJob.h"
#include "app/convert/FrameXportModule.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CConvertRunner final : public QObject, private IFrameXport::IOnTransDataListener {
    Q_OBJECT
public:
    enum class Request {
        Started,  // the work began
        Queued,   // a scan waits for the running one
        Busy,     // refused: a scan or a run is going on
        Unbound,  // refused: there is no conversion manager (BindError says why)
        Empty,    // a scan of no folder: nothing to do
    };

    explicit CConvertRunner(FrameXportFactory factory, QObject* parent = nullptr);
    // Stops a run and waits for the threads, then releases the manager.
    ~CConvertRunner() override;

    // Asks the factory for the manager once; later calls answer from then.
    bool Bind();
    bool IsBound() const { return manager_ != nullptr; }
    const std::string& BindError() const { return bindError_; }

    // Init and Start on a worker; one finished() after Start returned (or Init
    // failed, code kConvertInitFailed). keepAlive is held until then (the
    // codec of a MAT export).
    Request Run(const FrameXportParams& params, std::shared_ptr<const void> keepAlive = {});
    // ScanFiles on a scan thread; scanFinished() with what it found.
    Request Scan(const std::wstring& folder);
    // Ends a run early; never waits.
    void Stop();
    // From now on nothing is emitted; work going on still ends normally.
    void SetClosing();
    // The library re-reads its language.
    void ReloadSettings();
    // A message of the library as the language of the last ReloadSettings
    // says it (the text as it is without the library).
    std::wstring RetextMessage(const std::wstring& text) const;

    // What the last finished run met (IFrameXport::GetIssues), set before finished().
    const std::vector<std::wstring>& LastIssues() const { return lastIssues_; }

    bool busy() const { return running_ || scanning_; }
    bool IsRunning() const { return running_; }
    bool IsScanning() const { return scanning_; }
    // Calls back (on the runner's thread) once no scan or run is going on;
    // at once when idle. Used to end a modal wait without polling.
    void WhenIdle(std::function<void()> callback);

Q_SIGNALS:
    // Whole percent of the run, sent only when it changes.
    void progress(int percent);
    // The library's messages since the last batch, in order.
    void messages(const QStringList& texts);
    void finished(int code, qint64 elapsedMs, bool stoppedByUser);
    void scanFinished(const SourceScanResult& result);

private:
    void OnProgress(double percent) override;
    void OnMessage(const wchar_t* text) override;

    void Post(std::function<void()> work);
    void FlushMessages();
    void StartScanThread(std::wstring folder);
    void OnRunDone(int code, qint64 elapsedMs, bool stopped, std::vector<std::wstring> issues = {});
    void OnScanDone(SourceScanResult result);
    void NotifyIdle();

    FrameXportFactory factory_;
    IFrameXport* manager_ = nullptr;
    std::string bindError_;
    bool bindTried_ = false;

    // Runner-thread state.
    bool running_ = false;
    bool scanning_ = false;
    bool closing_ = false;
    std::optional<std::wstring> queuedScan_;
    std::vector<std::function<void()>> idleCallbacks_;
    std::shared_ptr<const void> keepAlive_;
    std::vector<std::wstring> lastIssues_;
    std::thread worker_;
    std::thread scanner_;

    // Shared with the worker.
    std::atomic<bool> stopRequested_{false};
    std::atomic<int> lastPercent_{-1};
    std::mutex messageLock_;
    QStringList pendingMessages_;
    bool flushPosted_ = false;  // under messageLock_
};

Q_DECLARE_METATYPE(SourceScanResult)
