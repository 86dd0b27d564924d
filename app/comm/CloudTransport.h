#pragma once
// Devices in the user's cloud account, through the cloud device manager and
// the cloud library's commands on the open device's handle. A library result
// of 0 is success; the cloud device manager answers 1 for success itself.
#include "app/comm/DeviceTransport.h"

class CNimbraDevMgr;

// What the kind answers without asking; on its own, the transport of the
// cloud when the manager has no cloud device manager.
class CCloudKindTransport : public IDeviceTransport {};

class CCloudTransport final : public CCloudKindTransport {
public:
    explicit CCloudTransport(CNimbraDevMgr& cloud);

    // The library's result of the calling thread's last command.
    DeviceReply LastReply() const override;
    DeviceReplyDetail LastReplyDetail() const override;

    int SetDeviceTime(const SYSTEMTIME& st) override;
    int GetDeviceTime(SYSTEMTIME& st) override;
    int SetDeviceConfig(const char* data, int length) override;
    int GetDeviceConfigSize() override;
    int GetDeviceConfig(char* buffer, int length) override;
    int ReadDeviceConfig(ByteBuffer& out) override;
    int GetDeviceLogSize() override;
    int GetDeviceLog(char* buffer, int length) override;
    BOOL ReadBoardInfo(NetBoardInfo& out) override;
    // Waits for the device's answer.
    BOOL SetRecording(int start) override;
    BOOL GetDeviceStatus(DevStatusBytes& out) override;
    BOOL ClearDeviceStorage() override;
    int GetCloudSN(char out[33]) override;
    int GetMobileNetStatus(BYTE out[4]) override;
    int GetNetDevInfo(NetDevInfo& out) override;
    int UpdateFirmware(const BYTE* image, int size, const std::wstring& path) override;
    // The upgrade of this device: its percent while it goes (99 at most until
    // the device was asked for its result), 100 once every package went. An
    // upgrade that ended before fails the read; LastReply tells the library's result.
    int GetFirmwareUpdateProgress(int& out) override;
    // The device's answer to the result query, in the codes of the network
    // loggers: 1 while it is awaited, 0 accepted, 2 refused. No answer (or
    // another failure) fails the read; LastReply tells the library's result.
    int GetFirmwareUpdateState(int& out) override;
    // Only the cloud upgrade asks between its steps whether to go on.
    int CancelFirmwareUpdate() override;

private:
    // A library command on the open device; 1 when it returned 0.
    int Command(int cmd, void* in, void* out);
    // A command that answers a size; 0 when it fails.
    int CommandSize(int cmd);
    BOOL Control(int ctrl);

    CNimbraDevMgr& m_cloud;
};
