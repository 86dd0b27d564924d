#pragma once
// What the shell and the configuration model use of the device manager: the
// current device's connection and the device operations routed to its
// transport (USB, the two network protocols or the cloud). The manager itself
// implements this interface and installs itself with InstallDeviceMgr; tests
// install a fake. Until one is installed, GetDeviceMgr answers with a manager
// that has model 0 over USB current and no device present, so every device
// operation fails cleanly.
#include "app/config/ByteBuffer.h"
#include "app/config/DevConnectInfo.h"
#include "platform/WinTypes.h"
// BoardInfoRecord: the 80-byte board record of the USB library; every transport
// fills it (the words further[0] and further[1] come from network devices only).
#include "usbvci/Vci.h"

#include <atomic>
#include <cstdint>
#include <string>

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
};

class IDeviceMgr {
public:
    virtual ~IDeviceMgr() = default;

    // Current device -----------------------------------------------------------
    virtual DevConnectInfo GetCurDevice() const = 0;
    virtual void SetCurDevice(const DevConnectInfo& device) = 0;
    // DevConnKind of the current device; read without a lock by any thread.
    virtual int GetConnKind() const = 0;

    // Enumeration, open and close ---------------------------------------------------
    // USB: present interfaces of the current model's class (0..8); 1 otherwise.
    virtual int GetDeviceCount() = 0;
    // USB interfaces found by the last enumeration.
    virtual int GetFoundInterfaceCount() const = 0;
    // USB: the model of the connected device (Model -1 when none answers);
    // other kinds: a copy of the current record.
    virtual DevConnectInfo DetectUsbDeviceModel() = 0;
    virtual BOOL OpenDevice(int index) = 0;
    virtual int CloseDevice(int index) = 0;
    virtual BOOL SetRealTimeTransfer(BOOL on) = 0;

    // Information and commands ---------------------------------------------------------
    virtual BOOL ReadBoardInfo(BoardInfoRecord* out) = 0;
    virtual BOOL GetDevInfo(MiniDevInfo* out) = 0;
    virtual BOOL GetDeviceStatus(DevStatusBytes* out) = 0;
    // 1 resumes, 0 pauses recording.
    virtual BOOL SetRecording(int start) = 0;
    virtual BOOL ClearDeviceStorage() = 0;
    virtual BOOL RestoreFactory() = 0;
    virtual BOOL RestartDevice() = 0;
    // USB: the device's four state bytes (byte 0 password supported, byte 1
    // enabled); TERVIXFD network: 0x101.
    virtual BOOL GetPasswordState(int* state) = 0;
    // Null for the empty password; non-zero when the device accepts it.
    virtual int VerifyPassword(const wchar_t* password) = 0;
    virtual void CloseCloudDevice() = 0;

    // Configuration images ---------------------------------------------------------------
    // Non-zero when the device took the whole image.
    virtual int SetDeviceConfig(const char* data, int length) = 0;
    // Size of the device's image; 0 when it cannot be had.
    virtual int GetDeviceConfigSize() = 0;
    // The image whose size GetDeviceConfigSize reported; non-zero on success.
    virtual int GetDeviceConfig(char* buffer, int length) = 0;
    // The whole image in one call, replacing out; non-zero on success.
    virtual int ReadDeviceConfig(ByteBuffer& out) = 0;

    // Network interface settings of network devices ------------------------------------
    virtual int SetNetInfo(const NetInfoRecord* info) = 0;
    // Copies the current device into out->Device, then reads the settings;
    // non-zero when the device answered.
    virtual int GetNetInfo(NetInfoRecord* out) = 0;

    // Cloud part -------------------------------------------------------------------------------
    // Sends an image to the cloud device the current batch holds under that
    // number: 0 when the device accepted it, else a non-zero error code (also
    // when the batch holds no such device).
    virtual int SetBatchDeviceConfig(int device, const char* data, int length) = 0;
    // Handle of the open cloud device; 0 when none.
    virtual int GetCloudHandle() const = 0;
    virtual void SetCloudHandle(int handle) = 0;

    // Receive loops of the two network protocols ---------------------------------------------
    virtual void SetTervixReceive(bool on) = 0;
    virtual void SetTervixFdReceive(bool on) = 0;
};

// The manager used until the real one (or a test's fake) is installed: model 0
// over USB, no device present.
class CNoDeviceMgr final : public IDeviceMgr {
public:
    CNoDeviceMgr() {
        m_device.Model = 0;
        m_device.ConnKind = DevConnUsb;
    }
    DevConnectInfo GetCurDevice() const override { return m_device; }
    void SetCurDevice(const DevConnectInfo& device) override { m_device = device; }
    int GetConnKind() const override { return m_device.ConnKind; }
    int GetDeviceCount() override { return m_device.ConnKind == DevConnUsb ? 0 : 1; }
    int GetFoundInterfaceCount() const override { return 0; }
    DevConnectInfo DetectUsbDeviceModel() override {
        if (m_device.ConnKind != DevConnUsb) return m_device;
        DevConnectInfo none = m_device;
        none.Model = -1;
        return none;
    }
    BOOL OpenDevice(int) override { return m_device.ConnKind == DevConnUsb ? FALSE : TRUE; }
    int CloseDevice(int) override { return 1; }
    BOOL SetRealTimeTransfer(BOOL) override { return m_device.ConnKind == DevConnUsb ? FALSE : TRUE; }
    BOOL ReadBoardInfo(BoardInfoRecord*) override { return FALSE; }
    BOOL GetDevInfo(MiniDevInfo*) override { return FALSE; }
    BOOL GetDeviceStatus(DevStatusBytes*) override { return FALSE; }
    BOOL SetRecording(int) override { return FALSE; }
    BOOL ClearDeviceStorage() override { return FALSE; }
    BOOL RestoreFactory() override { return FALSE; }
    BOOL RestartDevice() override { return FALSE; }
    BOOL GetPasswordState(int*) override { return FALSE; }
    int VerifyPassword(const wchar_t*) override { return 0; }
    void CloseCloudDevice() override {}
    int SetDeviceConfig(const char*, int) override { return 0; }
    int GetDeviceConfigSize() override { return 0; }
    int GetDeviceConfig(char*, int) override { return 0; }
    int ReadDeviceConfig(ByteBuffer&) override { return 0; }
    int SetNetInfo(const NetInfoRecord*) override { return 0; }
    int GetNetInfo(NetInfoRecord* out) override {
        if (out) out->Device = m_device;
        return 0;
    }
    int SetBatchDeviceConfig(int, const char*, int) override { return -1; }
    int GetCloudHandle() const override { return 0; }
    void SetCloudHandle(int) override {}
    void SetTervixReceive(bool) override {}
    void SetTervixFdReceive(bool) override {}

private:
    DevConnectInfo m_device;
};

namespace devmgr_detail {
inline std::atomic<IDeviceMgr*>& Slot() {
    static std::atomic<IDeviceMgr*> slot{nullptr};
    return slot;
}
}  // namespace devmgr_detail

// The process-wide device manager: the installed one, else the no-device
// manager. Never null; callers may keep the pointer only while nothing else
// is installed.
inline IDeviceMgr* GetDeviceMgr() {
    if (IDeviceMgr* mgr = devmgr_detail::Slot().load()) return mgr;
    static CNoDeviceMgr none;
    return &none;
}

// Installs a manager (null: back to the no-device manager) and returns the
// one installed before. The installed object must outlive its installation.
inline IDeviceMgr* InstallDeviceMgr(IDeviceMgr* mgr) { return devmgr_detail::Slot().exchange(mgr); }
