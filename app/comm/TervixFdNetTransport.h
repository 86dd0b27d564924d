#pragma once
// The CAN FD network loggers, over the TERVIXFD network protocol. The device
// always has its password on; it travels as its MD5 digest.
#include "app/comm/NetTransport.h"
#include "app/comm/TERVIXFDNetProtocol.h"

class CTervixFdNetTransport final : public CNetTransport<CTERVIXFDNetProtocol> {
public:
    using CNetTransport::CNetTransport;

    int SetDeviceConfig(const char* data, int length) override;
    int ReadDeviceConfig(ByteBuffer& out) override;
    int GetDeviceLogSize() override;
    BOOL SetRecording(int start) override;
    BOOL GetDeviceStatus(DevStatusBytes& out) override;
    BOOL ClearDeviceStorage() override;
    int GetNetDevInfo(NetDevInfo& out) override;
    BOOL RestartDevice() override;
    // The device does not report an update state: 0.
    int GetFirmwareUpdateState(int& out) override;

    // Supported and enabled, without asking.
    BOOL GetPasswordState(int& state) override;
    int VerifyPassword(const std::wstring& password) override;
    PasswordAnswer CheckPassword(const std::wstring& password) override;
    int ChangePassword(const std::wstring& oldPassword, const std::wstring& newPassword) override;
};
