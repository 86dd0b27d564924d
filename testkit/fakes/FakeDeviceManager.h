#pragma once
// A scriptable device manager for tests: set the current device and the
// answers, call the code under test, then look at what reached the "device".
// Install it for the length of a test with ScopedDeviceMgr.
//
// Answers of the device operations are Answer<T> members: assign one value
// for every call, or Queue() answers taken one per call (then the assigned
// value again). Answers of type std::optional stand for a device that does not
// answer when empty: the operation fails and leaves its out-parameter alone.
// Each call appends its operation's name to Calls() and, where it has
// arguments, a record to the matching vector below. Answers and the call log
// may be used from worker threads; read the record vectors once the code under
// test has reported that its work is done.
#include "app/config/IDeviceMgr.h"
#include "app/device/DeviceRequest.h"
#include "testkit/fakes/CallGate.h"
#include "testkit/Wait.h"

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

// The answers of one operation.
template <class T>
class Answer {
public:
    Answer() = default;
    Answer(T always) : m_always(std::move(always)) {}  // NOLINT: assigned like the value it holds
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    // The answer of every call once the queue is empty.
    Answer& operator=(T always) {
        std::lock_guard lock(m_lock);
        m_always = std::move(always);
        return *this;
    }
    // Answers for the next calls, one each, in order (appended to those queued).
    void Queue(std::vector<T> answers) {
        std::lock_guard lock(m_lock);
        for (T& a : answers) m_queue.push_back(std::move(a));
    }
    int Queued() const {
        std::lock_guard lock(m_lock);
        return static_cast<int>(m_queue.size());
    }
    // The answer of the call being made.
    T Next() {
        std::lock_guard lock(m_lock);
        if (m_queue.empty()) return m_always;
        T next = std::move(m_queue.front());
        m_queue.pop_front();
        return next;
    }

private:
    mutable std::mutex m_lock;
    T m_always{};
    std::deque<T> m_queue;
};

class FakeDeviceManager : public IDeviceMgr {
public:
    FakeDeviceManager();

    // The device's state (read at each call) ---------------------------------------------------
    DevConnectInfo device;             // current device
    int deviceCount = 1;
    int foundInterfaces = 0;
    DevConnectInfo detectedUsbModel;   // answer of DetectUsbDeviceModel where devices are opened (USB)
    // Password state word; a successful SetPasswordEnable flips its enabled byte.
    std::optional<int> passwordState;
    std::set<std::wstring> acceptedPasswords;   // L"" stands for the empty password
    bool deviceAnswersPassword = true;          // false: VerifyPassword gets no answer
    std::optional<std::string> deviceImage;     // nullopt: no readable configuration
    // A write the device accepts becomes what it holds (false: it keeps what it had).
    bool keepsWrittenImage = true;
    // What each cloud device of the batch holds, by its index; an accepted
    // batch write becomes it while keepsWrittenImage holds.
    std::map<int, std::string> batchHeld;
    int cloudHandle = 0;
    // Contents ReadDeviceFile delivers, by device path (missing: zero bytes).
    std::map<std::string, std::string> fileContents;
    // The GB/T 32960 document the device holds; a successful write replaces it.
    std::optional<std::string> gbtDocument;
    // Record files of the cloud device; delivered also when the listing fails.
    std::vector<NVX_RecFileEntry> recordFiles;

    // Scripted answers ------------------------------------------------------------------------------
    Answer<BOOL> openResult{TRUE};
    // Shared by recording, storage clearing, factory reset, restart and real-time transfer.
    Answer<BOOL> commandResult{TRUE};
    Answer<std::optional<BoardInfoRecord>> boardInfo;
    Answer<std::optional<MiniDevInfo>> miniInfo;
    Answer<std::optional<DevStatusBytes>> status;
    Answer<int> setConfigResult{1};
    Answer<std::optional<NetInfoRecord>> netInfo;
    Answer<int> setNetInfoResult{1};
    Answer<int> batchResult{0};
    Answer<int> connectResult{1};
    Answer<std::optional<SYSTEMTIME>> deviceTime;
    Answer<int> setTimeResult{1};
    Answer<std::optional<std::array<BYTE, 4>>> mobileStatus;
    Answer<std::optional<std::string>> cloudSN;              // at most 32 characters are delivered
    Answer<std::optional<NetDevInfo>> netDevInfo;
    Answer<std::optional<std::string>> deviceLog;            // taken by each fetch (GetDeviceLogSize)
    Answer<int> logCopyResult{1};                            // 0: GetDeviceLog fails
    Answer<int> clearLogResult{1};
    Answer<int> passwordEnableResult{1};
    Answer<int> changePasswordResult{1};
    Answer<std::optional<std::wstring>> passwordResetData;
    Answer<int> resetCodeResult{1};
    Answer<int> gbtReadResult{1};
    Answer<int> gbtWriteResult{1};
    Answer<std::optional<std::vector<DevFileRecord>>> fileList;
    Answer<int> readFileResult{1};
    Answer<int> massStorageResult{1};
    Answer<int> updateFirmwareResult{1};
    Answer<std::optional<int>> firmwareProgress;
    Answer<std::optional<int>> firmwareState;
    Answer<int> cancelFirmwareResult{1};
    Answer<int> searchResult{1};
    Answer<int> bindResult{1};
    Answer<int> openCloudResult{1};
    Answer<int> openBatchResult{1};
    Answer<int> recordListResult{0};

    // Held calls: ReadDeviceFile waits at readFileGate, the log fetch
    // (GetDeviceLogSize) at logGate, while a test keeps them closed.
    CallGate readFileGate;
    CallGate logGate;
    // The GB/T 32960 document write (SetGbt32960Config) waits here before the device takes it.
    CallGate gbtWriteGate;

    // Search answers the next GetNetSearchResults moves out (any thread).
    void AddSearchResult(const DevConnectInfo& found);

    // What reached the fake -----------------------------------------------------------------
    // Names of the operations called, in order (any thread).
    std::vector<std::string> Calls() const;
    int CallCount(std::string_view operation) const;
    void ClearCalls();

    struct PasswordEnableCall {
        int enable = 0;
        std::wstring password;
    };
    struct ChangePasswordCall {
        std::wstring oldPassword, newPassword;
    };
    struct ReadFileCall {
        DevFileRecord file;
        int length = 0;
    };
    struct FirmwareCall {
        std::vector<BYTE> image;
        std::wstring path;
    };
    struct CloudOpenCall {
        int deviceIndex = 0;
        int model = 0;
    };
    struct RecordListCall {
        std::uint64_t start = 0, stop = 0;
    };

    std::vector<std::string> writtenImages;             // SetDeviceConfig
    std::vector<std::pair<int, std::string>> batchImages;  // SetBatchDeviceConfig
    std::vector<std::optional<std::wstring>> verifyCalls;  // nullopt: the empty password (null)
    std::vector<int> recordingCalls;
    std::vector<NetInfoRecord> writtenNetInfo;
    std::vector<std::optional<DevConnectInfo>> connectCalls;  // nullopt: called with null
    std::vector<std::wstring> addressTexts;            // SetAddressText
    std::vector<SYSTEMTIME> setTimeCalls;
    std::vector<PasswordEnableCall> passwordEnableCalls;
    std::vector<ChangePasswordCall> changePasswordCalls;
    std::vector<std::wstring> resetCodeCalls;
    std::vector<std::string> gbtWrites;
    std::vector<ReadFileCall> readFileCalls;
    std::vector<DWORD> massStorageCalls;
    std::vector<FirmwareCall> firmwareCalls;
    std::vector<int> searchFlags;
    std::vector<std::wstring> bindAddresses;
    std::vector<CloudOpenCall> cloudOpenCalls;
    std::vector<int> batchOpenCalls;
    std::vector<RecordListCall> recordListCalls;
    int openCalls = 0;
    int closeCalls = 0;
    int clearCalls = 0;
    int factoryCalls = 0;
    int restartCalls = 0;
    int cloudCloseCalls = 0;
    // The kind whose answers are read (ListenFor); DevConnNone until told.
    int listeningKind = DevConnNone;
    // How the device answered, as LastReply and LastReplyDetail tell every caller.
    DeviceReply lastReply = DeviceReply::Unknown;
    DeviceReplyDetail lastReplyDetail;
    // What GetNetListenReport answers.
    NetListenReport listenReport;
    std::atomic<int> stopLogFetchCalls{0};

    // IDeviceMgr -------------------------------------------------------------------------------
    DevConnectInfo GetCurDevice() const override { return device; }
    // Selecting another device forgets the address text, as the manager does.
    void SetCurDevice(const DevConnectInfo& d) override;
    int GetConnKind() const override { return device.ConnKind; }
    DeviceReply LastReply() const override { return lastReply; }
    DeviceReplyDetail LastReplyDetail() const override { return lastReplyDetail; }
    void StopDeviceLogFetch() override { stopLogFetchCalls.fetch_add(1); }
    NetListenReport GetNetListenReport() override { return listenReport; }
    // Where devices are opened (USB): selects the given device, then answers
    // connectResult; other kinds: connectResult when the models agree, else 0.
    int ConnectDevice(const DevConnectInfo* d) override;
    std::wstring GetAddressText() const override;
    void SetAddressText(const std::wstring& text) override;
    int GetDeviceCount() override;
    int GetFoundInterfaceCount() const override { return foundInterfaces; }
    DevConnectInfo DetectUsbDeviceModel() override;
    BOOL OpenDevice(int) override;
    int CloseDevice(int) override;
    BOOL SetRealTimeTransfer(BOOL) override;
    BOOL ReadBoardInfo(BoardInfoRecord* out) override;
    BOOL GetDevInfo(MiniDevInfo* out) override;
    BOOL GetDeviceStatus(DevStatusBytes* out) override;
    BOOL SetRecording(int start) override;
    BOOL ClearDeviceStorage() override;
    BOOL RestoreFactory() override;
    BOOL RestartDevice() override;
    void CloseCloudDevice() override;
    int SetDeviceTime(const SYSTEMTIME& st) override;
    int GetDeviceTime(SYSTEMTIME* st) override;
    int GetMobileNetStatus(BYTE out[4]) override;
    int GetCloudSN(char out[33]) override;
    int GetNetDevInfo(NetDevInfo* out) override;
    int GetDeviceLogSize() override;
    // Copies the log of the last fetch; 0 without one or when it does not fit.
    int GetDeviceLog(char* buffer, int length) override;
    int ClearDeviceLog() override;
    BOOL GetPasswordState(int* state) override;
    int VerifyPassword(const wchar_t* password) override;
    PasswordAnswer CheckPassword(const wchar_t* password) override;
    int SetPasswordEnable(int enable, const std::wstring& password) override;
    int ChangePassword(const std::wstring& oldPassword, const std::wstring& newPassword) override;
    int GetPasswordResetData(std::wstring* out) override;
    int SetPasswordResetCode(const std::wstring& code) override;
    // Writes need a USB, network or cloud device, as the manager's do.
    int SetDeviceConfig(const char* data, int length) override;
    int GetDeviceConfigSize() override;
    int GetDeviceConfig(char* buffer, int length) override;
    int ReadDeviceConfig(ByteBuffer& out) override;
    int GetGbt32960ConfigSize() override;
    int GetGbt32960Config(char* buffer, int size) override;
    int SetGbt32960Config(const char* buffer, int size) override;
    int GetDeviceFileList(std::vector<DevFileRecord>& out) override;
    // Refuses short destinations as the manager does (below 80 bytes or the
    // file's size), then waits at readFileGate and answers readFileResult.
    int ReadDeviceFile(const DevFileRecord& file, BYTE* dest, int length) override;
    int SetMassStorage(DWORD on) override;
    int UpdateFirmware(const BYTE* image, int size, const std::wstring& path) override;
    int GetFirmwareUpdateProgress(int* out) override;
    int GetFirmwareUpdateState(int* out) override;
    int CancelFirmwareUpdate() override;
    int StartNetSearch(int flags) override;
    int GetNetSearchResultCount() override;
    int GetNetSearchResults(DevConnectInfo* out, int capacity) override;
    int SetNetBindAddress(const std::wstring& ip) override;
    int SetNetInfo(const NetInfoRecord* info) override;
    int GetNetInfo(NetInfoRecord* out) override;
    // On success the opened device's handle is its index + 1; on failure 0.
    int OpenCloudDevice(int deviceIndex, int model) override;
    int OpenCloudBatchDevice(int deviceIndex) override;
    int GetCloudRecordFileList(std::uint64_t start, std::uint64_t stop,
                               std::vector<NVX_RecFileEntry>& out) override;
    int SetBatchDeviceConfig(int deviceNo, const char* data, int length) override;
    int ReadBatchDeviceConfig(int deviceNo, ByteBuffer& out) override;
    int GetCloudHandle() const override { return cloudHandle; }
    void SetCloudHandle(int handle) override { cloudHandle = handle; }
    void ListenFor(int kind) override { listeningKind = kind; }

private:
    // Logs the call under the lock and returns it held for the records.
    std::unique_lock<std::mutex> Note(const char* operation);

    mutable std::mutex m_lock;  // call log, records, search answers, fetched log
    std::vector<std::string> m_calls;
    std::deque<DevConnectInfo> m_searchAnswers;
    std::optional<std::string> m_fetchedLog;
    std::wstring m_addressText;
};

// Installs a manager for the life of the object and puts the previous one back.
class ScopedDeviceMgr {
public:
    explicit ScopedDeviceMgr(IDeviceMgr* mgr) : m_previous(InstallDeviceMgr(mgr)) {}
    // Device requests that windows let go of still call the manager: they end first.
    ~ScopedDeviceMgr() {
        DeviceLane().WaitIdle(testkit::kHangBound);
        InstallDeviceMgr(m_previous);
    }
    ScopedDeviceMgr(const ScopedDeviceMgr&) = delete;
    ScopedDeviceMgr& operator=(const ScopedDeviceMgr&) = delete;

private:
    IDeviceMgr* m_previous;
};

}  // namespace testkit
