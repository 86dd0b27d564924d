#pragma once
// The CAN FD network loggers, over the TERVIXFD network protocol. The device
// always has its password on; it travels as its MD5 digest.
#include "app/comm/NetTransport.h"
#include "app/comm/TERVIXFDNetProtocol.h"

// What the kind answers without asking: no update state, a password that is
// on; with no protocol to ask, no answer to a password.
class CTervixFdKindTransport : public CNetKindTransport {
public:
    int GetFirmwareUpdateState(int& out) override;
    BOOL GetPasswordState(int& state) override;
    PasswordAnswer CheckPassword(const std::wstring& password) override { return PasswordAnswer::NoAnswer; }
    int VerifyPassword(const std::wstring& password) override;
};

class CTervixFdNetTransport final : public CNetTransport<CTERVIXFDNetProtocol, CTervixFdKindTransport> {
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
    PasswordAnswer CheckPassword(const std::wstring& password) override;
    int ChangePassword(const std::wstring& oldPassword, const std::wstring& newPassword) override;
};
