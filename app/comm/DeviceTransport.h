#pragma once
// One way of reaching the current device. The device manager keeps one of each
// (USB through usbvci or TERVIX-KB0, USB through the qvxcan plug-in, the TERVIX
// and the TERVIXFD network protocols, the cloud), picks the one of the current
// device whenever that device changes, and hands it every device operation once
// it has checked the operation's arguments.
//
// What a kind does not serve is answered here, once: 0 (FALSE), or the fixed
// answer a kind gives without asking any device. A transport overrides only
// what it serves.
#include "app/config/IDeviceMgr.h"
#include "app/config/NetDevInfo.h"
#include "platform/Sync.h"

#include <string>
#include <vector>

// What a transport reads of the manager that chose it.
class IDeviceTransportHost {
public:
    virtual ~IDeviceTransportHost() = default;
    virtual int CurrentModel() const = 0;
    virtual DWORD CurrentIndex() const = 0;
    // The MAC text every network request carries.
    virtual std::wstring CurrentMac() const = 0;
    // Opens the current device index unless it is open; a device that does not
    // open makes the call that follows fail.
    virtual void OpenCurrentDevice() = 0;
    // The one re-entrant lock held around every USB library call and close.
    virtual plat::CriticalSection& UsbLock() const = 0;
};

class IDeviceTransport {
public:
    virtual ~IDeviceTransport() = default;

    // Opening and closing (whether a kind opens its devices is its row's
    // OpensDevices; the others are reached at their address, and "open" is only
    // the manager's mark) ----------------------------------------------------------------------
    // That device index of the current model; nothing to open by default.
    virtual BOOL Open(DWORD index) { return TRUE; }
    // False when there was nothing to close: the device stays marked open.
    virtual bool Close(DWORD index) { return false; }
    // How the calling thread's last request ended; the default cannot tell.
    virtual DeviceReply LastReply() const { return DeviceReply::Unknown; }
    virtual DeviceReplyDetail LastReplyDetail() const { return {}; }
    // Reads its devices' answers (a receive loop of its own) or not; nothing to read by default.
    virtual void SetListening(bool on) {}

    // Clock and data transfer ---------------------------------------------------------------------
    virtual int SetDeviceTime(const SYSTEMTIME& st) { return 0; }
    virtual int GetDeviceTime(SYSTEMTIME& st) { return 0; }
    // Only the USB loggers of types 32 and 33 switch it; there is nothing to switch elsewhere.
    virtual BOOL SetRealTimeTransfer(BOOL on) { return TRUE; }

    // Configuration image ------------------------------------------------------------------------
    virtual int SetDeviceConfig(const char* data, int length) { return 0; }
    virtual int GetDeviceConfigSize() { return 0; }
    virtual int GetDeviceConfig(char* buffer, int length) { return 0; }
    virtual int ReadDeviceConfig(ByteBuffer& out) { return 0; }

    // Log ------------------------------------------------------------------------------------------
    virtual int GetDeviceLogSize() { return 0; }
    virtual int GetDeviceLog(char* buffer, int length) { return 0; }
    virtual int ClearDeviceLog() { return 0; }
    // Ends a log fetch that runs now; nothing where a fetch cannot be ended.
    virtual void StopDeviceLogFetch() {}

    // Information, status and control ---------------------------------------------------------------
    virtual BOOL ReadBoardInfo(NetBoardInfo& out) { return FALSE; }
    virtual BOOL GetDevInfo(MiniDevInfo& out) { return FALSE; }
    virtual BOOL SetRecording(int start) { return FALSE; }
    virtual BOOL GetDeviceStatus(DevStatusBytes& out) { return FALSE; }
    virtual BOOL ClearDeviceStorage() { return FALSE; }
    virtual int GetCloudSN(char out[33]) { return 0; }
    virtual int GetMobileNetStatus(BYTE out[4]) { return 0; }
    virtual int GetNetDevInfo(NetDevInfo& out) { return 0; }
    virtual BOOL RestoreFactory() { return FALSE; }
    virtual BOOL RestartDevice() { return FALSE; }

    // Firmware ---------------------------------------------------------------------------------------
    virtual int UpdateFirmware(const BYTE* image, int size, const std::wstring& path) { return 0; }
    virtual int GetFirmwareUpdateState(int& out) { return 0; }
    virtual int GetFirmwareUpdateProgress(int& out) { return 0; }
    virtual int CancelFirmwareUpdate() { return 0; }

    // Record files, mass storage, GB/T 32960 document ---------------------------------------------------
    virtual int GetDeviceFileList(std::vector<DevFileRecord>& out) { return 0; }
    virtual int ReadDeviceFile(const DevFileRecord& file, BYTE* dest, int length) { return 0; }
    virtual int SetMassStorage(DWORD on) { return 0; }
    virtual int GetGbt32960ConfigSize() { return 0; }
    virtual int GetGbt32960Config(char* buffer, int size) { return 0; }
    virtual int SetGbt32960Config(const char* buffer, int size) { return 0; }

    // Network settings ----------------------------------------------------------------------------------
    virtual int GetNetInfo(NetInfoRecord& out) { return 0; }
    virtual int SetNetInfo(const NetInfoRecord& info) { return 0; }
    virtual HeldSettings NetInfoHeld(const NetInfoRecord& written) { return HeldSettings::NotRead; }

    // Passwords -------------------------------------------------------------------------------------------
    virtual BOOL GetPasswordState(int& state) { return FALSE; }
    virtual int VerifyPassword(const std::wstring& password) { return 0; }
    // Where the device cannot tell a refusal from silence, every failure reads as refused.
    virtual PasswordAnswer CheckPassword(const std::wstring& password) {
        return VerifyPassword(password) ? PasswordAnswer::Accepted : PasswordAnswer::Refused;
    }
    virtual int SetPasswordEnable(int enable, const std::wstring& password) { return 0; }
    virtual int ChangePassword(const std::wstring& oldPassword, const std::wstring& newPassword) { return 0; }
    virtual int GetPasswordResetData(std::wstring& out) { return 0; }
    virtual int SetPasswordResetCode(const std::wstring& code) { return 0; }
};

// The transport of a connection kind the manager does not know.
class CNoDeviceTransport final : public IDeviceTransport {};
