#pragma once
// Device password dialogs: what a password edit keeps of its text, the state
// of the manager's texts and buttons, and the checks of the prompt, the change
// and the unlock text, in the order the dialogs apply them.
#include "app/config/DeviceModelInfo.h"
#include "platform/WinTypes.h"

#include <string>

// A device password is 1 to 16 ASCII characters.
constexpr int kMaxPasswordChars = 16;
// The device data and the maker's unlock text are 128 characters each.
constexpr int kUnlockTextChars = 128;

// The text a password edit keeps: characters above 127 dropped (a paste or a
// text set by code passes the key filter; such bytes would reach the device
// cut to their low byte and could never be typed again), then the first 16.
std::wstring KeepPasswordText(const std::wstring& text);

// Bytes of the password state word: 0 supported, 1 switched on.
inline bool PasswordSupported(int state) { return (state & 0xFF) != 0; }
inline bool PasswordSwitchedOn(int state) { return ((state >> 8) & 0xFF) != 0; }

// The manager's two texts (string ids) and which of its buttons work.
struct PasswordMgrView {
    UINT supportText = 0;  // 796 "支持" / 797 "不支持"
    UINT onText = 0;       // 798 "已开启" / 799 "未开启"
    bool switchOn = false;
    bool switchOff = false;
    bool change = false;
    bool forgotten = false;

    bool operator==(const PasswordMgrView&) const = default;
};
// A device with a state word (USB): by the word; one that checks every
// command (TERVIXFD network): supported and on, change only; any other: nothing.
PasswordMgrView GetPasswordMgrView(DevicePasswordGate gate, int state);

// OK of the prompt: with confirmation, 816 when the entries differ (exactly,
// case counts); then 819 when the password is empty; 0 when fine.
UINT CheckPasswordEntry(bool confirm, const std::wstring& first, const std::wstring& second);
// OK of the change: 816 new and confirmation differ, 819 old or new empty,
// 820 new equals old; 0 when the device may be asked.
UINT CheckPasswordChange(const std::wstring& oldPassword, const std::wstring& newPassword,
                         const std::wstring& confirmation);
// The unlock text with blanks trimmed at both ends into *trimmed; 812 unless
// it is exactly 128 characters long, else 0.
UINT CheckUnlockText(const std::wstring& typed, std::wstring* trimmed);
// What the forgotten-password dialog shows instead of the device data:
// 808 when the state could not be read, 811 without password support, 809
// when the password is off; 0 when the device data is to be fetched.
UINT ResetDataNotice(bool stateRead, int state);
