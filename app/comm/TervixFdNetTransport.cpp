/*
 * Forwards the FD loggers' transport calls to the TERVIXFD protocol, adding the device's MAC text
 * from Mac() to each. Operations without a protocol method of their own, configuration and storage
 * clearing, go out as plain command and subcommand pairs. CTervixFdKindTransport holds the answers
 * that need no device, and its password check reaches one through an override.
 */
#include "app/comm/TervixFdNetTransport.h"

namespace {

constexpr int kPasswordOn = 0x0101;  // supported (byte 0) and enabled (byte 1)

// The requests the protocol has no method of its own for.
constexpr std::uint8_t kCmdConfig = 2, kSubConfigRead = 1, kSubConfigWrite = 2;
constexpr std::uint8_t kCmdStorage = 33, kSubStorage = 1, kStorageClear = 2;

}  // namespace

int CTervixFdNetTransport::SetDeviceConfig(const char* data, int length) {
    return m_protocol.SendRequest(Mac(), kCmdConfig, kSubConfigWrite, reinterpret_cast<const std::uint8_t*>(data), length);
}

// The bytes land in a local buffer first, so a failed request leaves out as the caller had it.
int CTervixFdNetTransport::ReadDeviceConfig(ByteBuffer& out) {
    NetBytes bytes;
    if (!m_protocol.RequestWithResponse(Mac(), kCmdConfig, kSubConfigRead, nullptr, 0, bytes, kNetConfigDocBytes)) return 0;
    out.assign(bytes.begin(), bytes.end());
    return 1;
}

int CTervixFdNetTransport::GetDeviceLogSize() { return m_protocol.FetchDeviceLog(Mac()); }

BOOL CTervixFdNetTransport::SetRecording(int start) { return m_protocol.DeviceControl(start, Mac()); }

BOOL CTervixFdNetTransport::GetDeviceStatus(DevStatusBytes& out) { return m_protocol.GetDeviceStatus(&out, Mac()); }

BOOL CTervixFdNetTransport::ClearDeviceStorage() {
    return m_protocol.SendRequest(Mac(), kCmdStorage, kSubStorage, &kStorageClear, 1);
}

int CTervixFdNetTransport::GetNetDevInfo(NetDevInfo& out) { return m_protocol.GetDeviceInfo(&out, Mac()); }

BOOL CTervixFdNetTransport::RestartDevice() { return m_protocol.RestartDevice(Mac()); }

// No request is sent: the state reads as 0 and the call counts as answered.
int CTervixFdKindTransport::GetFirmwareUpdateState(int& out) {
    out = 0;
    return 1;
}

BOOL CTervixFdKindTransport::GetPasswordState(int& state) {
    state = kPasswordOn;
    return TRUE;
}

// CheckPassword is virtual: on a CTervixFdNetTransport this asks the device, on the bare kind it
// yields NoAnswer. A refusal and a missing answer both become 0, so callers who must tell them
// apart use CheckPassword.
int CTervixFdKindTransport::VerifyPassword(const std::wstring& password) {
    return CheckPassword(password) == PasswordAnswer::Accepted ? 1 : 0;
}

PasswordAnswer CTervixFdNetTransport::CheckPassword(const std::wstring& password) {
    return m_protocol.CheckPassword(Mac(), password);
}

int CTervixFdNetTransport::ChangePassword(const std::wstring& oldPassword, const std::wstring& newPassword) {
    return m_protocol.ChangePassword(Mac(), oldPassword, newPassword);
}
