#pragma once
// USB loggers of device types 32 (usbvci) and 33 (TERVIX-KB0): every
// operation is one VCI_ reference call. The device password never travels in
// clear: one AES-128 block under the device key, written as 32 hex digits.
#include "app/comm/UsbTransport.h"

#include <optional>

class CUsbVciTransport final : public CUsbTransport {
public:
    using CUsbTransport::CUsbTransport;

    int SetDeviceTime(const SYSTEMTIME& st) override;
    int GetDeviceTime(SYSTEMTIME& st) override;
    BOOL SetRealTimeTransfer(BOOL on) override;
    int SetDeviceConfig(const char* data, int length) override;
    int GetDeviceConfigSize() override;
    int GetDeviceConfig(char* buffer, int length) override;
    int GetDeviceLogSize() override;
    int GetDeviceLog(char* buffer, int length) override;
    int ClearDeviceLog() override;
    BOOL SetRecording(int start) override;
    BOOL GetDeviceStatus(DevStatusBytes& out) override;
    BOOL ClearDeviceStorage() override;
    int GetCloudSN(char out[33]) override;
    int GetMobileNetStatus(BYTE out[4]) override;
    int UpdateFirmware(const BYTE* image, int size, const std::wstring& path) override;
    int GetFirmwareUpdateState(int& out) override;
    int GetFirmwareUpdateProgress(int& out) override;
    int ReadDeviceFile(const DevFileRecord& file, BYTE* dest, int length) override;

    BOOL GetPasswordState(int& state) override;
    int VerifyPassword(const std::wstring& password) override;
    int SetPasswordEnable(int enable, const std::wstring& password) override;
    int ChangePassword(const std::wstring& oldPassword, const std::wstring& newPassword) override;
    int GetPasswordResetData(std::wstring& out) override;
    int SetPasswordResetCode(const std::wstring& code) override;

private:
    // A value the device answers a reference with; nothing when it cannot be had.
    std::optional<DWORD> GetValue(DWORD ref);
    int GetWord(DWORD ref, int& out);
    // The password state allows verifying, changing and the forgotten-password commands.
    bool PasswordEnabled();
    // A password command is sent once, whatever the answer.
    int PasswordCommand(DWORD ref, void* record);
};
