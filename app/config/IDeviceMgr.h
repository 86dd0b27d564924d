#pragma once
// What the shell, the configuration model, the pages and the dialogs use of the
// device manager: the current device's connection and the device operations
// routed to its transport (USB, the two network protocols or the cloud). Pages
// and dialogs reach devices through this interface only. The manager itself
// implements this interface and installs itself with InstallDeviceMgr; tests
// install a fake. Until one is installed, GetDeviceMgr answers with a manager
// that has model 0 over USB current and no device present, so every device
// operation fails cleanly. It lives below the device manager (app/comm/), so
// that the configuration can send through it without depending on the manager.
#include "app/config/ByteBuffer.h"
#include "app/config/DevConnectInfo.h"
#include "app/config/NetDevInfo.h"
#include "foundation/InstalledSeam.h"
#include "platform/SystemTime.h"
#include "platform/WinTypes.h"
#include "skyconf/NvxTypes.h"
// BoardInfoRecord: the 80-byte board record of the USB library; every transport
// fills it (the words further[0] and further[1] come from network devices only).
#include "usbvci/Vci.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Device-type codes the USB libraries take, one per USB family of the model table.
enum UsbDevTypeCode : DWORD {
    kUsbDevTypeLogger = 32,  // USB loggers, through usbvci
    kUsbDevTypeMini = 33,    // mini loggers, through TERVIX-KB0
    kUsbDevTypeCanFd = 77,   // CAN FD USB loggers, through the qvxcan plug-in
};

// Device-type code of a model's USB family (one of the above); 0 for a model
// without one (network models, indexes outside the table).
DWORD GetModelDeviceType(int model);

// Information of a CAN FD USB device (device-type code 77).
struct MiniDevInfo {
    std::uint32_t Word = 0;
    std::wstring FwVersion;
    std::wstring HwVersion;
    std::wstring SerialNo;
    std::wstring Text3;
    std::wstring Text4;
};

// Six status bytes of the current device; byte 0 is the recording state
// (non-zero recording, 0 paused). Callers preset all six to 0xFF.
struct DevStatusBytes {
    BYTE Bytes[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Whether byte [2], the storage-clean state, is the device's word. The
    // status documents of the CAN FD loggers have no such field: the byte is
    // then no answer, and never reads as a storage cleared.
    bool CleanStateKnown = true;
};

// One record file of a USB logger: 80 bytes on the wire (path of 76 bytes in
// the legacy code page, zero-padded; u32 size little-endian).
struct DevFileRecord {
    static constexpr std::size_t kSize = 80;
    static constexpr std::size_t kPathSize = 76;
    std::string Path;
    std::uint32_t Size = 0;

    void EncodeTo(BYTE* out) const;
    static DevFileRecord Decode(const BYTE* in);
    bool operator==(const DevFileRecord&) const = default;
};

// The device a long operation began with: who it is and how it is reached,
// the USB device index it is open under and, for a device of the cloud
// account, its handle.
struct DeviceHold {
    DevConnectInfo device;
    int usbIndex = 0;
    std::uint32_t cloudHandle = 0;
};
// A hold an operation keeps from its start to its end (HoldCurrentDevice).
using HeldDevice = std::shared_ptr<const DeviceHold>;

// How a device took a password.
enum class PasswordAnswer {
    Accepted,
    Refused,
    NoAnswer,  // the device did not answer at all: no password was judged
};

// How the last device request of the calling thread ended, where the
// transport can tell (the network protocols). Read it right after a failed
// call, on the thread that made it, as one reads errno.
enum class DeviceReply {
    Unknown,     // the transport does not tell (USB, cloud), or nothing was asked yet
    Answered,    // the device answered and the answer was read
    NoAnswer,    // nothing came back in time
    Unreadable,  // a well-formed answer came back whose content could not be read
    Refused,     // the device answered that it did not do it
    CloudFailed, // the cloud library's command failed: its result code is the detail's cloudResult
    Garbled,     // bytes came from the device, but no answer could be made of them
    Late,        // nothing in time, but the device answers: its answers come after the wait
    PortInUse,   // another program holds the devices' port: no answer can reach this one
    OtherDevice, // another device answered the request in place of this one
    NoRoute,     // the request could not be sent: this computer has no route to the device
};

// What a transport can tell about a reply beyond its kind (read with it, on
// the same thread).
struct DeviceReplyDetail {
    // CloudFailed: the cloud library's result code.
    int cloudResult = 0;
    // Garbled: what came instead of an answer.
    std::uint64_t unreadableBytes = 0;   // bytes that formed no readable packet
    std::uint64_t overlongDatagrams = 0; // datagrams longer than any packet
    std::uint64_t strayPackets = 0;      // readable packets that answered no request
    // Late: how long after its request the device's last late answer came, and
    // how long a request waits.
    std::uint32_t lateMs = 0;
    std::uint32_t waitMs = 0;
    // PortInUse: the port, and the program that holds it as far as the system tells.
    int port = 0;
    int holderPid = 0;           // 0: not visible to this user
    std::wstring holderName;     // program name (with the pid)
    std::wstring holderUser;     // login name of the socket's owner
    // OtherDevice: the device that answered, by its MAC text and its IP text.
    std::wstring otherMac;
    std::wstring otherIp;
    // NoRoute: errno of the send the system refused.
    int sendError = 0;
    // A firmware transfer that ended without the device's word on its last
    // piece: every piece before it was taken, the last one went and was not
    // answered. The device may hold the image whole, or not.
    bool lastPieceUnanswered = false;
    // The request went out and no answer to it came in time: nobody knows
    // whether the device did it. Its late answer, should it come, is heard
    // under this number (IDeviceMgr::HearLateAnswer); 0: not so.
    std::uint64_t unanswered = 0;
};

// The answer a device gave late to a request the program had given up on.
struct DeviceLateAnswer {
    std::uint8_t status = 0;    // the device's word: 0 done, else it did not do it
    std::uint32_t delayMs = 0;  // how long after the request it came (none came: the request's life)
    bool answered = true;       // false: the request's life ended and no answer came
};

// What a device holds of settings written to it, read back from it.
enum class HeldSettings {
    Same,     // what it holds is what was written
    Differs,  // it holds other settings
    NotRead,  // it gave no readable answer
};

// What reached the network protocols' port that was not a readable answer,
// counted since the endpoint opened, and whether the port is held by another
// program (then nothing reaches this one).
struct NetListenReport {
    std::uint64_t unreadableBytes = 0;
    std::uint64_t overlongDatagrams = 0;
    std::uint64_t unreadableAnswers = 0;  // search answers whose content could not be read
    bool portInUse = false;
    DeviceReplyDetail port;               // port, holderPid, holderName, holderUser
    // errno of the last search request the system refused to send for want of
    // a route (0: it went out).
    int searchSendError = 0;
};

// The largest device log taken from a device; a device that announces more is
// not read (its log cannot be that long).
constexpr int kMaxDeviceLogBytes = 16 * 1024 * 1024;

// Connection kinds below: USB (1), TERVIX network (2), TERVIXFD network (3),
// cloud (4). "USB" covers device types 32 and 33 (usbvci, TERVIX-KB0) and 77
// (qvxcan) unless a line names one. Results are 1 (or a size or count) for
// success and 0 for failure unless a line says otherwise; a failed call leaves
// its out-parameters as they were.
class IDeviceMgr {
public:
    virtual ~IDeviceMgr() = default;

    // Current device -----------------------------------------------------------
    // On a thread whose requests go to a held device (RouteCalls), the current
    // device, its kind and its connection are that device's.
    virtual DevConnectInfo GetCurDevice() const = 0;
    virtual void SetCurDevice(const DevConnectInfo& device) = 0;
    // DevConnKind of the current device; read without a lock by any thread.
    virtual int GetConnKind() const = 0;
    // What the program knows of the current device's way of reaching it
    // without asking the device (its connection kind's row); any thread.
    const ConnectionKindRow& Connection() const { return GetConnectionKind(GetConnKind()); }
    // How the calling thread's last request to the current device ended.
    virtual DeviceReply LastReply() const { return DeviceReply::Unknown; }
    // What more the transport tells of that reply.
    virtual DeviceReplyDetail LastReplyDetail() const { return {}; }
    // USB: selects the given device (when not null) and opens it, 1 when open.
    // Other kinds: nothing changes; 1 when the given device's model is the
    // current one.
    virtual int ConnectDevice(const DevConnectInfo* device) = 0;
    // The address a download reaches the current device by afterwards: the text
    // set last when it is a strict MAC text (normalised to upper case), else the
    // current device's MAC text. Selecting another device forgets the set text.
    virtual std::wstring GetAddressText() const = 0;
    virtual void SetAddressText(const std::wstring& text) = 0;

    // Enumeration, open and close ---------------------------------------------------
    // USB: present interfaces of the current model's class (0..8); 1 otherwise.
    virtual int GetDeviceCount() = 0;
    // USB interfaces found by the last enumeration.
    virtual int GetFoundInterfaceCount() const = 0;
    // USB: the model of the connected device (Model -1 when none answers);
    // other kinds: a copy of the current record.
    virtual DevConnectInfo DetectUsbDeviceModel() = 0;
    // USB: opens that device index of the current model (TRUE when open);
    // other kinds only mark it open (TRUE).
    virtual BOOL OpenDevice(int index) = 0;
    // USB: closes that device index; always 1.
    virtual int CloseDevice(int index) = 0;
    // USB types 32/33: switches the CAN data transfer on or off; TRUE on every other kind.
    virtual BOOL SetRealTimeTransfer(BOOL on) = 0;

    // Information and commands ---------------------------------------------------------
    // The board record (versions, serial, type text); every kind.
    virtual BOOL ReadBoardInfo(BoardInfoRecord* out) = 0;
    // The device-information record of a USB type-77 device; FALSE otherwise.
    virtual BOOL GetDevInfo(MiniDevInfo* out) = 0;
    // The status bytes the transport reports (the TERVIX network and the cloud
    // model 12 fill the first four); every kind.
    virtual BOOL GetDeviceStatus(DevStatusBytes* out) = 0;
    // 1 resumes, 0 pauses recording; every kind.
    virtual BOOL SetRecording(int start) = 0;
    // TRUE when the device took the request to clear its storage; every kind.
    virtual BOOL ClearDeviceStorage() = 0;
    // USB type 77 and both network kinds; FALSE otherwise.
    virtual BOOL RestoreFactory() = 0;
    // USB type 77 and TERVIXFD network; FALSE otherwise.
    virtual BOOL RestartDevice() = 0;
    // Closes the current cloud device's handle (any kind).
    virtual void CloseCloudDevice() = 0;
    // Sets the device clock to that local time; every kind.
    virtual int SetDeviceTime(const SYSTEMTIME& st) = 0;
    // Reads the device clock as local time; every kind (type 77 answers whole
    // seconds, milliseconds 0).
    virtual int GetDeviceTime(SYSTEMTIME* st) = 0;
    // Byte 0 the mobile network state, byte 1 its signal (0..31; the USB
    // loggers of types 32/33 fill all four bytes); every kind.
    virtual int GetMobileNetStatus(BYTE out[4]) = 0;
    // The cloud serial number, at most 32 characters and a zero byte; every kind.
    virtual int GetCloudSN(char out[33]) = 0;
    // The device information record of a TERVIXFD network device (kind 3) or a
    // cloud device (kind 4); 0 on the other kinds.
    virtual int GetNetDevInfo(NetDevInfo* out) = 0;

    // Device log ---------------------------------------------------------------------------------
    // Fetches the whole log from the device and returns its size in bytes (0 on
    // failure or an empty log); every kind. May take long: call it off the UI thread.
    virtual int GetDeviceLogSize() = 0;
    // Ends a log fetch that runs now (any thread): a long log takes as long as
    // the device keeps answering, and the user who closes the log window ends it.
    virtual void StopDeviceLogFetch() {}
    // Copies the log the last GetDeviceLogSize fetched into buffer; 0 when it
    // does not fit; every kind.
    virtual int GetDeviceLog(char* buffer, int length) = 0;
    // Clears the device's log; USB and both network kinds, 0 on the cloud.
    virtual int ClearDeviceLog() = 0;

    // Passwords (never logged; USB types 32/33 send them encrypted, TERVIXFD as digests) ------------
    // USB: the device's four state bytes (byte 0 password supported, byte 1
    // enabled); TERVIXFD network: 0x101.
    virtual BOOL GetPasswordState(int* state) = 0;
    // Null for the empty password; non-zero when the device accepts it. USB
    // types 32/33 and TERVIXFD network.
    virtual int VerifyPassword(const wchar_t* password) = 0;
    // As VerifyPassword, telling a refused password from a device that did not
    // answer (TERVIXFD network); elsewhere every failure reads as refused.
    virtual PasswordAnswer CheckPassword(const wchar_t* password) {
        return VerifyPassword(password) ? PasswordAnswer::Accepted : PasswordAnswer::Refused;
    }
    // Switches the password on (enable 1) or off; USB types 32/33 only, and only
    // when supported and the enabled bit differs from the request.
    virtual int SetPasswordEnable(int enable, const std::wstring& password) = 0;
    // USB types 32/33 (supported and enabled) and TERVIXFD network.
    virtual int ChangePassword(const std::wstring& oldPassword, const std::wstring& newPassword) = 0;
    // The forgotten-password data the user passes to support; USB types 32/33
    // with the password enabled only.
    virtual int GetPasswordResetData(std::wstring* out) = 0;
    // Sends support's unlock text (at most 128 8-bit characters); USB types
    // 32/33 with the password enabled only.
    virtual int SetPasswordResetCode(const std::wstring& code) = 0;

    // Configuration images ---------------------------------------------------------------
    // Non-zero when the device took the whole image.
    virtual int SetDeviceConfig(const char* data, int length) = 0;
    // Size of the device's image; 0 when it cannot be had.
    virtual int GetDeviceConfigSize() = 0;
    // The image whose size GetDeviceConfigSize reported; non-zero on success.
    virtual int GetDeviceConfig(char* buffer, int length) = 0;
    // The whole image in one call, replacing out; non-zero on success.
    virtual int ReadDeviceConfig(ByteBuffer& out) = 0;

    // GB/T 32960 reporting document (USB only, 0 on the other kinds) --------------------------
    // Size in bytes of the device's document; 0 when it cannot be had.
    virtual int GetGbt32960ConfigSize() = 0;
    // Reads the document into buffer (size bytes).
    virtual int GetGbt32960Config(char* buffer, int size) = 0;
    // Writes size bytes of buffer as the device's document.
    virtual int SetGbt32960Config(const char* buffer, int size) = 0;

    // Record files and mass storage (USB only) -------------------------------------------------
    // Replaces out with the device's record files (emptied for none); USB types
    // 32, 33 and 77.
    virtual int GetDeviceFileList(std::vector<DevFileRecord>& out) = 0;
    // Reads one whole file into dest; refused (0, nothing sent) when length is
    // below 80 bytes or below the file's size. USB types 32/33 only. Blocks for
    // the whole transfer: call it off the UI thread.
    virtual int ReadDeviceFile(const DevFileRecord& file, BYTE* dest, int length) = 0;
    // Switches the USB mass-storage mode on (1) or off (0); USB only.
    virtual int SetMassStorage(DWORD on) = 0;

    // Firmware ----------------------------------------------------------------------------------
    // Starts an update with the image (USB types 32/33, network, cloud) or the
    // file at path (type 77); 1 when it started; every kind. The cloud answers
    // kFirmwareEarlierRunning, sending nothing, while an earlier update of the
    // device still goes that nobody cancelled.
    static constexpr int kFirmwareEarlierRunning = 2;
    virtual int UpdateFirmware(const BYTE* image, int size, const std::wstring& path) = 0;
    // Percent done; every kind (the cloud always answers). 100 only once the
    // device took the last piece. A transfer of the network or the cloud that
    // ended short fails the read, and LastReply tells how it ended (Refused:
    // the device said no; LastReplyDetail's lastPieceUnanswered: only the
    // last piece went unanswered).
    virtual int GetFirmwareUpdateProgress(int* out) = 0;
    // The device's update state code: over USB its meaning follows
    // GetModelDeviceType, elsewhere the codes of the network loggers (0
    // verified, 1 checking, 2 failed). USB, TERVIX network and cloud (the
    // device's answer to the upgrade's result query); TERVIXFD network reports
    // no check and answers a fixed 0 with result 1.
    virtual int GetFirmwareUpdateState(int* out) = 0;
    // Cloud only: asks the running upgrade to stop before its next piece, and
    // says what that achieved, from where the library says the upgrade stands:
    // kFirmwareCancelStopped, it stops before the device holds the image whole;
    // kFirmwareCancelTooLate, the last piece is out (the device holds the image
    // whole, or may) and only the wait for the device's verdict can end;
    // kFirmwareCancelNone, no upgrade runs (and on every other kind).
    static constexpr int kFirmwareCancelNone = 0;
    static constexpr int kFirmwareCancelStopped = 1;
    static constexpr int kFirmwareCancelTooLate = 2;
    virtual int CancelFirmwareUpdate() = 0;

    // Network search and settings ------------------------------------------------------------------
    // bit 0 searches TERVIX, bit 1 TERVIXFD network devices (one broadcast
    // each); 1. Not routed by the connection kind.
    virtual int StartNetSearch(int flags) = 0;
    // Answers both protocols hold now.
    virtual int GetNetSearchResultCount() = 0;
    // Moves up to capacity answers into out, TERVIX first; the number moved.
    virtual int GetNetSearchResults(DevConnectInfo* out, int capacity) = 0;
    // Binds both network protocols to the local adapter with that IPv4 text
    // (empty text: every adapter); 1 when both took it.
    virtual int SetNetBindAddress(const std::wstring& ip) = 0;
    // What reached the protocols' port so far besides readable answers, and
    // whether another program holds it (any thread; asks no device).
    virtual NetListenReport GetNetListenReport() { return {}; }
    // Writes the record's network settings to the device; network kinds only.
    virtual int SetNetInfo(const NetInfoRecord* info) = 0;
    // Copies the current device into out->Device, then reads the settings;
    // non-zero when the device answered. Network kinds only.
    virtual int GetNetInfo(NetInfoRecord* out) = 0;
    // Reads the device's network settings and compares them with the record
    // written, as the write carries them. Network kinds only.
    virtual HeldSettings NetInfoHeld(const NetInfoRecord& written) {
        (void)written;
        return HeldSettings::NotRead;
    }

    // Late answers ----------------------------------------------------------------------------------
    // The late answer to a request given up (DeviceReplyDetail::unanswered),
    // once it has come while its session lives; any thread.
    virtual std::optional<DeviceLateAnswer> LateAnswerTo(std::uint64_t request) const {
        (void)request;
        return std::nullopt;
    }
    // Calls heard once, on any thread, when the late answer to that request
    // comes (at once when it has come), or when its life ends without one
    // (`answered` false); false when none can come any more.
    virtual bool HearLateAnswer(std::uint64_t request, std::function<void(const DeviceLateAnswer&)> heard) {
        (void)request, (void)heard;
        return false;
    }

    // Cloud part -------------------------------------------------------------------------------
    // Closes the cloud device held before, then opens the device at that
    // position of the account's list as the current cloud device of that
    // model; 1 when the library gave a handle. Any kind.
    virtual int OpenCloudDevice(int deviceIndex, int model) = 0;
    // Opens the device at that position for the batch configuration and keeps
    // its handle under that index; 1 when the library gave a handle.
    virtual int OpenCloudBatchDevice(int deviceIndex) = 0;
    // Replaces out with the current cloud device's record files between the two
    // times (seconds since 1970): 0 done, 1 no cloud device open, else the
    // cloud library's code; entries listed before a failure stay in out.
    virtual int GetCloudRecordFileList(std::uint64_t start, std::uint64_t stop,
                                       std::vector<NVX_RecFileEntry>& out) = 0;
    // Sends an image to the cloud device the current batch holds under that
    // number: 0 when the device accepted it, else a non-zero error code (also
    // when the batch holds no such device).
    virtual int SetBatchDeviceConfig(int device, const char* data, int length) = 0;
    // Reads the configuration that cloud device of the batch holds; 1 when read.
    virtual int ReadBatchDeviceConfig(int device, ByteBuffer& out) = 0;
    // Handle of the open cloud device; 0 when none.
    virtual int GetCloudHandle() const = 0;
    virtual void SetCloudHandle(int handle) = 0;

    // Holding a device -----------------------------------------------------------------------------
    // The current device, held: the requests an operation makes with it routed
    // (CHeldDeviceCalls) go to this device whatever device is current by then,
    // and its open USB device or cloud handle stays open for it until the last
    // copy goes.
    virtual HeldDevice HoldCurrentDevice() {
        return std::make_shared<const DeviceHold>(
            DeviceHold{GetCurDevice(), 0, static_cast<std::uint32_t>(GetCloudHandle())});
    }
    // Routes the calling thread's requests to `hold` (null: to the current
    // device again) and returns the hold routed before.
    virtual const DeviceHold* RouteCalls(const DeviceHold*) { return nullptr; }
    // Whether the held device is the current one still (an id reopened under
    // another handle is another opening of the device).
    bool IsCurrent(const DeviceHold& hold) const {
        return IsSameDevice(hold.device, GetCurDevice()) &&
               (!GetConnectionKind(hold.device.ConnKind).CloudAccount ||
                hold.cloudHandle == static_cast<std::uint32_t>(GetCloudHandle()));
    }

    // Receive loops -------------------------------------------------------------------------------
    // Reads the answers of the way devices of that connection kind are reached
    // (its protocol's receive loop runs), and of no other way; a kind reached
    // otherwise leaves every loop off. The way of a device still held
    // (HoldCurrentDevice) is read on until its last hold goes.
    virtual void ListenFor(int kind) = 0;
};

// The calling thread's requests go to a held device for the scope's life.
class CHeldDeviceCalls {
public:
    CHeldDeviceCalls(IDeviceMgr& devices, const DeviceHold* hold) : m_devices(devices), m_before(devices.RouteCalls(hold)) {}
    ~CHeldDeviceCalls() { m_devices.RouteCalls(m_before); }
    CHeldDeviceCalls(const CHeldDeviceCalls&) = delete;
    CHeldDeviceCalls& operator=(const CHeldDeviceCalls&) = delete;

private:
    IDeviceMgr& m_devices;
    const DeviceHold* m_before;
};

// The manager used until the real one (or a test's fake) is installed: model 0
// over USB, no device present. Every device operation fails without effect:
// 0 or FALSE, out-parameters untouched, an empty address text, no search
// answers; GetCloudRecordFileList empties its list and answers 1 (no cloud
// device open), SetBatchDeviceConfig -1 (no such batch device).
class CNoDeviceMgr final : public IDeviceMgr {
public:
    CNoDeviceMgr() : m_device(UsbDevice(0)) {}
    DevConnectInfo GetCurDevice() const override { return m_device; }
    void SetCurDevice(const DevConnectInfo& device) override { m_device = device; }
    int GetConnKind() const override { return m_device.ConnKind; }
    int ConnectDevice(const DevConnectInfo*) override { return 0; }
    std::wstring GetAddressText() const override { return {}; }
    void SetAddressText(const std::wstring&) override {}
    // A device reached at its address is the one there is; one opened by index is not there.
    int GetDeviceCount() override { return Connection().OpensDevices ? 0 : 1; }
    int GetFoundInterfaceCount() const override { return 0; }
    DevConnectInfo DetectUsbDeviceModel() override {
        if (!Connection().OpensDevices) return m_device;
        DevConnectInfo none = m_device;
        none.Model = -1;
        return none;
    }
    BOOL OpenDevice(int) override { return Connection().OpensDevices ? FALSE : TRUE; }
    int CloseDevice(int) override { return 1; }
    // Only a device opened by index has a transfer to switch.
    BOOL SetRealTimeTransfer(BOOL) override { return Connection().OpensDevices ? FALSE : TRUE; }
    BOOL ReadBoardInfo(BoardInfoRecord*) override { return FALSE; }
    BOOL GetDevInfo(MiniDevInfo*) override { return FALSE; }
    BOOL GetDeviceStatus(DevStatusBytes*) override { return FALSE; }
    BOOL SetRecording(int) override { return FALSE; }
    BOOL ClearDeviceStorage() override { return FALSE; }
    BOOL RestoreFactory() override { return FALSE; }
    BOOL RestartDevice() override { return FALSE; }
    void CloseCloudDevice() override {}
    int SetDeviceTime(const SYSTEMTIME&) override { return 0; }
    int GetDeviceTime(SYSTEMTIME*) override { return 0; }
    int GetMobileNetStatus(BYTE*) override { return 0; }
    int GetCloudSN(char*) override { return 0; }
    int GetNetDevInfo(NetDevInfo*) override { return 0; }
    int GetDeviceLogSize() override { return 0; }
    int GetDeviceLog(char*, int) override { return 0; }
    int ClearDeviceLog() override { return 0; }
    BOOL GetPasswordState(int*) override { return FALSE; }
    int VerifyPassword(const wchar_t*) override { return 0; }
    int SetPasswordEnable(int, const std::wstring&) override { return 0; }
    int ChangePassword(const std::wstring&, const std::wstring&) override { return 0; }
    int GetPasswordResetData(std::wstring*) override { return 0; }
    int SetPasswordResetCode(const std::wstring&) override { return 0; }
    int SetDeviceConfig(const char*, int) override { return 0; }
    int GetDeviceConfigSize() override { return 0; }
    int GetDeviceConfig(char*, int) override { return 0; }
    int ReadDeviceConfig(ByteBuffer&) override { return 0; }
    int GetGbt32960ConfigSize() override { return 0; }
    int GetGbt32960Config(char*, int) override { return 0; }
    int SetGbt32960Config(const char*, int) override { return 0; }
    int GetDeviceFileList(std::vector<DevFileRecord>&) override { return 0; }
    int ReadDeviceFile(const DevFileRecord&, BYTE*, int) override { return 0; }
    int SetMassStorage(DWORD) override { return 0; }
    int UpdateFirmware(const BYTE*, int, const std::wstring&) override { return 0; }
    int GetFirmwareUpdateProgress(int*) override { return 0; }
    int GetFirmwareUpdateState(int*) override { return 0; }
    int CancelFirmwareUpdate() override { return 0; }
    int StartNetSearch(int) override { return 0; }
    int GetNetSearchResultCount() override { return 0; }
    int GetNetSearchResults(DevConnectInfo*, int) override { return 0; }
    int SetNetBindAddress(const std::wstring&) override { return 0; }
    int SetNetInfo(const NetInfoRecord*) override { return 0; }
    int GetNetInfo(NetInfoRecord* out) override {
        if (out) out->Device = m_device;
        return 0;
    }
    int OpenCloudDevice(int, int) override { return 0; }
    int OpenCloudBatchDevice(int) override { return 0; }
    int GetCloudRecordFileList(std::uint64_t, std::uint64_t, std::vector<NVX_RecFileEntry>& out) override {
        out.clear();
        return 1;
    }
    int SetBatchDeviceConfig(int, const char*, int) override { return -1; }
    int ReadBatchDeviceConfig(int, ByteBuffer&) override { return 0; }
    int GetCloudHandle() const override { return 0; }
    void SetCloudHandle(int) override {}
    void ListenFor(int) override {}

private:
    DevConnectInfo m_device;
};

// The process-wide device manager: the installed one, else the no-device
// manager. Never null; callers may keep the pointer only while nothing else
// is installed.
inline IDeviceMgr* GetDeviceMgr() { return CInstalledSeam<IDeviceMgr, CNoDeviceMgr>::Get(); }

// Installs a manager (null: back to the no-device manager) and returns the
// one installed before. The installed object must outlive its installation.
inline IDeviceMgr* InstallDeviceMgr(IDeviceMgr* mgr) { return CInstalledSeam<IDeviceMgr, CNoDeviceMgr>::Install(mgr); }
