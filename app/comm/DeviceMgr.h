#pragma once
// The one process-wide object through which the program reaches a device. It
// remembers the current device and how it is connected (USB, the TERVIX or the
// TERVIXFD network protocol, the cloud), which USB devices are open, and it
// routes every device operation to the current device's transport:
//   USB family 0 (type 32) and the shared calls of type 77: usbvci;
//   USB family 1 (type 33): TERVIX-KB0 (usbvci would open any logger for it);
//   USB family 4 (type 77): the qvxcan plug-in, when installed;
//   kinds 2 and 3: the network protocol with the device's MAC text;
//   kind 4: the cloud device manager.
// One re-entrant lock is held around every USB library call; a failed USB
// reference call is made once more (except file list and read and the password
// commands). The network protocols and the cloud library lock for themselves.
#include "app/config/IDeviceMgr.h"
#include "app/config/NetDevInfo.h"
#include "skyconf/NvxTypes.h"
#include "app/comm/QvxcanModule.h"
#include "app/comm/UsbPresence.h"
#include "app/comm/VciModule.h"
#include "app/config/DeviceModelInfo.h"
#include "platform/Sync.h"
#include "platform/SystemTime.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CTERVIXNetProtocol;
class CTERVIXFDNetProtocol;
class CNimbraDevMgr;

// The interface identifier of a model's family; 0 without one.
int GetModelInterfaceGuid(int model, DeviceInterfaceGuid* out);

// Version texts of the board information.
std::wstring FormatBcdVersion(std::uint16_t value);
std::wstring FormatBcdByte(std::uint8_t value);
std::wstring FormatVersionWord(std::uint16_t value);

// The documents qvxcan returns; false when the text is not a JSON object.
bool ParseDevJsonInfo(const std::string& text, MiniDevInfo* out);
bool ParseDevStatusJson(const std::string& text, DevStatusBytes* out);
bool ParseMobileStatusJson(const std::string& text, BYTE out[2]);

// The transports a manager routes to. Missing ones make their routes fail.
struct DeviceMgrTransports {
    std::shared_ptr<IVciApi> usbvci;
    std::shared_ptr<IVciApi> mini;        // TERVIX-KB0
    std::shared_ptr<IQvxcanApi> qvxcan;   // null: the plug-in is not installed
    CTERVIXNetProtocol* tervix = nullptr;
    CTERVIXFDNetProtocol* tervixFd = nullptr;
    CNimbraDevMgr* cloud = nullptr;
    std::shared_ptr<IUsbPresence> usb;
};

class CDeviceMgr final : public IDeviceMgr {
public:
    static constexpr int kMaxUsbDevices = 8;
    static constexpr int kQvxJsonSize = 10240;
    static constexpr int kQvxConfigSize = 65536;

    // The process's manager over the libraries of the program folder; created
    // on first use, installed as the program's device manager, never destroyed.
    static CDeviceMgr* GetInstance();
    // Tests build their own over their own transports.
    explicit CDeviceMgr(DeviceMgrTransports transports);
    ~CDeviceMgr() override;
    CDeviceMgr(const CDeviceMgr&) = delete;
    CDeviceMgr& operator=(const CDeviceMgr&) = delete;

    // Current device ------------------------------------------------------------------------------
    DevConnectInfo GetCurDevice() const override;
    void SetCurDevice(const DevConnectInfo& device) override { SetCurrentDevice(&device); }
    int GetConnKind() const override { return m_connKind.load(); }
    // The network protocols tell, and the USB libraries that have
    // VCI_GetLastReply; qvxcan and the cloud do not.
    DeviceReply LastReply() const override;
    // Selecting another device (model, kind or MAC text) forgets the address text.
    void SetCurrentDevice(const DevConnectInfo* device);
    int ConnectDevice(const DevConnectInfo* device) override;
    int GetCurModel() const { return m_curModel.load(); }
    int GetCurIndex() const { return m_curIndex.load(); }
    std::wstring GetAddressText() const override;
    void SetAddressText(const std::wstring& text) override;

    // Enumeration, open and close -------------------------------------------------------------------
    int GetDeviceCount() override;
    int GetFoundInterfaceCount() const override { return m_foundInterfaces.load(); }
    int EnumUsbInterfaces(const DeviceInterfaceGuid& guid);
    DevConnectInfo DetectUsbDeviceModel() override;
    BOOL OpenDevice(int index) override;
    int IsDeviceOpen(int index) const;
    int CloseDevice(int index) override;
    // USB arrival and removal reach the main frame's windows through the
    // device-change notification; false when nothing can watch.
    bool StartUsbWatch();
    void StopUsbWatch();

    // Device operations ---------------------------------------------------------------------------------
    int SetDeviceTime(const SYSTEMTIME& st) override;
    int GetDeviceTime(SYSTEMTIME* st) override;
    BOOL SetRealTimeTransfer(BOOL on) override;
    int SetDeviceConfig(const char* data, int length) override;
    int GetDeviceConfigSize() override;
    int GetDeviceConfig(char* buffer, int length) override;
    int ReadDeviceConfig(ByteBuffer& out) override;
    int GetDeviceLogSize() override;
    int GetDeviceLog(char* buffer, int length) override;
    int ClearDeviceLog() override;
    BOOL ReadBoardInfo(BoardInfoRecord* out) override;
    BOOL GetDevInfo(MiniDevInfo* out) override;
    BOOL SetRecording(int start) override;
    BOOL GetDeviceStatus(DevStatusBytes* out) override;
    BOOL ClearDeviceStorage() override;
    int GetCloudSN(char out[33]) override;
    int GetMobileNetStatus(BYTE out[4]) override;
    int GetNetDevInfo(NetDevInfo* out) override;
    int UpdateFirmware(const BYTE* image, int size, const std::wstring& path) override;
    int GetFirmwareUpdateState(int* out) override;
    int GetFirmwareUpdateProgress(int* out) override;
    int CancelFirmwareUpdate() override;
    int GetDeviceFileList(std::vector<DevFileRecord>& out) override;
    int ReadDeviceFile(const DevFileRecord& file, BYTE* dest, int length) override;
    int SetMassStorage(DWORD on) override;
    int GetGbt32960ConfigSize() override;
    int GetGbt32960Config(char* buffer, int size) override;
    int SetGbt32960Config(const char* buffer, int size) override;
    BOOL RestoreFactory() override;
    BOOL RestartDevice() override;

    // Network search and settings --------------------------------------------------------------------
    // bit 0 TERVIX, bit 1 TERVIXFD.
    int StartNetSearch(int flags) override;
    int GetNetSearchResultCount() override;
    int GetNetSearchResults(DevConnectInfo* out, int capacity) override;
    int SetNetBindAddress(const std::wstring& ip) override;
    int GetNetInfo(NetInfoRecord* out) override;
    int SetNetInfo(const NetInfoRecord* info) override;
    void SetTervixReceive(bool on) override;
    void SetTervixFdReceive(bool on) override;

    // Cloud ---------------------------------------------------------------------------------------------
    int OpenCloudDevice(int deviceIndex, int model) override;
    // Forgets the cloud device at once; the library closes it on the cloud lane.
    void CloseCloudDevice() override;
    // Closes it now and tells whether the library did.
    int CloseCloudDeviceResult();
    int OpenCloudBatchDevice(int deviceIndex) override;
    int GetCloudRecordFileList(std::uint64_t start, std::uint64_t stop, std::vector<NVX_RecFileEntry>& out) override;
    int SetBatchDeviceConfig(int device, const char* data, int length) override;
    int GetCloudHandle() const override;
    void SetCloudHandle(int handle) override;

    // Passwords -------------------------------------------------------------------------------------------
    BOOL GetPasswordState(int* state) override;
    int SetPasswordEnable(int enable, const std::wstring& password) override;
    int VerifyPassword(const wchar_t* password) override;
    PasswordAnswer CheckPassword(const wchar_t* password) override;
    int ChangePassword(const std::wstring& oldPassword, const std::wstring& newPassword) override;
    int GetPasswordResetData(std::wstring* out) override;
    int SetPasswordResetCode(const std::wstring& code) override;

private:
    using VciCall = std::function<DWORD(IVciApi&, DWORD type, DWORD index)>;
    using QvxCall = std::function<DWORD(IQvxcanApi&, QvxcanHandle)>;

    bool ModelInRange(int model) const { return model >= 0 && model < kDeviceModelCount; }
    DWORD CurrentUsbType() const { return GetModelDeviceType(m_curModel.load()); }
    IVciApi* VciFor(DWORD type) const;
    std::wstring Mac() const;
    // One USB transport call under the lock: lazy open first when asked, a
    // second try when the first gives 0 and retry is set. 0 for a current model
    // without a USB library.
    DWORD RunVci(bool lazy, bool retry, const VciCall& call);
    DWORD RunQvx(bool lazy, bool retry, const QvxCall& call);
    // The password state of a USB device of type 32 or 33; nullopt when it
    // cannot be had.
    std::optional<int> UsbPasswordState();
    int UsbPasswordCommand(DWORD ref, void* record);
    int QvxGetJson(DWORD ref, std::string* text);
    int UsbFirmwareWord(DWORD vciRef, int qvxWord, int* out);

    DeviceMgrTransports m_t;
    // How the calling thread's last USB library call ended.
    static inline thread_local DeviceReply t_usbReply = DeviceReply::Unknown;

    std::array<std::map<DWORD, int>, kDeviceModelCount> m_open;
    std::atomic<int> m_curIndex{0};
    mutable plat::CriticalSection m_usbLock;
    std::atomic<int> m_curModel{0};
    mutable std::mutex m_deviceLock;  // the texts of the current device
    DevConnectInfo m_device;
    std::atomic<int> m_connKind{DevConnUsb};
    std::wstring m_address;  // set by SetAddressText; guarded by m_deviceLock
    std::array<std::map<DWORD, QvxcanHandle>, kDeviceModelCount> m_qvxHandles;
    // Size of the log qvxcan fetched last: its copy has no length of its own.
    std::map<QvxcanHandle, DWORD> m_qvxLogSize;
    std::atomic<int> m_foundInterfaces{0};
};
