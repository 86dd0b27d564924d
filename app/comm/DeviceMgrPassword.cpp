// Device passwords. Over USB (device types 32 and 33) the password travels as
// one AES-128 block under the device key, written as 32 hex digits; over the
// TERVIXFD network protocol as its MD5 digest. Other connections have none.
#include "foundation/Aes128.h"
#include "foundation/Utility.h"
#include "app/comm/DeviceMgr.h"
#include "app/comm/TERVIXFDNetProtocol.h"

#include <cstring>

namespace {

// Shared by the reset data read and the reset code write; the code may fill at most 128 of these
// bytes, so a zero byte always follows it.
constexpr std::size_t kResetBufferSize = 129;

constexpr int kStateSupported = 0x0001;
// Matches the masks the USB methods use: 0xFF tests for support and 0xFF00 for enabled.
constexpr int kStateEnabled = 0x0100;

// One flag byte followed by the 32 hex digits and a zero byte.
bool PutFlaggedPassword(BYTE* record, BYTE flag, const std::wstring& password) {
    // The caller's record must have room for 34 bytes: the flag at 0, the digits at 1 to 32, the
    // zero at 33.
    const std::string hex = EncryptDevicePassword(password);
    if (hex.size() != 32) return false;  // no device key: nothing is sent in clear
    record[0] = flag;
    std::memcpy(record + 1, hex.data(), 32);
    record[33] = 0;
    return true;
}

}  // namespace

// An empty result means not USB, another device type or a failed read; a value of 0 is a real
// answer from a device without password support.
std::optional<int> CDeviceMgr::UsbPasswordState() {
    if (m_connKind.load() != DevConnUsb) return std::nullopt;
    const DWORD type = CurrentUsbType();
    if (type != kUsbDevTypeLogger && type != kUsbDevTypeMini) return std::nullopt;
    DWORD state = 0;
    if (!RunVci(true, true, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_PASSWORD_STATE, &state); }))
        return std::nullopt;
    return static_cast<int>(state);
}

BOOL CDeviceMgr::GetPasswordState(int* state) {
    if (!state) return FALSE;
    if (m_connKind.load() == DevConnTervixFdNet) {
        *state = kStateSupported | kStateEnabled;
        return TRUE;
    }
    const auto s = UsbPasswordState();
    if (!s) return FALSE;
    *state = *s;
    return TRUE;
}

// The size behind record depends on ref: 34 bytes to enable or verify, 68 to change, 129 for a
// reset code. A 0 does not tell a refusal from a failed call.
int CDeviceMgr::UsbPasswordCommand(DWORD ref, void* record) {
    return RunVci(false, false, [&](IVciApi& v, DWORD t, DWORD i) { return v.SetReference(t, i, 0, ref, record); }) ? 1 : 0;
}

int CDeviceMgr::SetPasswordEnable(int enable, const std::wstring& password) {
    const auto state = UsbPasswordState();
    if (!state || !(*state & 0xFF)) return 0;
    const bool enabled = (*state & 0xFF00) != 0;
    // Asking for the setting already in force returns 0 and sends nothing. With state 0x0101,
    // enable 1 stops here, while enable 0 goes on with flag 0.
    if (enabled == (enable != 0)) return 0;
    BYTE record[34] = {};
    if (!PutFlaggedPassword(record, enable ? 1 : 0, password)) return 0;
    return UsbPasswordCommand(VCI_SETREF_PASSWORD_ENABLE, record);
}

PasswordAnswer CDeviceMgr::CheckPassword(const wchar_t* password) {
    if (m_connKind.load() != DevConnTervixFdNet) return IDeviceMgr::CheckPassword(password);
    if (!m_t.tervixFd) return PasswordAnswer::NoAnswer;
    return m_t.tervixFd->CheckPassword(Mac(), password ? password : L"");
}

int CDeviceMgr::VerifyPassword(const wchar_t* password) {
    const std::wstring text = password ? password : L"";
    // Refused and NoAnswer both become 0 here; CheckPassword keeps them apart.
    if (m_connKind.load() == DevConnTervixFdNet) return CheckPassword(password) == PasswordAnswer::Accepted ? 1 : 0;
    const auto state = UsbPasswordState();
    // The password must be supported and enabled: state 0x0001 ends here.
    if (!state || !(*state & 0xFF) || !(*state & 0xFF00)) return 0;
    BYTE record[34] = {};
    if (!PutFlaggedPassword(record, 1, text)) return 0;
    return UsbPasswordCommand(VCI_SETREF_PASSWORD_VERIFY, record);
}

int CDeviceMgr::ChangePassword(const std::wstring& oldPassword, const std::wstring& newPassword) {
    if (m_connKind.load() == DevConnTervixFdNet)
        return m_t.tervixFd ? m_t.tervixFd->ChangePassword(Mac(), oldPassword, newPassword) : 0;
    const auto state = UsbPasswordState();
    if (!state || !(*state & 0xFF) || !(*state & 0xFF00)) return 0;
    // Two 34-byte records back to back, old password at 0 and new at 34; nothing is sent unless
    // both could be encrypted.
    BYTE record[68] = {};
    if (!PutFlaggedPassword(record, 1, oldPassword) || !PutFlaggedPassword(record + 34, 1, newPassword)) return 0;
    return UsbPasswordCommand(VCI_SETREF_PASSWORD_CHANGE, record);
}

int CDeviceMgr::GetPasswordResetData(std::wstring* out) {
    if (!out) return 0;
    const auto state = UsbPasswordState();
    if (!state || !(*state & 0xFF) || !(*state & 0xFF00)) return 0;
    char buffer[kResetBufferSize] = {};
    const int ok = RunVci(false, false, [&](IVciApi& v, DWORD t, DWORD i) {
        return v.GetReference(t, i, 0, VCI_GETREF_RESET_DATA, buffer);
    }) ? 1 : 0;
    // A failed read leaves the caller's string untouched.
    if (!ok) return 0;
    *out = AnsiToWide(std::string(buffer, strnlen(buffer, sizeof(buffer))));
    return 1;
}

int CDeviceMgr::SetPasswordResetCode(const std::wstring& code) {
    const auto state = UsbPasswordState();
    if (!state || !(*state & 0xFF) || !(*state & 0xFF00)) return 0;
    const std::string text = WideToAnsi(code);
    // The limit counts converted bytes, not wide characters: 128 pass, 129 are rejected.
    if (text.size() >= kResetBufferSize) return 0;
    // The zero fill terminates the copied text.
    char buffer[kResetBufferSize] = {};
    std::memcpy(buffer, text.data(), text.size());
    return UsbPasswordCommand(VCI_SETREF_RESET_CODE, buffer);
}
