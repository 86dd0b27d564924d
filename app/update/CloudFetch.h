#pragma once
// File downloads over HTTPS for the update check: the version text and the
// installer. Each download runs on its own thread and writes one local file; the
// caller polls its state with the handle it got.
#include <map>
#include <memory>
#include <mutex>
#include <string>

// Download states reported by CloudGetDownloadStatus.
inline constexpr int kCloudDownloadFinished = 1;   // the file is complete at its path
inline constexpr int kCloudDownloadFailed = 2;
inline constexpr int kCloudDownloadRunning = 3;    // no progress figures yet
inline constexpr int kCloudDownloadProgress = 4;   // running; figures valid when total > 0
inline constexpr int kCloudDownloadCancelled = 5;

// Download kinds and the configuration items that hold their addresses.
inline constexpr int kCloudKindVersionText = 1;
inline constexpr int kCloudKindInstaller = 2;
inline constexpr int kCloudCfgVersionTextUrl = 3;
inline constexpr int kCloudCfgInstallerUrl = 4;

struct CloudDownloadProgress {
    int state = 0;
    int received = 0;  // bytes so far (capped at INT_MAX)
    int total = 0;     // bytes announced by the server, 0 when unknown
};

class ICloudFetch {
public:
    virtual ~ICloudFetch() = default;

    // Sets a configuration item (3 version-text address, 4 installer address)
    // from `length` bytes of text. 1 when stored.
    virtual int CloudSetCfg(int item, const char* text, int length) = 0;
    // Starts a download of the given kind into `path`; 1 and the handle in
    // *handle when it started.
    virtual int CloudDownload(int kind, const std::string& path, int* handle) = 0;
    // 1 when the download is known and *progress was filled.
    virtual int CloudGetDownloadStatus(int handle, CloudDownloadProgress* progress) = 0;
    // Stops a running download and waits until it has let go of its files.
    virtual int CloudCancelDownload(int handle) = 0;
    // Why a download failed, in the downloader's words (for the log); empty
    // when it did not fail or the downloader cannot tell.
    virtual std::string CloudGetDownloadError(int handle) { return {}; }
};

// The libcurl downloader. HTTPS only, with the server's certificate and host
// name checked. A download that does not finish leaves nothing at its target:
// the bytes go to a temporary file beside it that is renamed when complete.
class CCloudFetch : public ICloudFetch {
public:
    // caFile: the only certificate authority to trust; empty means the system store.
    explicit CCloudFetch(std::string caFile = {});
    ~CCloudFetch() override;
    CCloudFetch(const CCloudFetch&) = delete;
    CCloudFetch& operator=(const CCloudFetch&) = delete;

    int CloudSetCfg(int item, const char* text, int length) override;
    int CloudDownload(int kind, const std::string& path, int* handle) override;
    int CloudGetDownloadStatus(int handle, CloudDownloadProgress* progress) override;
    int CloudCancelDownload(int handle) override;
    std::string CloudGetDownloadError(int handle) override;

private:
    struct Job;
    void RunJob(Job& job);
    static void JoinJob(Job& job);

    const std::string caFile_;
    std::mutex mutex_;  // guards the addresses, the job table and the handle counter
    std::string versionTextUrl_;
    std::string installerUrl_;
    std::map<int, std::unique_ptr<Job>> jobs_;
    int nextHandle_ = 1;
};

// The process-wide downloader the program uses (system certificate store).
ICloudFetch& DefaultCloudFetch();
