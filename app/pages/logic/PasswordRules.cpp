/*
 * Decides what the password dialogs keep, show and refuse. The checks return the string id of the
 * first rule that fails, or 0 to go on, so the order of their tests decides which message the user
 * sees. The view and the reset notice both read the device's state word through the same two byte
 * tests from the header. Nothing is stored here and no device is contacted.
 */
#include "app/pages/logic/PasswordRules.h"

#include "app/config/DeviceModelInfo.h"

#include <cstdint>
#include <cwctype>

namespace {

constexpr UINT kStrSupported = 796;
constexpr UINT kStrPasswordNotSupported = 797;
constexpr UINT kStrSwitchedOn = 798;
constexpr UINT kStrSwitchedOff = 799;
constexpr UINT kStrStateUnread = 808;
constexpr UINT kStrPasswordOff = 809;
constexpr UINT kStrNoPassword = 811;
constexpr UINT kStrBadUnlockLength = 812;
constexpr UINT kStrMismatch = 816;
constexpr UINT kStrEmpty = 819;
constexpr UINT kStrSameAsOld = 820;

}  // namespace

std::wstring KeepPasswordText(const std::wstring& text) {
    std::wstring kept;
    for (wchar_t c : text) {
        // Filtering comes before counting, so a dropped character takes none of the 16 places: one
        // accented letter followed by 16 ASCII letters keeps all 16.
        if (static_cast<std::uint32_t>(c) > 127) continue;
        if (kept.size() == static_cast<size_t>(kMaxPasswordChars)) break;
        kept.push_back(c);
    }
    return kept;
}

PasswordMgrView GetPasswordMgrView(DevicePasswordGate gate, int state) {
    // These defaults are the answer for a gate that neither branch handles: both texts negative
    // and all four buttons off.
    PasswordMgrView view{kStrPasswordNotSupported, kStrSwitchedOff};
    if (gate == DevicePasswordGate::EachCommand) {
        view.supportText = kStrSupported;
        view.onText = kStrSwitchedOn;
        view.change = true;
    } else if (gate == DevicePasswordGate::StateWord) {
        const bool supported = PasswordSupported(state);
        const bool on = PasswordSwitchedOn(state);
        view.supportText = supported ? kStrSupported : kStrPasswordNotSupported;
        view.onText = on ? kStrSwitchedOn : kStrSwitchedOff;
        view.switchOn = supported && !on;
        // Switching on and the other three buttons exclude each other. State 0x0001 (supported,
        // off) enables only switchOn; 0x0101 (supported, on) enables the other three.
        view.switchOff = view.change = view.forgotten = supported && on;
    }
    return view;
}

UINT CheckPasswordEntry(bool confirm, const std::wstring& first, const std::wstring& second) {
    // An empty first entry with a filled second one reports the mismatch; two empty entries agree
    // and fall through to 819. Without confirm the second text is ignored.
    if (confirm && first != second) return kStrMismatch;
    if (first.empty()) return kStrEmpty;
    return 0;
}

UINT CheckPasswordChange(const std::wstring& oldPassword, const std::wstring& newPassword,
                         const std::wstring& confirmation) {
    if (newPassword != confirmation) return kStrMismatch;
    // Tested before equality, so an empty old and an empty new password give 819 rather than 820.
    if (oldPassword.empty() || newPassword.empty()) return kStrEmpty;
    if (newPassword == oldPassword) return kStrSameAsOld;
    return 0;
}

UINT CheckUnlockText(const std::wstring& typed, std::wstring* trimmed) {
    size_t first = 0;
    size_t last = typed.size();
    while (first < last && std::iswspace(static_cast<wint_t>(typed[first]))) ++first;
    while (last > first && std::iswspace(static_cast<wint_t>(typed[last - 1]))) --last;
    // For a text of blanks alone first has reached last, which makes this the empty string.
    std::wstring text = typed.substr(first, last - first);
    // The length is taken before the move below, after which the content of text is unspecified.
    // The trimmed text is handed out even when the length is refused, and a null trimmed skips
    // that.
    const bool ok = text.size() == static_cast<size_t>(kUnlockTextChars);
    if (trimmed) *trimmed = std::move(text);
    return ok ? 0 : kStrBadUnlockLength;
}

UINT ResetDataNotice(bool stateRead, int state) {
    // The state word means nothing until it was read, so this test must stay ahead of those that
    // look into it.
    if (!stateRead) return kStrStateUnread;
    if (!PasswordSupported(state)) return kStrNoPassword;
    if (!PasswordSwitchedOn(state)) return kStrPasswordOff;
    return 0;
}
