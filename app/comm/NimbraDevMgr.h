#pragma once
// The program's side of the cloud: the one object through which the device
// manager, the cloud dialogs and the network configuration's cloud download
// reach the cloud library. It converts texts to the library's 8-bit form,
// turns the library's answers into the program's records, caches each
// device's status and information texts for five seconds (a command that
// changes the device forgets them), runs the firmware
// upgrade on a worker thread and keeps the handles of batch devices.
//
// A thread may route its calls to a held device (RouteCalls): its device
// operations then go to that handle and model, whatever device is current. A
// handle an operation holds (PinHandle) is not closed when another device is
// opened or the current one closed; it closes once the operation lets go.
//
// Its lane runs the library calls that windows must not wait for (log-in,
// device list, opening and closing devices, record-file lists) one after
// another, off the window's thread. The cloud dialogs reach it as the
// process's ICloudAccount, which the instance installs when it is made.
#include "app/config/IDeviceMgr.h"
#include "app/device/CloudAccount.h"
#include "app/config/NetDevInfo.h"
#include "app/comm/NvxModule.h"
#include "foundation/CallLane.h"
#include "foundation/PinBoard.h"
#include "platform/SystemTime.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CNimbraDevMgr final : public ICloudAccount {
public:
    // Age after which a cached text is fetched again.
    static constexpr std::uint64_t kCacheMs = 5000;
    // Pages of a record-file list asked for at most in one listing.
    static constexpr int kMaxRecordFilePages = 1000;
    // A configuration size beyond any document is a bad answer, not a buffer to make.
    static constexpr std::uint32_t kMaxConfigReadBytes = 64u * 1024 * 1024;
    // Result of SetBatchDeviceConfig for a device the batch does not hold.
    static constexpr int kNoBatchDevice = -1;

    // The process's instance over libskyconf.so of the program folder, made on
    // first use and installed as the process's cloud account.
    static CNimbraDevMgr* GetInstance();
    // Tests run their own instance over their own library or script.
    explicit CNimbraDevMgr(std::shared_ptr<INvxApi> api);
    ~CNimbraDevMgr() override;
    CNimbraDevMgr(const CNimbraDevMgr&) = delete;
    CNimbraDevMgr& operator=(const CNimbraDevMgr&) = delete;

    INvxApi& Api() { return *m_api; }
    // Where windows run their cloud calls (in order, one at a time).
    CCallLane& Lane() override { return m_lane; }
    // Milliseconds of a monotonic clock; tests step it.
    void SetTickSource(std::function<std::uint64_t()> tick) { m_tick = std::move(tick); }

    // The current cloud device, set and cleared by the device manager (the
    // held one on a thread routed to it).
    NVX_DeviceHandle GetHandle() const override;
    int GetModel() const;
    void SetDevice(NVX_DeviceHandle handle, int model);

    // Holding a device ------------------------------------------------------------------------------
    // The calling thread's device operations go to that handle and model until EndRoute.
    void RouteCalls(NVX_DeviceHandle handle, int model);
    void EndRoute();
    // Keeps the handle open until the token goes.
    std::shared_ptr<void> PinHandle(NVX_DeviceHandle handle) { return m_pins.Pin(handle); }
    // Open for this program: the current device's, or one an operation holds.
    bool IsHandleOpen(NVX_DeviceHandle handle) const;

    // Account -------------------------------------------------------------------------------
    void SetServerInfo(const std::wstring& host, std::uint16_t port, const std::wstring& authHost,
                       std::uint16_t authPort) override;
    int ConnectServer(const std::wstring& user, const std::wstring& password, LoginFailure* why = nullptr) override;
    // Logging out (and a log-in while logged in) closes every device the
    // library holds: the current and the batch devices are forgotten with them.
    int DisconnectServer() override;
    bool IsServerConnected() override { return m_api->IsServerConnected() != 0; }
    void CancelAccountRequest() override { m_api->CancelRequest(); }
    int AddDevice(const std::wstring& devId, const std::wstring& devType) override;
    // The library's record is copied at once.
    bool FetchAccount(NVX_UserData* out, int* error, std::uint32_t* httpStatus) override;
    std::uint32_t ListedDeviceCount() override { return m_api->GetListedDeviceCount(); }
    bool MessageLinkTakenOver() override { return m_api->IsMqttTakenOver() != 0; }
    int RetryMessageLink() override { return m_api->ReconnectMqtt(); }
    int ExecCmd(NVX_DeviceHandle handle, int command, void* in, void* out) override {
        return Exec(handle, command, in, out);
    }
    int DeviceCtrl(NVX_DeviceHandle handle, int type, int wait);
    // How the calling thread's last library command ended: Answered for 0,
    // CloudFailed with the library's result as the detail's cloudResult.
    DeviceReply LastReply() const;
    DeviceReplyDetail LastReplyDetail() const;

    // Opening and closing devices (the device manager's cloud routes) ---------------------------
    // Closes the current device when one is held, opens the account's device
    // `deviceIndex` and makes it current with `model`; 1 when it opened.
    int OpenCurrentDevice(int deviceIndex, int model) override;
    // Opens the device for a batch and keeps its handle under its index; 1 when it opened.
    int OpenBatchDevice(int deviceIndex) override;
    // Closes the current device now; 1 when the library closed it.
    int CloseCurrentDevice();
    // Forgets the current device at once and closes it on the lane, after the
    // calls already there (a device one of them opens goes too).
    void CloseCurrentDeviceLater();
    // Device operations on the current handle (1 success, 0 failure) ---------------------------
    // The clock travels as seconds since 1970. Set: the SYSTEMTIME is read as
    // UTC for a model of family 0, as local time for the others. Read: the
    // seconds are shown as local time, whatever the model.
    int SetDeviceTime(const SYSTEMTIME& st);
    int GetDeviceTime(SYSTEMTIME* st);
    // Copies the configuration the size query fetched before.
    int GetDeviceConfig(char* buffer, int length);
    int ReadBoardInfo(BoardInfoRecord* out);
    int ReadBoardInfo(NetBoardInfo* out);
    int GetDeviceInfo(NetDevInfo* out);
    int GetDeviceStatus(DevStatusBytes* out);
    // Whether the status held the storage-clean state (byte 2), in cleanStateKnown.
    int GetDeviceStatusIni(BYTE out[4], bool* cleanStateKnown = nullptr);
    int GetCloudSN(char out[33]);
    int GetMobileNetStatus(BYTE out[4]);
    // 1 started; 0 no image; IDeviceMgr::kFirmwareEarlierRunning, one that
    // nobody cancelled still runs. An upgrade cancelled and still ending its
    // step is waited for first.
    int StartFirmwareUpdate(const BYTE* image, int length);
    bool IsUpgradeRunning() const { return m_running.load() != 0; }
    // Where the upgrade of a device stands.
    struct UpgradeState {
        bool started = false;    // an upgrade of this device was started (the last one)
        bool running = false;
        int stage = 0;           // where the library says it got (an NVX_UpgradeStage, or kStageUnknown)
        int result = 0;          // the library's result once it ended
        float progress = 0;
    };
    static constexpr int kStageUnknown = -1;
    UpgradeState UpgradeOf(NVX_DeviceHandle handle) const;
    // The calling thread's LastReply tells of this library result (an
    // upgrade's, ended with its last piece sent and unanswered).
    void NoteResult(int result, bool lastPieceUnanswered = false);
    // Clears the continue flag of a running upgrade, which then stops at its
    // next progress report; what that achieved, as IDeviceMgr::CancelFirmwareUpdate says it.
    int CancelUpgrade();
    float GetUpgradeProgress() const { return m_progress.load(); }
    // Waits for a running upgrade worker to end (tests and exit).
    void WaitUpgradeEnd();

    // Batch devices --------------------------------------------------------------------------
    void AddBatchDevice(int deviceIndex, NVX_DeviceHandle handle);
    int ReleaseBatchDevice(int deviceIndex);
    // The library's result (0 done); kNoBatchDevice, nothing sent, when the
    // batch holds no device under that index.
    int SetBatchDeviceConfig(int deviceIndex, const char* data, int length);
    // The configuration the device kept under that index holds, read by size
    // and read as the current device's is; 1 when read.
    int ReadBatchDeviceConfig(int deviceIndex, ByteBuffer& out);

    // Cached texts of the current device.
    std::string GetDevStatusString();
    std::string GetDevInfoText();

    // The record files of [start, stop] (seconds since 1970 as the device
    // counts them) of the device open under `handle` (the current device's:
    // without one): 0 done, 1 no such device, else the library's result. A set
    // `cancel` ends the listing after the page under way (result 0, the pages so far).
    int GetRecordFileList(NVX_DeviceHandle handle, std::uint64_t start, std::uint64_t stop,
                          std::vector<NVX_RecFileEntry>& out, const std::atomic<bool>* cancel = nullptr) override;
    int GetRecordFileList(std::uint64_t start, std::uint64_t stop, std::vector<NVX_RecFileEntry>& out,
                          const std::atomic<bool>* cancel = nullptr) {
        return GetRecordFileList(GetHandle(), start, stop, out, cancel);
    }
    NVX_DeviceHandle GetBatchHandle(int deviceIndex) override;

private:
    struct CachedText {
        std::string text;
        std::uint64_t stamp = 0;
    };
    int Exec(NVX_DeviceHandle handle, int command, void* in, void* out);
    static int Noted(int result);
    void ForgetDevices();
    std::string CachedFetch(std::map<NVX_DeviceHandle, CachedText>& cache, int sizeCmd, int readCmd, bool log);
    // The device's cached texts are forgotten, and a fetch that began before
    // this keeps its text to itself: called before and after a command that
    // changes the device, so no text read before it answers a read after it.
    void ForgetTexts(NVX_DeviceHandle handle);
    static int Progress(void* context, float percent);
    // Where the library says the device's last upgrade got to; kStageUnknown when it does not say.
    int UpgradeStage(NVX_DeviceHandle handle) const;

    // Closes the handle unless an operation holds it (then its hold closes it).
    int CloseUnlessHeld(NVX_DeviceHandle handle);

    std::shared_ptr<INvxApi> m_api;
    std::function<std::uint64_t()> m_tick;
    std::atomic<NVX_DeviceHandle> m_handle{0};
    std::atomic<int> m_model{0};

    std::vector<BYTE> m_image;
    std::atomic<float> m_progress{0};
    std::atomic<int> m_running{0};
    std::atomic<int> m_continue{0};
    std::atomic<bool> m_begun{false};  // the running upgrade has reported: the library's stage is its own
    std::atomic<NVX_DeviceHandle> m_upgradeHandle{0};
    std::atomic<int> m_upgradeResult{0};
    std::thread m_worker;

    std::mutex m_lock;  // batch map and caches
    std::map<int, NVX_DeviceHandle> m_batch;
    // Keyed by device: another device's text is never handed out.
    std::map<NVX_DeviceHandle, CachedText> m_status;
    std::map<NVX_DeviceHandle, CachedText> m_info;
    // Commands that changed each device, counted at their start and end.
    std::map<NVX_DeviceHandle, std::uint64_t> m_changes;

    CCallLane m_lane;
    CPinBoard<NVX_DeviceHandle> m_pins;
};
