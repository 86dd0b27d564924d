#pragma once
// The one process-wide object through which the program reaches a device. It
// remembers the current device and how it is connected, which USB devices are
// open, and hands every device operation to the transport of the current
// device (app/comm/DeviceTransport.h), chosen in one place whenever that device
// changes:
//   USB device types 32 and 33: CUsbVciTransport (usbvci, TERVIX-KB0);
//   USB device type 77: CUsbQvxcanTransport (the qvxcan plug-in, when installed);
//   a USB model of no USB family: CUsbTransport (nothing opens);
//   kinds 2 and 3: CTervixNetTransport, CTervixFdNetTransport;
//   kind 4: CCloudTransport;
//   a kind whose protocol is missing: what that kind answers without asking
//   (CNetKindTransport, CTervixFdKindTransport, CCloudKindTransport);
//   anything else: no transport.
// The manager checks each operation's arguments first and keeps the rules
// around the transports: the open marks, the one re-entrant lock around every
// USB library call and close (the USB transports take it through their host),
// the device-change notifications, network search and the cloud's own opens.
//
// A thread whose requests are routed to a held device (RouteCalls) sees that
// device as the current one: its transport, model, USB index, MAC text and
// cloud handle are the held device's, whatever device is current for the
// other threads. A held USB device is not closed when another model is
// chosen or probed; it closes once its last hold goes. The answers of the way
// a held device is reached by are read until its last hold goes, whatever way
// is chosen meanwhile.
#include "app/comm/DeviceTransport.h"
#include "app/config/IDeviceMgr.h"
#include "app/config/NetDevInfo.h"
#include "skyconf/NvxTypes.h"
#include "app/comm/QvxcanModule.h"
#include "app/comm/UsbPresence.h"
#include "app/comm/VciModule.h"
#include "app/config/DeviceModelInfo.h"
#include "foundation/PinBoard.h"
#include "platform/Sync.h"
#include "platform/SystemTime.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CNetProtocolBase;
class CTERVIXNetProtocol;
class CTERVIXFDNetProtocol;
class CNimbraDevMgr;
class CUsbTransport;
class CUsbVciTransport;
class CUsbQvxcanTransport;

// The interface identifier of a model's family; 0 without one.
int GetModelInterfaceGuid(int model, DeviceInterfaceGuid* out);

// The libraries and protocols a manager reaches devices through. A missing one
// makes the operations of its devices fail.
struct DeviceMgrTransports {
    std::shared_ptr<IVciApi> usbvci;
    std::shared_ptr<IVciApi> mini;        // TERVIX-KB0
    std::shared_ptr<IQvxcanApi> qvxcan;   // null: the plug-in is not installed
    CTERVIXNetProtocol* tervix = nullptr;
    CTERVIXFDNetProtocol* tervixFd = nullptr;
    CNimbraDevMgr* cloud = nullptr;
    std::shared_ptr<IUsbPresence> usb;
};

class CDeviceMgr final : public IDeviceMgr, private IDeviceTransportHost {
public:
    static constexpr int kMaxUsbDevices = 8;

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
    int GetConnKind() const override;
    // The network protocols tell, and the USB libraries that have
    // VCI_GetLastReply; qvxcan and the cloud do not.
    DeviceReply LastReply() const override { return Transport().LastReply(); }
    DeviceReplyDetail LastReplyDetail() const override { return Transport().LastReplyDetail(); }
    // Selecting another device (model, kind or MAC text) forgets the address text.
    void SetCurrentDevice(const DevConnectInfo* device);
    int ConnectDevice(const DevConnectInfo* device) override;
    int GetCurModel() const { return CurrentModel(); }
    int GetCurIndex() const { return static_cast<int>(CurrentIndex()); }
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
    void StopDeviceLogFetch() override { Transport().StopDeviceLogFetch(); }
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
    // Both protocols' endpoints (counted once where they share one).
    NetListenReport GetNetListenReport() override;
    int GetNetInfo(NetInfoRecord* out) override;
    int SetNetInfo(const NetInfoRecord* info) override;
    HeldSettings NetInfoHeld(const NetInfoRecord& written) override;

    // Late answers of both network protocols ------------------------------------------------------------
    std::optional<DeviceLateAnswer> LateAnswerTo(std::uint64_t request) const override;
    bool HearLateAnswer(std::uint64_t request, std::function<void(const DeviceLateAnswer&)> heard) override;
    void ListenFor(int kind) override;

    // Cloud ---------------------------------------------------------------------------------------------
    int OpenCloudDevice(int deviceIndex, int model) override;
    // Forgets the cloud device at once; the library closes it on the cloud lane.
    void CloseCloudDevice() override;
    // Closes it now and tells whether the library did.
    int CloseCloudDeviceResult();
    int OpenCloudBatchDevice(int deviceIndex) override;
    int GetCloudRecordFileList(std::uint64_t start, std::uint64_t stop, std::vector<NVX_RecFileEntry>& out) override;
    int SetBatchDeviceConfig(int device, const char* data, int length) override;
    int ReadBatchDeviceConfig(int device, ByteBuffer& out) override;
    int GetCloudHandle() const override;
    void SetCloudHandle(int handle) override;

    // Holding a device ------------------------------------------------------------------------------
    HeldDevice HoldCurrentDevice() override;
    const DeviceHold* RouteCalls(const DeviceHold* hold) override;

    // Passwords -------------------------------------------------------------------------------------------
    BOOL GetPasswordState(int* state) override;
    int SetPasswordEnable(int enable, const std::wstring& password) override;
    int VerifyPassword(const wchar_t* password) override;
    PasswordAnswer CheckPassword(const wchar_t* password) override;
    int ChangePassword(const std::wstring& oldPassword, const std::wstring& newPassword) override;
    int GetPasswordResetData(std::wstring* out) override;
    int SetPasswordResetCode(const std::wstring& code) override;

private:
    bool ModelInRange(int model) const { return model >= 0 && model < kDeviceModelCount; }
    // The only place that looks at the connection kind.
    IDeviceTransport& TransportOf(int kind, int model) const;
    // Both network protocols (null where missing).
    std::array<CNetProtocolBase*, 2> NetProtocols() const;
    // The calling thread's device: the held one it is routed to, else the current one.
    IDeviceTransport& Transport() const;
    const DeviceHold* Routed() const;

    // IDeviceTransportHost
    int CurrentModel() const override;
    DWORD CurrentIndex() const override;
    std::wstring CurrentMac() const override;
    void OpenCurrentDevice() override { OpenDevice(static_cast<int>(CurrentIndex())); }
    plat::CriticalSection& UsbLock() const override { return m_usbLock; }

    DeviceMgrTransports m_t;

    std::array<std::map<DWORD, int>, kDeviceModelCount> m_open;
    std::atomic<int> m_curIndex{0};
    mutable plat::CriticalSection m_usbLock;
    std::atomic<int> m_curModel{0};
    mutable std::mutex m_deviceLock;  // the texts of the current device
    DevConnectInfo m_device;
    std::atomic<int> m_connKind{DevConnUsb};
    std::wstring m_address;  // set by SetAddressText; guarded by m_deviceLock
    std::atomic<int> m_foundInterfaces{0};

    // One transport per way of reaching a device; a network kind or the cloud
    // without its protocol gets what that kind answers without asking. The
    // current device goes through m_transport.
    mutable CNoDeviceTransport m_noTransport;
    std::unique_ptr<CUsbTransport> m_usb;
    std::unique_ptr<CUsbVciTransport> m_usbVci;
    std::unique_ptr<CUsbQvxcanTransport> m_usbQvxcan;
    std::unique_ptr<IDeviceTransport> m_tervix;
    std::unique_ptr<IDeviceTransport> m_tervixFd;
    std::unique_ptr<IDeviceTransport> m_cloud;
    std::atomic<IDeviceTransport*> m_transport{&m_noTransport};
    // The ways held devices are reached by, read while a hold lasts (ListenFor).
    CPinBoard<IDeviceTransport*> m_listenPins;
    // USB devices (model, index) that operations hold open; last, so that it
    // goes first and a hold let go later closes nothing of a manager gone.
    CPinBoard<std::pair<int, int>> m_usbPins;
};
