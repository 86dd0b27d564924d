#pragma once
// One opened cloud device: its topics, its command channel with the replies that
// callers wait for, its raw packages, and the commands and transfers that run
// over them.
#include "skyconf/Communication.h"
#include "skyconf/NvxTypes.h"
#include "skyconf/ParamList.h"
#include "skyconf/RawPackage.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Device-level result codes of the commands.
enum DeviceResult : int {
    kDevOk = 0,
    kDevFailed = 1,
    kDevUnknownCommand = 8,
    kDevNullArgument = 9,
    kDevBufferTooSmall = 10,
    kDevNoReply = 11,
    kDevRefused = 12,
    kDevConfigNotAccepted = 13,
    kDevOffline = 14,
    kDevFileOpen = 15,
    kDevFileWrite = 16,
    kDevFileSize = 17,
    kDevBusy = 18,
    kDevCancelled = 20,
    kDevMd5Mismatch = 23,
    kDevNotInStore = 24,
    kDevConnectionLost = kNvxConnectionLost,
};

// What the device answered to one command.
struct DevCtrlReply {
    std::int32_t cmdid = 0;
    std::int32_t result = 0;
    std::string message;
};

// One reply somebody waits for, under its key ("cmdid:%d" or "rawPktType:%d[%d/%d]").
struct DevCtrlResponse {
    explicit DevCtrlResponse(std::string key);
    ~DevCtrlResponse();
    DevCtrlResponse(const DevCtrlResponse&) = delete;
    DevCtrlResponse& operator=(const DevCtrlResponse&) = delete;

    std::string key;
    std::uint64_t created;
    bool signalled = false;
    std::uint32_t losses = 0;  // the session's connection losses when the wait began
    std::vector<std::uint8_t> reply;
};

// Where a file of the cloud's file store stands.
struct ServerFileStatus {
    std::int32_t state = 0;  // 2 ready at `url`, 3 uploading
    float percent = 0.0f;
    std::string url;
    std::string message;
};

// The record-file transfer over raw packages.
struct DevFileTransfer {
    enum State : std::int32_t { kIdle = 0, kRequested = 1, kParsed = 2, kReceiving = 3, kComplete = 4, kFailed = 5 };

    std::uint32_t packageCount = 0;
    std::int32_t expectedSize = 0;
    std::int32_t state = kIdle;
    std::uint32_t tag = 0;
    std::string md5;
    bool signalled = false;
    std::uint32_t headerTotal = 0;  // the package total the device's packages announce
    std::uint64_t lastPackageTick = 0;
    std::uint32_t losses = 0;  // the session's connection losses when the transfer began
    std::mutex lock;
    std::condition_variable event;
    std::map<std::uint32_t, std::vector<std::uint8_t>> packages;

    bool Receiving() const { return state >= kRequested && state <= kReceiving; }
    // The bytes the packages hold, kept as they come: a file of many packages
    // must not cost a walk over all of them for each one.
    std::uint64_t StoredBytes() const { return stored; }
    // Keeps (or replaces) package `number`; true when it had not come before.
    bool Store(std::uint32_t number, const std::uint8_t* data, std::size_t length);
    void DropPackages();

private:
    std::uint64_t stored = 0;
};

class Device : public IDeviceSession {
public:
    static constexpr std::int32_t kDefaultResponseTimeoutMs = 5000;
    static constexpr std::uint32_t kPieceSize = 65536;
    static constexpr std::uint32_t kFirmwarePackageSize = 65536;
    static constexpr std::size_t kMaxConfigFile = 10485760;
    static constexpr std::size_t kMaxFirmwareFile = 52428800;
    static constexpr std::size_t kRepeatHistory = 1000;

    // Limits of the loops that a device or a store could otherwise keep going.
    struct Tuning {
        std::uint32_t storePollMs = 1000;          // between two file-store status queries
        std::uint32_t maxFailedStorePolls = 120;   // failed status queries in all
        std::uint32_t maxStalledStorePolls = 300;  // queries in a row without any progress
        std::uint32_t maxStorePolls = 3600;        // status queries in all
        std::uint32_t rawIdleMs = 60000;           // raw packages: longest silence with no transfer time-out
        std::uint32_t maxEmptyPieces = 3;          // configuration or log pieces in a row that add nothing
    };

    Device(NVX_DeviceHandle handle, Communication& session);
    ~Device() override;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool Open() override;
    void Close() override;
    void OnMessage(const MqttMessage& message) override;
    // Ends every wait for the device at once (kDevConnectionLost).
    void OnConnectionLost() override;

    // NVX_ExecCmd and NVX_DeviceCtrl on this device.
    int ExecCmd(int command, void* in, void* out);
    int DeviceCtrl(int type, int wait);

    bool IsOnline() const { return status_.load() == 0; }
    NVX_DeviceHandle Handle() const { return handle_; }
    int Index() const { return static_cast<int>((handle_ >> 8) & 0xFF); }
    void SetTuning(const Tuning& tuning) { tuning_ = tuning; }
    std::int32_t TransferState();

    // One of the topic patterns with owner, devtype and devid.
    std::string FormatTopic(const char* pattern) const;
    // The firmware image as raw packages of 64 KiB; the number of packages.
    std::size_t BuildRawPkt(std::vector<std::vector<std::uint8_t>>* out, const std::uint8_t* data, std::size_t length);
    bool SupportsServerFileTransfer() const { return SupportsServerFileTransfer(info_); }
    static bool SupportsServerFileTransfer(const NVX_DeviceInfo& info);
    // <0, 0, >0 as `a` is older than, equal to or newer than `b` (digits and dots only).
    static int CompareVersions(const std::string& a, const std::string& b);

    // The operations behind the commands.
    int _GetDevConfig(std::uint32_t* length, const char* path);
    int _SetDevConfig(const std::uint8_t* data, std::uint32_t length);
    int _SetDevConfigFromFile(const char* path);
    int _GetDevLog(std::uint32_t* length, const char* path);
    int _GetDevFileList(const NVX_RecFileQuery& query, NVX_RecFileList* list);
    int _GetDevFile(const NVX_RecFileRequest& request);
    int _UpgradeFromFile(const char* path, NVX_ProgressCallback callback, void* context);
    int _UpgradeFirmware(const std::uint8_t* image, std::size_t length, NVX_ProgressCallback callback, void* context);
    int CancelLocalFileTransfer();
    int CancelCloudFileTransfer();
    // The cancel package, sent by the receive thread after the message at hand
    // (the receive path must not publish; a waiting download must not wait for it).
    void QueueCloudCancel();

private:
    // --- channel
    void Dispatch(const MqttMessage& message);
    void DealDevOnOffLine(bool online, const std::uint8_t* payload, std::uint32_t length);
    void DealDevStatus(const std::uint8_t* payload, std::uint32_t length);
    void DealDevReportResult(const std::uint8_t* payload, std::uint32_t length);
    void DealRawData(const std::uint8_t* payload, std::uint32_t length);
    void DealDevFileDataFrame(const RawPackageHeader& header, const std::uint8_t* data);
    void SignalResponse(const std::string& key, const std::uint8_t* payload, std::uint32_t length, const char* who);
    void DumpParams(const char* name, const ParamList& params);

    // A command message with "cmdid", "mtype" and "name" (command id taken here).
    std::unique_ptr<ParamList> NewCommand(const char* name, std::size_t capacity = 512);
    int NextCmdId() { return cmdId_.fetch_add(1); }
    std::uint8_t NextRawSerial() { return static_cast<std::uint8_t>(rawSerial_.fetch_add(1) & 0xFF); }

    // The reply is registered before its command goes out, so none is missed.
    bool RegisterResponse(const std::string& key);
    void RemoveResponse(const std::string& key);
    // 0 signalled (reply bytes out), 11 time-out, 1 closed while waiting, 25
    // the connection to the broker broke.
    int AwaitResponse(const std::string& key, std::vector<std::uint8_t>* reply);
    int _SendParamWithResponse(ParamList& params, DevCtrlReply* reply);
    int _DeviceCtrlNoResponse(int code, int cmdid);
    int _DeviceCtrlWithResponse(int code, int cmdid, DevCtrlReply* reply);
    int _WaitForDeviceResponse(int cmdid, DevCtrlReply* reply);
    int _WaitForPacketResponse(const std::string& key);
    // Waits `ms`; false at once when the device is closed.
    bool PauseUnlessClosed(std::uint32_t ms);
    bool PublishCommand(const ParamList& params);
    // The result of a command that could not be published: the connection is
    // down (kDevConnectionLost), or the broker did not take it (kDevFailed).
    int PublishFailure();
    bool PublishRaw(const std::vector<std::uint8_t>& package);

    // --- commands
    int FetchText(const char* name, std::string* store, std::uint32_t* length);
    int CopyText(const std::string& text, void* out);
    int _CancelTransfers();
    int _SaveTextToFile(const std::string& text, const char* path);
    // One piece of the configuration or the log: the piece, its declared length and the total.
    int RequestPiece(const char* name, std::uint32_t offset, const char* pieceKey, const char* lengthKey,
                     const char* who, std::string* piece, std::int64_t* pieceLength, std::int64_t* total);

    // --- record files
    int _GetDevFileByRawPkt(const NVX_RecFileRequest& request);
    int _GetDevFileByServer(const NVX_RecFileRequest& request);
    int _WaitRawDataTransferDoneAndWriteWithCallback(const NVX_RecFileRequest& request, std::int32_t timeoutMs);
    int _GetDevFileMd5(const char* name, std::string* md5);
    int QueryServerFileStatus(const std::string& path, ServerFileStatus* status);
    void StartTransfer(std::uint32_t tag);
    void EndTransfer();
    // Store-side names of a device file: the status query path and the upload address.
    std::string StoreFileName(const char* name) const;

    Communication& session_;
    NVX_DeviceHandle handle_;
    NVX_DeviceInfo info_{};
    std::atomic<std::int32_t> status_{0};
    int lastRawSerial_ = -1;
    std::deque<std::uint32_t> repeatHistory_;
    std::atomic<int> cmdId_{1};
    std::atomic<int> rawSerial_{1};

    std::mutex lock_;
    std::condition_variable replied_;
    bool closing_ = false;
    std::map<std::string, std::unique_ptr<DevCtrlResponse>> pending_;

    std::string configText_;
    std::string logText_;
    std::string devInfoText_;
    std::string statusText_;
    std::atomic<int> logCancel_{0};
    std::atomic<std::int32_t> upgradeStage_{NVX_UPGRADE_NONE};
    DevFileTransfer transfer_;
    std::atomic<std::int32_t> responseTimeoutMs_{kDefaultResponseTimeoutMs};
    std::atomic<std::int32_t> transferTimeoutMs_{-1};
    Tuning tuning_;
    bool opened_ = false;
    // The device's topics, formatted at open.
    std::string topicOnline_, topicOffline_, topicStatus_, topicRaw_, topicResult_;
    std::string commandTopic_, rawCommandTopic_;
};

// Installs the Device sessions into the cloud session (done once by the library).
void InstallDeviceSessions(Communication& session);
