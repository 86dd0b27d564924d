/*
 * Finds out whether a newer release exists, then fetches, verifies and starts its installer.
 * CheckForUpdate downloads the version text into the private folder, polls until it is complete,
 * parses it and derives the installer path from it; DownloadInstaller, VerifyInstaller and
 * RunInstaller then work on that path, so they belong after a successful check. An empty folder_
 * or host_ marks what could not be set up and is tested before use. Failures of a check pass
 * through Fail, which keeps the reason and gives 0.
 */
#include "app/update/UpdateChecker.h"

#include "foundation/IniText.h"
#include "foundation/LogFile.h"
#include "foundation/Sha1.h"
#include "foundation/Utility.h"
#include "foundation/IniParse.h"
#include "platform/CodePage.h"
#include "platform/NumText.h"
#include "platform/SystemTime.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

// 601 running polls of 100 ms: the version text gets about a minute.
constexpr int kPollIntervalMs = 100;
constexpr int kMaxRunningPolls = 601;

int Tick() { return static_cast<int>(plat::TickCount()); }

// The name the installer is stored under: only the last path element of what
// the server named, so that it cannot leave the private folder.
std::string InstallerFileName(const std::string& appName) {
    // The file system would end the name at a zero byte anyway.
    const std::wstring name = SafeBaseName(plat::LegacyToWide(appName.substr(0, appName.find('\0'))));
    if (name.empty()) return plat::Format("logstudio_%d", Tick());
    return plat::PathToNative(name);
}

bool IsRunningState(int state) { return state == kCloudDownloadRunning || state == kCloudDownloadProgress; }

// Reads the whole file when it is a regular file of at most `limit` bytes.
bool ReadBoundedFile(const std::string& path, long limit, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Type and size are asked of the open descriptor, so they describe the same file that is read
    // below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit) {
        ::close(fd);
        return false;
    }
    std::string data(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // End of file before the expected size, or a read error, leaves done short; the size test
        // below then refuses the file and out stays as it was.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done != data.size()) return false;
    out.swap(data);
    return true;
}

}  // namespace

std::string GetTempFolder() {
    const char* env = std::getenv("TMPDIR");
    std::string dir = (env && env[0] == '/') ? env : "/tmp";
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::string MakeVersionFilePath(const std::string& folder) {
    return folder + plat::Format("logstudioVer_%d.txt", Tick());
}

bool ParseVersionFile(const std::string& path, UpdateVersionInfo& info) {
    std::string text;
    if (!ReadBoundedFile(path, kMaxVersionTextBytes, text)) return false;
    CIniText ini;
    ini.Parse(text);
    if (!ini.HasKey("Version", "latestVersion")) return false;
    info.appName = ini.Get("Version", "appName", "");
    info.latestVersion = ini.Get("Version", "latestVersion", "");
    info.SHA1 = ini.Get("Version", "SHA1", "");
    return true;
}

bool IsNewerVersion(const std::string& version) {
    size_t first = version.find_first_not_of("Vv");
    std::string rest;
    // For "vV2.66.12vV" first is 2 and the last kept character is at 8, so 8 - 2 + 1 = 7
    // characters remain: "2.66.12".
    if (first != std::string::npos) rest = version.substr(first, version.find_last_not_of("Vv") - first + 1);

    std::vector<std::string> parts;
    while (!rest.empty()) {
        size_t dot = rest.find('.');
        if (dot == std::string::npos) {
            parts.push_back(rest);
            break;
        }
        parts.push_back(rest.substr(0, dot));
        rest.erase(0, dot + 1);
    }
    // "2.66.12" becomes 20000 + 6600 + 12 = 26612 and "2.67" becomes 26700. A third component
    // above 99 runs into the second: "2.65.111" gives 26611, the same number as 2.66.11.
    static const long long kWeights[3] = {10000, 100, 1};
    long long value = 0;
    for (size_t i = 0; i < parts.size() && i < 3; ++i) value += kWeights[i] * plat::ParseIntPrefix(parts[i]);
    return value > kOwnVersionNumber;
}

std::vector<std::string> SplitString(const std::string& text, char separator) {
    return ini::SplitPieces(text, separator);
}

CUpdateChecker::CUpdateChecker(ICloudFetch& fetch, const std::string& host)
    : fetch_(fetch), host_(host), sleep_([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {
    // Version text and installer are written to a folder only this user can
    // reach, so that nobody swaps the installer between its check and its start.
    std::string tmpl = GetTempFolder() + "logstudio-update.XXXXXX";
    // mkdtemp replaces the X's in tmpl itself and creates the folder with mode 0700. On failure
    // folder_ stays empty, which later makes the check and the installer download refuse to start.
    if (::mkdtemp(tmpl.data())) folder_ = tmpl + "/";
    // No version text has been read yet, so this path carries the fallback name with the tick
    // until a check succeeds.
    installerPath_ = MakeInstallerPath();

    if (host.empty()) return;
    const std::string base = "https://" + host + "/v1/package/LOGSTUDIO?version=";
    const std::string versionTextUrl = base + "0.01";
    const std::string installerUrl = base + "1.00";
    fetch_.CloudSetCfg(kCloudCfgVersionTextUrl, versionTextUrl.c_str(), static_cast<int>(versionTextUrl.size()));
    fetch_.CloudSetCfg(kCloudCfgInstallerUrl, installerUrl.c_str(), static_cast<int>(installerUrl.size()));
}

CUpdateChecker::~CUpdateChecker() {
    CloudDownloadProgress progress;
    // The handle is still 0 when no installer download was started.
    if (fetch_.CloudGetDownloadStatus(downloadHandle_, &progress) == 1 && IsRunningState(progress.state)) {
        fetch_.CloudCancelDownload(downloadHandle_);
    }
    // A started installer still needs its file.
    if (!folder_.empty() && installerPid_ == 0) {
        std::error_code ec;
        // The trailing '/' is cut off first, and the error code form keeps a failed removal from
        // throwing out of the destructor.
        std::filesystem::remove_all(folder_.substr(0, folder_.size() - 1), ec);
    }
}

void CUpdateChecker::SetSleepFunction(SleepFunction sleep) { sleep_ = std::move(sleep); }

void CUpdateChecker::SetCloseMainWindow(CloseFunction close) { closeMainWindow_ = std::move(close); }

std::string CUpdateChecker::MakeInstallerPath() const {
    if (folder_.empty()) return {};
    return folder_ + InstallerFileName(versionInfo_.appName);
}

int CUpdateChecker::Fail(std::string why) {
    lastFailure_ = std::move(why);
    LOG_LINE("CUpdateChecker::CheckForUpdate", "update check failed: %s\n", lastFailure_.c_str());
    return 0;
}

int CUpdateChecker::CheckForUpdate(UpdateVersionInfo* info) {
    lastFailure_.clear();
    if (host_.empty()) return Fail("no update server is set");
    if (folder_.empty()) return Fail("no private temporary folder under " + GetTempFolder());
    const std::string path = MakeVersionFilePath(folder_);
    int handle = 0;
    if (fetch_.CloudDownload(kCloudKindVersionText, path, &handle) != 1) return Fail("the download did not start");

    int runningPolls = 0;
    for (;;) {
        // The wait comes before the query, so even a download that is complete at once costs one
        // interval.
        if (sleep_) sleep_(kPollIntervalMs);
        CloudDownloadProgress progress;
        if (fetch_.CloudGetDownloadStatus(handle, &progress) != 1) return Fail("the download was stopped");
        if (progress.state == kCloudDownloadFinished) break;
        if (!IsRunningState(progress.state)) {
            std::string why = fetch_.CloudGetDownloadError(handle);
            if (why.empty()) why = progress.state == kCloudDownloadCancelled ? "the download was cancelled"
                                                                             : "the download failed";
            return Fail(why);
        }
        if (++runningPolls >= kMaxRunningPolls) {
            // Given up: the download must not go on writing in the background.
            fetch_.CloudCancelDownload(handle);
            return Fail("no answer within a minute");
        }
    }

    UpdateVersionInfo parsed;
    const bool ok = ParseVersionFile(path, parsed);
    ::unlink(path.c_str());
    if (!ok) return Fail("the version text holds no [Version] latestVersion");

    // Reached only after a successful parse, so a failed check leaves the earlier version
    // information and installer path in force.
    versionInfo_ = parsed;
    if (info) *info = versionInfo_;
    installerPath_ = MakeInstallerPath();
    return IsNewerVersion(versionInfo_.latestVersion) ? 1 : 0;
}

int CUpdateChecker::DownloadInstaller() {
    if (installerPath_.empty()) return 0;
    return fetch_.CloudDownload(kCloudKindInstaller, installerPath_, &downloadHandle_);
}

int CUpdateChecker::GetInstallerDownloadStatus(CloudDownloadProgress* progress) const {
    return fetch_.CloudGetDownloadStatus(downloadHandle_, progress);
}

BOOL CUpdateChecker::VerifyInstaller() const {
    if (installerPath_.empty() || versionInfo_.SHA1.empty()) return FALSE;
    const std::string digest = CSha1::FromFile(installerPath_);
    // CSha1 gives empty text for a file it cannot read; that is a refusal here, not a digest to
    // compare.
    if (digest.empty()) return FALSE;
    return AsciiLower(digest) == AsciiLower(versionInfo_.SHA1) ? TRUE : FALSE;
}

BOOL CUpdateChecker::RunInstaller() {
    if (!VerifyInstaller()) return FALSE;
    // The execute bits come only after the digest matched, so a refused file is not made
    // executable by this method.
    if (::chmod(installerPath_.c_str(), 0700) != 0) return FALSE;

    std::string program = installerPath_;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns an error number instead of setting errno. The process id is stored only
    // on success, because a nonzero one tells the destructor to leave the folder in place.
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return FALSE;
    installerPid_ = pid;
    // Only a started installer closes the program.
    if (closeMainWindow_) closeMainWindow_();
    return TRUE;
}
