#include "app/device/DeviceUtility.h"

#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
#include "app/config/IDeviceMgr.h"
#include "app/device/DeviceRequest.h"
#include "foundation/LangResource.h"

#include <atomic>
#include <optional>

namespace {

constexpr UINT kStrInsideArea = 564;
constexpr UINT kStrOutsideArea = 565;
constexpr UINT kStrCentre = 568;
constexpr UINT kStrRadius = 569;
constexpr UINT kStrStandardFrame = 449;
constexpr UINT kStrExtendedFrame = 450;
constexpr UINT kStrDataFrame = 767;
constexpr UINT kStrRemoteFrame = 768;
constexpr UINT kStrPasswordRefused = 817;
constexpr UINT kStrPasswordRequired = 818;
constexpr UINT kStrNoAnswer = 3943;
constexpr UINT kStrUnreadable = 3980;
constexpr UINT kStrUsbNoAnswer = 3984;
constexpr UINT kStrUsbUnreadable = 3985;

std::atomic<IDevicePasswordPrompt*> g_passwordPrompt{nullptr};

// The row in the slot of a valid index, as the pages read columns directly.
const DeviceModelRow* SlotRow(int index) {
    if (index < 0 || index >= kDeviceModelCount) return nullptr;
    const DeviceModelInfo* info = GetDeviceModelTable()[index];
    return info ? &info->Row() : nullptr;
}

}  // namespace

std::wstring FormatGpsAreaText(int innerOutter, const std::wstring& circleCLat,
                               const std::wstring& circleCLong, const std::wstring& circleRadius) {
    return LoadLangString(innerOutter ? kStrOutsideArea : kStrInsideArea) + L", " +
           LoadLangString(kStrCentre) + L"(" + circleCLat + L"\u00B0," + circleCLong + L"\u00B0)," +
           LoadLangString(kStrRadius) + L"(" + circleRadius + L"m)";
}

std::wstring GetFrameFormatText(BOOL extended) {
    return LoadLangString(extended ? kStrExtendedFrame : kStrStandardFrame);
}

std::wstring GetFrameTypeText(BOOL remote) { return LoadLangString(remote ? kStrRemoteFrame : kStrDataFrame); }

std::wstring GetDeviceTypeName(int type) {
    const DeviceModelRow* row = SlotRow(type);
    return row ? LoadLangString(static_cast<UINT>(row->NameStringId)) : std::wstring();
}

int GetCurDeviceDiCount() {
    const DeviceModelRow* row = SlotRow(CDeviceCfgMgr::GetInstance()->GetCurrent());
    return row ? row->DiCount : 0;
}

IDevicePasswordPrompt* SetDevicePasswordPrompt(IDevicePasswordPrompt* prompt) {
    return g_passwordPrompt.exchange(prompt);
}

bool AskDevicePassword(std::wstring& password) {
    IDevicePasswordPrompt* prompt = g_passwordPrompt.load();
    return prompt && prompt->AskPassword(password);
}

std::wstring TextWithDeviceAddress(UINT textId, const DevConnectInfo& device) {
    std::wstring text = LoadLangString(textId);
    if (const size_t at = text.find(L"%s"); at != std::wstring::npos)
        text.replace(at, 2, device.Ip.empty() ? device.Mac : device.Ip);
    return text;
}

std::wstring DeviceReplyText(DeviceReply reply, const DevConnectInfo& device) {
    // A USB device has no address to name.
    const bool usb = device.ConnKind == DevConnUsb;
    if (reply == DeviceReply::NoAnswer)
        return usb ? LoadLangString(kStrUsbNoAnswer) : TextWithDeviceAddress(kStrNoAnswer, device);
    if (reply == DeviceReply::Unreadable)
        return usb ? LoadLangString(kStrUsbUnreadable) : TextWithDeviceAddress(kStrUnreadable, device);
    return {};
}

BOOL VerifyDevicePassword(std::wstring& message, BOOL* failed, DeviceReply* reply) {
    IDeviceMgr* mgr = GetDeviceMgr();
    if (reply) *reply = DeviceReply::Unknown;
    if (mgr->GetConnKind() != DevConnTervixFdNet) return TRUE;
    if (failed) *failed = FALSE;
    // A device that does not answer judged no password: asking for one, or
    // blaming the one typed, would send the user the wrong way.
    auto unanswered = [&] {
        if (failed) *failed = TRUE;
        message = DeviceReplyText(DeviceReply::NoAnswer, mgr->GetCurDevice());
        return FALSE;
    };
    // The user who stops waiting for the device has cancelled.
    auto cancelled = [&] {
        message = LoadLangString(kStrPasswordRequired);
        return FALSE;
    };
    // Asked off the window's thread: the device may take its time.
    auto check = [reply](std::optional<std::wstring> password) {
        auto answer = WaitForDevice(nullptr, [password](IDeviceMgr& d) {
            return d.CheckPassword(password && !password->empty() ? password->c_str() : nullptr);
        });
        if (answer && reply) *reply = answer->reply;
        return answer;
    };
    const auto first = check(std::nullopt);
    if (!first) return cancelled();
    switch (first->value) {
    case PasswordAnswer::Accepted: return TRUE;
    case PasswordAnswer::NoAnswer: return unanswered();
    case PasswordAnswer::Refused: break;
    }

    std::wstring password;
    if (!AskDevicePassword(password)) return cancelled();
    const auto typed = check(password);
    if (!typed) return cancelled();
    switch (typed->value) {
    case PasswordAnswer::Accepted: return TRUE;
    case PasswordAnswer::NoAnswer: return unanswered();
    case PasswordAnswer::Refused: break;
    }
    if (failed) *failed = TRUE;
    message = LoadLangString(kStrPasswordRefused);
    return FALSE;
}
