#pragma once
// The update check: fetches the version text of the newest release, compares it
// with the program's own version, fetches and verifies the installer and starts it.
// Downloads go through an ICloudFetch; the files live in a private temporary
// folder of the checker (mode 0700) that goes away with it unless an installer
// was started from it.
#include "app/update/CloudFetch.h"
#include "foundation/Version.h"
#include "platform/WinTypes.h"

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// Longest version text that is read.
inline constexpr long kMaxVersionTextBytes = 64 * 1024;

// What the version text of the newest release says; 8-bit text byte for byte.
struct UpdateVersionInfo {
    std::string appName;        // the installer's file name
    std::string latestVersion;  // e.g. "V2.66.12"
    std::string SHA1;           // the installer's digest as hex text
};

// The system's temporary folder ($TMPDIR when it is an absolute path, else /tmp),
// ending with '/'.
std::string GetTempFolder();

// folder + "logstudioVer_<tick>.txt"; folder ends with '/'.
std::string MakeVersionFilePath(const std::string& folder);

// Reads the version text at `path` (at most kMaxVersionTextBytes). True and
// `info` filled when section "Version" holds "latestVersion"; else `info` is
// left as it was.
bool ParseVersionFile(const std::string& path, UpdateVersionInfo& info);

// True when the version (every 'V'/'v' at both ends removed, up to three
// dotted decimal components) is above the program's own 2.66.11.
bool IsNewerVersion(const std::string& version);

// Cuts the text at every separator; line feeds at the start of a piece are
// skipped. Always one more piece than separators, empty pieces included.
std::vector<std::string> SplitString(const std::string& text, char separator);

class CUpdateChecker {
public:
    using SleepFunction = std::function<void(int milliseconds)>;
    using CloseFunction = std::function<void()>;

    // `host` serves the version text and the installer and may carry a port
    // ("127.0.0.1:8443"); empty: no server is known, and a check fails at once
    // without asking anyone. Configures the downloader's two addresses (when
    // there is a host) and creates the private folder.
    explicit CUpdateChecker(ICloudFetch& fetch = DefaultCloudFetch(), const std::string& host = {});
    // Cancels a running installer download and removes the private folder,
    // unless an installer was started from it.
    ~CUpdateChecker();
    CUpdateChecker(const CUpdateChecker&) = delete;
    CUpdateChecker& operator=(const CUpdateChecker&) = delete;

    // 1 when a version text was fetched, parsed and names a newer version, else 0.
    // A 0 is a real answer ("not newer") only when GetLastFailure is empty
    // afterwards; otherwise the check failed and the reason went to the log.
    // When the text parsed, *info (if given) receives it. Blocks for up to
    // about a minute: call it on a worker thread.
    int CheckForUpdate(UpdateVersionInfo* info);
    // Why the last check got no answer; empty when it got one. Read it after
    // the check has ended (the worker's result message orders the two).
    const std::string& GetLastFailure() const { return lastFailure_; }

    // Starts the installer download into the installer path (kind 2); the
    // downloader's result, 1 when started.
    int DownloadInstaller();
    // State of the last installer download; 1 when *progress was filled.
    int GetInstallerDownloadStatus(CloudDownloadProgress* progress) const;

    // TRUE when the file at the installer path has the digest the version text
    // named (letters compared without regard to case). A missing or unreadable
    // file, or an empty digest, never verifies.
    BOOL VerifyInstaller() const;

    // Verifies the installer, makes it executable by its owner, starts it and
    // then asks the main window to close. FALSE, and nothing happens, when it
    // does not verify or cannot be started.
    BOOL RunInstaller();

    // private folder + the installer's base name from the version text, or
    // "logstudio_<tick>" when it names none. Empty when there is no private folder.
    std::string MakeInstallerPath() const;

    // The wait between two status polls of the version-text download (tests
    // pass one that returns at once).
    void SetSleepFunction(SleepFunction sleep);
    // How RunInstaller asks the main window to close (the shell posts it to the UI thread).
    void SetCloseMainWindow(CloseFunction close);

    bool HasServer() const { return !host_.empty(); }
    const std::string& GetInstallerPath() const { return installerPath_; }
    const UpdateVersionInfo& GetVersionInfo() const { return versionInfo_; }
    int GetDownloadHandle() const { return downloadHandle_; }
    // The private folder, ending with '/'; empty when it could not be created.
    const std::string& GetPrivateFolder() const { return folder_; }
    // Process id of the started installer, 0 when none was started.
    pid_t GetInstallerProcessId() const { return installerPid_; }

private:
    int downloadHandle_ = 0;
    std::string installerPath_;
    UpdateVersionInfo versionInfo_;

    ICloudFetch& fetch_;
    std::string host_;
    std::string folder_;
    SleepFunction sleep_;
    CloseFunction closeMainWindow_;
    pid_t installerPid_ = 0;
    std::string lastFailure_;

    int Fail(std::string why);
};
