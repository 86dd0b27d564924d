/*
 * Turns each operation of the VCI_ loggers into a reference call: the method lays out a fixed
 * record or a VciDataBlock on its stack, RunVci passes it to the library, and the result becomes 1
 * or 0. Single numbers come through GetValue. The size queries open the device while the
 * configuration and log reads do not, so the size is asked first. The password commands read the
 * password state first, which also opens the device, and then go out once.
 */
#include "app/comm/UsbVciTransport.h"

#include "foundation/Aes128.h"
#include "foundation/Utility.h"

#include <algorithm>
#include <cstring>

namespace {

// 128 characters and the closing zero.
constexpr std::size_t kResetBufferSize = 129;

// No value gives 0, the same as a size of 0; a size above the int range is capped so that it
// cannot turn negative.
int SizeOf(const std::optional<DWORD>& size) { return size ? static_cast<int>(std::min<DWORD>(*size, 0x7FFFFFFF)) : 0; }
// Of the password state: byte 0 the device has a password, byte 1 it is on.
constexpr DWORD kStateSupported = 0x00FF;
// For example 0x0101 is a password that is on, 0x0001 one that is supported but off.
constexpr DWORD kStateEnabled = 0xFF00;

// One flag byte followed by the 32 hex digits and a zero byte.
bool PutFlaggedPassword(BYTE* record, BYTE flag, const std::wstring& password) {
    const std::string hex = EncryptDevicePassword(password);
    if (hex.size() != 32) return false;  // no device key: nothing is sent in clear
    // The record takes 34 bytes: flag at 0, digits at 1 to 32, zero at 33. It is left alone when
    // there is no key.
    record[0] = flag;
    std::memcpy(record + 1, hex.data(), 32);
    record[33] = 0;
    return true;
}

}  // namespace

// Clock and data transfer --------------------------------------------------------------------------------

int CUsbVciTransport::SetDeviceTime(const SYSTEMTIME& st) {
    BYTE fields[16];
    const std::uint16_t words[8] = {st.wYear, st.wMonth, st.wDayOfWeek, st.wDay,
                                    st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
    // Written byte by byte, so the record does not depend on the host's byte order: the year 2024
    // (0x07E8) goes out as E8 07.
    for (int i = 0; i < 8; ++i) usbfield::PutLe16(fields + 2 * i, words[i]);
    return RunVci(kOpenRetry, [&](IVciApi& v, DWORD t, DWORD i) { return v.SetReference(t, i, 0, VCI_SETREF_TIME, fields); }) ? 1 : 0;
}

int CUsbVciTransport::GetDeviceTime(SYSTEMTIME& st) {
    BYTE fields[16] = {};
    if (!RunVci(kOpenRetry, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_TIME, fields); }))
        return 0;
    // The order must match SetDeviceTime: the day of the week comes before the day. `st` is
    // changed only after a successful call.
    std::uint16_t* words[8] = {&st.wYear, &st.wMonth, &st.wDayOfWeek, &st.wDay,
                               &st.wHour, &st.wMinute, &st.wSecond, &st.wMilliseconds};
    for (int i = 0; i < 8; ++i) *words[i] = usbfield::GetLe16(fields + 2 * i);
    return 1;
}

BOOL CUsbVciTransport::SetRealTimeTransfer(BOOL on) {
    // Any nonzero value goes out as 1.
    DWORD value = on ? 1 : 0;
    return RunVci(kOpenRetry, [&](IVciApi& v, DWORD t, DWORD i) { return v.SetReference(t, i, 0, VCI_SETREF_CAN_TRANSFER, &value); })
               ? 1 : 0;
}

// Configuration ---------------------------------------------------------------------------------------------

int CUsbVciTransport::SetDeviceConfig(const char* data, int length) {
    VciDataBlock block{static_cast<std::uint32_t>(length), const_cast<char*>(data)};
    return RunVci(kOpenRetry, [&](IVciApi& v, DWORD t, DWORD i) { return v.SetReference(t, i, 0, VCI_SETREF_CONFIG, &block); }) ? 1 : 0;
}

int CUsbVciTransport::GetDeviceConfigSize() { return SizeOf(GetValue(VCI_GETREF_CONFIG_SIZE)); }

// Needs a device that is already open, as GetDeviceConfigSize leaves it; the rule here retries but
// does not open.
int CUsbVciTransport::GetDeviceConfig(char* buffer, int length) {
    VciDataBlock block{static_cast<std::uint32_t>(length), buffer};
    return RunVci(kRetry, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_CONFIG, &block); }) ? 1 : 0;
}

// Log ----------------------------------------------------------------------------------------------------------

int CUsbVciTransport::GetDeviceLogSize() { return SizeOf(GetValue(VCI_GETREF_LOG_SIZE)); }

int CUsbVciTransport::GetDeviceLog(char* buffer, int length) {
    VciDataBlock block{static_cast<std::uint32_t>(length), buffer};
    return RunVci(kRetry, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_LOG, &block); }) ? 1 : 0;
}

// The command carries no data, and like the log read it does not open the device first.
int CUsbVciTransport::ClearDeviceLog() {
    return RunVci(kRetry, [&](IVciApi& v, DWORD t, DWORD i) { return v.SetReference(t, i, 0, VCI_SETREF_CLEAR_LOG, nullptr); }) ? 1 : 0;
}

// Status and control -----------------------------------------------------------------------------------------

BOOL CUsbVciTransport::SetRecording(int start) {
    DWORD value = start ? 1 : 0;
    return RunVci(kOpenRetry, [&](IVciApi& v, DWORD t, DWORD i) { return v.SetReference(t, i, 0, VCI_SETREF_RECORD, &value); }) ? 1 : 0;
}

BOOL CUsbVciTransport::GetDeviceStatus(DevStatusBytes& out) {
    // The library hands out as many status bytes as its devices have.
    BYTE bytes[16] = {};
    // Starts from the caller's bytes, so status bytes the library does not fill keep their earlier
    // values instead of becoming 0.
    std::memcpy(bytes, out.Bytes, sizeof(out.Bytes));
    if (!RunVci(kOpenRetry, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_STATUS, bytes); }))
        return FALSE;
    std::memcpy(out.Bytes, bytes, sizeof(out.Bytes));
    return TRUE;
}

BOOL CUsbVciTransport::ClearDeviceStorage() {
    return RunVci(kOpenRetry, [&](IVciApi& v, DWORD t, DWORD i) { return v.SetReference(t, i, 0, VCI_SETREF_CLEAR_STORAGE, nullptr); })
               ? 1 : 0;
}

int CUsbVciTransport::GetCloudSN(char out[33]) {
    char buffer[33] = {};
    if (!RunVci(kOpenRetry, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_CLOUD_SN, buffer); }))
        return 0;
    // Ends the text even if the library filled the whole buffer.
    buffer[32] = 0;
    std::memcpy(out, buffer, 33);
    return 1;
}

int CUsbVciTransport::GetMobileNetStatus(BYTE out[4]) {
    BYTE bytes[4] = {};
    if (!RunVci(kOpenRetry, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_MOBILE, bytes); }))
        return 0;
    std::memcpy(out, bytes, 4);
    return 1;
}

// Firmware and files ---------------------------------------------------------------------------------------------

int CUsbVciTransport::UpdateFirmware(const BYTE* image, int size, const std::wstring& path) {
    // Refused before the device is opened. The image is sent from memory; `path` is not used here.
    if (!image || size <= 0) return 0;
    VciDataBlock block{static_cast<std::uint32_t>(size), const_cast<BYTE*>(image)};
    return RunVci(kOpenRetry, [&](IVciApi& v, DWORD t, DWORD i) { return v.SetReference(t, i, 0, VCI_SETREF_FIRMWARE, &block); }) ? 1 : 0;
}

// An empty optional means the call failed, which keeps a failure apart from a device that answered
// 0.
std::optional<DWORD> CUsbVciTransport::GetValue(DWORD ref) {
    DWORD value = 0;
    if (!RunVci(kOpenRetry, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, ref, &value); }))
        return std::nullopt;
    return value;
}

// `out` keeps its value on failure, so callers must look at the result before using it.
int CUsbVciTransport::GetWord(DWORD ref, int& out) {
    const auto value = GetValue(ref);
    if (value) out = static_cast<int>(*value);
    return value ? 1 : 0;
}

int CUsbVciTransport::GetFirmwareUpdateState(int& out) { return GetWord(VCI_GETREF_FW_STATE, out); }

int CUsbVciTransport::GetFirmwareUpdateProgress(int& out) { return GetWord(VCI_GETREF_FW_PROGRESS, out); }

// `dest` is both request and answer: it must hold at least DevFileRecord::kSize bytes, even for a
// smaller file, because the encoded record is written there first.
int CUsbVciTransport::ReadDeviceFile(const DevFileRecord& file, BYTE* dest, int length) {
    VciDataBlock block{static_cast<std::uint32_t>(length), dest};
    // The library finds the file by the record at the start of the destination.
    return RunVci(kOpenOnce, [&](IVciApi& v, DWORD t, DWORD i) {
               // Encoded inside the call, after the lazy open and under the lock, so the record is
               // in place right before the library reads it.
               file.EncodeTo(dest);
               return v.GetReference(t, i, 0, VCI_GETREF_FILE_READ, &block);
           })
               ? 1 : 0;
}

// Passwords: the state query is retried; every other command goes once, and only
// when the state allows it ------------------------------------------------------------------------------------------

bool CUsbVciTransport::PasswordEnabled() {
    // A failed query counts as not enabled, so no password command follows it.
    const auto state = GetValue(VCI_GETREF_PASSWORD_STATE);
    return state && (*state & kStateSupported) && (*state & kStateEnabled);
}

int CUsbVciTransport::PasswordCommand(DWORD ref, void* record) {
    // Relies on the caller's state query having opened the device.
    return RunVci(kOnce, [&](IVciApi& v, DWORD t, DWORD i) { return v.SetReference(t, i, 0, ref, record); }) ? 1 : 0;
}

BOOL CUsbVciTransport::GetPasswordState(int& state) { return GetWord(VCI_GETREF_PASSWORD_STATE, state); }

int CUsbVciTransport::SetPasswordEnable(int enable, const std::wstring& password) {
    const auto state = GetValue(VCI_GETREF_PASSWORD_STATE);
    if (!state || !(*state & kStateSupported)) return 0;
    const bool enabled = (*state & kStateEnabled) != 0;
    // Asking for the state the device already has sends nothing and gives 0, so 0 does not always
    // mean that the device refused.
    if (enabled == (enable != 0)) return 0;
    BYTE record[34] = {};
    if (!PutFlaggedPassword(record, enable ? 1 : 0, password)) return 0;
    return PasswordCommand(VCI_SETREF_PASSWORD_ENABLE, record);
}

// When this stops before the command is sent, LastReply still tells about the state query, not
// about the password.
int CUsbVciTransport::VerifyPassword(const std::wstring& password) {
    if (!PasswordEnabled()) return 0;
    BYTE record[34] = {};
    if (!PutFlaggedPassword(record, 1, password)) return 0;
    return PasswordCommand(VCI_SETREF_PASSWORD_VERIFY, record);
}

int CUsbVciTransport::ChangePassword(const std::wstring& oldPassword, const std::wstring& newPassword) {
    if (!PasswordEnabled()) return 0;
    BYTE record[68] = {};
    // Two 34-byte records back to back, the old password at 0 and the new one at 34. Both must
    // encrypt before anything is sent.
    if (!PutFlaggedPassword(record, 1, oldPassword) || !PutFlaggedPassword(record + 34, 1, newPassword)) return 0;
    return PasswordCommand(VCI_SETREF_PASSWORD_CHANGE, record);
}

int CUsbVciTransport::GetPasswordResetData(std::wstring& out) {
    if (!PasswordEnabled()) return 0;
    char buffer[kResetBufferSize] = {};
    if (!RunVci(kOnce, [&](IVciApi& v, DWORD t, DWORD i) { return v.GetReference(t, i, 0, VCI_GETREF_RESET_DATA, buffer); }))
        return 0;
    // The length is bounded by the buffer, so an answer without a closing zero is still read
    // correctly.
    out = AnsiToWide(std::string(buffer, strnlen(buffer, sizeof(buffer))));
    return 1;
}

int CUsbVciTransport::SetPasswordResetCode(const std::wstring& code) {
    if (!PasswordEnabled()) return 0;
    const std::string text = WideToAnsi(code);
    // Counts bytes after the conversion, not characters: 128 still fit with the closing zero, 129
    // are refused rather than cut.
    if (text.size() >= kResetBufferSize) return 0;
    char buffer[kResetBufferSize] = {};
    std::memcpy(buffer, text.data(), text.size());
    return PasswordCommand(VCI_SETREF_RESET_CODE, buffer);
}
