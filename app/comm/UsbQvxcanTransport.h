#pragma once
// USB loggers of the CAN FD family (device-type code 77), through the qvxcan
// plug-in: the device must say it is the current model before it counts as
// open, and its information, status and configuration come as JSON documents.
// Without the plug-in nothing opens and its calls fail; what the family shares
// with the other USB loggers still goes through usbvci.
#include "app/comm/QvxcanModule.h"
#include "app/comm/UsbTransport.h"
#include "app/config/DeviceModelInfo.h"

#include <array>
#include <map>
#include <string>

// The documents qvxcan returns; false when the text is not a JSON object.
bool ParseDevJsonInfo(const std::string& text, MiniDevInfo* out);
bool ParseDevStatusJson(const std::string& text, DevStatusBytes* out);
bool ParseMobileStatusJson(const std::string& text, BYTE out[2]);

class CUsbQvxcanTransport final : public CUsbTransport {
public:
    static constexpr int kJsonSize = 10240;
    static constexpr int kConfigSize = 65536;

    // qvxcan null: the plug-in is not installed.
    CUsbQvxcanTransport(IDeviceTransportHost& host, std::shared_ptr<IVciApi> usbvci, std::shared_ptr<IQvxcanApi> qvxcan);

    BOOL Open(DWORD index) override;
    bool Close(DWORD index) override;

    int SetDeviceTime(const SYSTEMTIME& st) override;
    int GetDeviceTime(SYSTEMTIME& st) override;
    int SetDeviceConfig(const char* data, int length) override;
    int GetDeviceConfig(char* buffer, int length) override;
    int ReadDeviceConfig(ByteBuffer& out) override;
    int GetDeviceLogSize() override;
    int GetDeviceLog(char* buffer, int length) override;
    int ClearDeviceLog() override;
    BOOL GetDevInfo(MiniDevInfo& out) override;
    BOOL SetRecording(int start) override;
    BOOL GetDeviceStatus(DevStatusBytes& out) override;
    BOOL ClearDeviceStorage() override;
    int GetCloudSN(char out[33]) override;
    int GetMobileNetStatus(BYTE out[4]) override;
    BOOL RestoreFactory() override;
    BOOL RestartDevice() override;
    // The plug-in updates from the file itself.
    int UpdateFirmware(const BYTE* image, int size, const std::wstring& path) override;
    int GetFirmwareUpdateState(int& out) override;
    int GetFirmwareUpdateProgress(int& out) override;

private:
    using QvxCall = std::function<DWORD(IQvxcanApi&, QvxcanHandle)>;
    // One plug-in call on the current device's handle by the rule; 0 without one.
    DWORD RunQvx(CallRule rule, const QvxCall& call);
    int GetJson(DWORD ref, std::string& text);
    BOOL Control(DevCtrlCode code);
    // Word 0 of the firmware state is the state, word 1 the percent.
    int FirmwareWord(int word, int& out);

    std::shared_ptr<IQvxcanApi> m_qvxcan;
    // Guarded by the USB lock: the handle of the last open of each (model,
    // index), and the size of the log each handle fetched last (the copy of
    // the log has no length of its own).
    std::array<std::map<DWORD, QvxcanHandle>, kDeviceModelCount> m_handles;
    std::map<QvxcanHandle, DWORD> m_logSize;
};
