/*
 * Puts device data and device replies into words for the windows, and runs the password check that
 * comes before a command. The texts come by id from the language resource and are filled with
 * addresses, counts and times. DeviceReplyText chooses the sentence for a reply and leaves the
 * details to GarbledParts, PortInUseText and CloudResultText. VerifyDevicePassword asks the device
 * through WaitForDevice, takes the typed password from the installed prompt and explains a failed
 * check with DeviceReplyText. The prompt pointer is the only state kept here.
 */
#include "app/device/DeviceUtility.h"

#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
#include "app/config/IDeviceMgr.h"
#include "app/device/DeviceRequest.h"
#include "foundation/LangResource.h"
#include "platform/NumText.h"

#include <atomic>
#include <initializer_list>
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
constexpr UINT kStrGarbled = 4110;
constexpr UINT kStrGarbledBytes = 4111;
constexpr UINT kStrGarbledOverlong = 4112;
constexpr UINT kStrGarbledStrays = 4113;
constexpr UINT kStrLate = 4114;
constexpr UINT kStrPortHeld = 4115;
constexpr UINT kStrPortHeldUnknown = 4116;
constexpr UINT kStrProgramOfUser = 4117;
constexpr UINT kStrSearchUnreadable = 4119;
constexpr UINT kStrUnreadableAnswers = 4120;
constexpr UINT kStrOtherDevice = 4160;
constexpr UINT kStrNoRoute = 4161;
// The same counts for one of a kind (English says "1 datagram", not "1 datagrams").
constexpr UINT kStrGarbledByte = 4163;
constexpr UINT kStrGarbledDatagram = 4164;
constexpr UINT kStrGarbledStray = 4165;
constexpr UINT kStrUnreadableAnswer = 4166;
constexpr UINT kStrFirstCloudResult = 1169;  // codes 0..23
constexpr int kCloudResultTexts = 24;
// Lies outside the run of codes 0 to 23, so it has a text id of its own; code 24 has no text.
constexpr int kCloudConnectionLost = 25;
constexpr UINT kStrCloudConnectionLost = 4791;
constexpr UINT kStrCloudFailed = 4793;

std::wstring Count(std::uint64_t n) { return std::to_wstring(n); }


// What came instead of an answer, the largest kind first named.
std::wstring GarbledParts(std::uint64_t bytes, std::uint64_t overlong, std::uint64_t strays, std::uint64_t answers) {
    std::wstring parts;
    // Adds one kind to the list and leaves out a kind with count 0. With overlong 1 and bytes 12,
    // the singular datagram text comes first, then a comma and the plural byte text with 12.
    auto add = [&](std::uint64_t n, UINT many, UINT one) {
        if (!n) return;
        if (!parts.empty()) parts += L", ";
        parts += FillPlaceholders(LoadLangString(n == 1 ? one : many), {Count(n)});
    };
    add(overlong, kStrGarbledOverlong, kStrGarbledDatagram);
    add(bytes, kStrGarbledBytes, kStrGarbledByte);
    add(strays, kStrGarbledStrays, kStrGarbledStray);
    add(answers, kStrUnreadableAnswers, kStrUnreadableAnswer);
    return parts;
}

// Not owned: whoever installs a prompt must keep it alive until it is replaced. Atomic, so it can
// be swapped and read from different threads.
std::atomic<IDevicePasswordPrompt*> g_passwordPrompt{nullptr};

// The row in the slot of a valid index, as the pages read columns directly.
const DeviceModelRow* SlotRow(int index) {
    // Both an index out of range and an empty slot give null, so callers need a single test.
    if (index < 0 || index >= kDeviceModelCount) return nullptr;
    const DeviceModelInfo* info = GetDeviceModelTable()[index];
    return info ? &info->Row() : nullptr;
}

}  // namespace

std::wstring FormatGpsAreaText(int innerOutter, const std::wstring& circleCLat,
                               const std::wstring& circleCLong, const std::wstring& circleRadius) {
    // Any nonzero innerOutter means outside. The numbers are inserted as given, so a radius of
    // "50" ends the text with "(50m)".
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

std::wstring DeviceTitleText(const DevConnectInfo& device) {
    std::wstring title = LoadLangString(static_cast<UINT>(GetModelNameStringId(device.Model)));
    switch (GetConnectionKind(device.ConnKind).Address) {
    case DeviceAddress::Ip: title += L"(IP: " + device.Ip + L")"; break;
    case DeviceAddress::CloudId:
        // Without an id the title stays the bare model name instead of ending in an empty "(ID:
        // )".
        if (!device.CloudId.empty()) title += L"(ID: " + device.CloudId + L")";
        break;
    case DeviceAddress::None: break;
    }
    return title;
}

std::wstring CaptionNamingDevice(const std::wstring& caption, const std::wstring& device) {
    return device.empty() ? caption : caption + L" - " + device;
}

int GetCurDeviceDiCount() {
    const DeviceModelRow* row = SlotRow(CDeviceCfgMgr::GetInstance()->GetCurrent());
    return row ? row->DiCount : 0;
}

std::wstring FormatBcdVersion(std::uint16_t value) {
    // The shift binds tighter than the mask, so each value is one four-bit digit. 0x1234 reads
    // "12.34"; 0x0123 has a zero top digit and reads "1.23".
    const int d3 = value >> 12 & 15, d2 = value >> 8 & 15, d1 = value >> 4 & 15, d0 = value & 15;
    if (d3) return plat::WFormat(L"%1d%1d.%1d%1d", d3, d2, d1, d0);
    return plat::WFormat(L"%1d.%1d%1d", d2, d1, d0);
}

// The high digit comes first: 0x27 reads "27".
std::wstring FormatBcdByte(std::uint8_t value) { return plat::WFormat(L"%1d%1d", value >> 4, value & 15); }

std::wstring FormatVersionWord(std::uint16_t value) {
    // The top bit marks a three-part version and is masked out of the first number: 0x9205 reads
    // "1.2.5", while 0x0205 reads "2.5".
    if (value & 0x8000) return plat::WFormat(L"%1d.%1d.%1d", value >> 12 & 7, value >> 8 & 15, value & 255);
    return plat::WFormat(L"%1d.%1d", value >> 8, value & 255);
}

DeviceVersionTexts BoardVersionTexts(const BoardInfoRecord& board, BoardVersionForm form) {
    // Firmware comes first and hardware second, here as in the BCD forms below.
    if (form == BoardVersionForm::VersionWords)
        return {FormatVersionWord(board.fw_Version), FormatVersionWord(board.hw_Version)};
    DeviceVersionTexts texts{FormatBcdVersion(board.fw_Version), FormatBcdVersion(board.hw_Version)};
    if (form == BoardVersionForm::BcdAndBuildByte) {
        // Only the low byte of the first further word counts: firmware 0x0123 with 0x45 there
        // reads "1.23.45".
        texts.firmware += L"." + FormatBcdByte(static_cast<std::uint8_t>(board.further[0] & 0xFF));
    } else if (form == BoardVersionForm::BcdAndBuildWords) {
        // In this form the first word belongs to the hardware and the second to the firmware,
        // whereas the build byte above takes the first word for the firmware.
        texts.hardware += plat::WFormat(L".%d", board.further[0]);
        texts.firmware += plat::WFormat(L".%d", board.further[1]);
    }
    return texts;
}

IDevicePasswordPrompt* SetDevicePasswordPrompt(IDevicePasswordPrompt* prompt) {
    // Hands back the prompt installed before, so that a caller can put it back later; null removes
    // the prompt.
    return g_passwordPrompt.exchange(prompt);
}

bool AskDevicePassword(std::wstring& password) {
    IDevicePasswordPrompt* prompt = g_passwordPrompt.load();
    // With no prompt installed the result is false, which VerifyDevicePassword treats like a user
    // who cancelled.
    return prompt && prompt->AskPassword(password);
}

std::wstring SecondsText(std::uint32_t ms) {
    // Rounds to the nearest tenth in whole numbers: 1250 ms gives 13 tenths and "1.3", 1249 ms
    // gives "1.2".
    const std::uint32_t tenths = (ms + 50) / 100;
    return std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10);
}

std::wstring DeviceAddressText(const DevConnectInfo& device) { return device.Ip.empty() ? device.Mac : device.Ip; }

std::wstring TextWithDeviceAddress(UINT textId, const DevConnectInfo& device) {
    return FillPlaceholders(LoadLangString(textId), {DeviceAddressText(device)});
}

std::wstring CloudResultText(int code) {
    if (code == kCloudConnectionLost) return LoadLangString(kStrCloudConnectionLost);
    // An empty result tells the caller that the code has no text of its own.
    if (code < 0 || code >= kCloudResultTexts) return {};
    // The ids must stay in one unbroken run in the order of the codes: code 3 takes 1169 + 3 =
    // 1172.
    return LoadLangString(kStrFirstCloudResult + static_cast<UINT>(code));
}

std::wstring PortInUseText(const DeviceReplyDetail& port) {
    std::wstring holder;
    // A known process is named with its PID; failing that, the user it runs under is named. With
    // neither, the text says only which port is held.
    if (port.holderPid) holder = port.holderName + L", PID " + std::to_wstring(port.holderPid);
    else if (!port.holderUser.empty()) holder = FillPlaceholders(LoadLangString(kStrProgramOfUser), {port.holderUser});
    const std::wstring number = std::to_wstring(port.port);
    return holder.empty() ? FillPlaceholders(LoadLangString(kStrPortHeldUnknown), {number})
                          : FillPlaceholders(LoadLangString(kStrPortHeld), {holder, number});
}

std::wstring UnreadableSearchText(const NetListenReport& report) {
    // The search report has no stray count, so 0 is passed and that kind drops out. When nothing
    // unreadable came, the result is empty.
    const std::wstring parts =
        GarbledParts(report.unreadableBytes, report.overlongDatagrams, 0, report.unreadableAnswers);
    return parts.empty() ? std::wstring() : FillPlaceholders(LoadLangString(kStrSearchUnreadable), {parts});
}

std::wstring DeviceReplyText(DeviceReply reply, const DevConnectInfo& device, const DeviceReplyDetail& detail) {
    // A device opened by its index has no address to name.
    const bool byIndex = GetConnectionKind(device.ConnKind).OpensDevices;
    switch (reply) {
    case DeviceReply::NoAnswer:
        // Opened by index, the device gets a text without an address; otherwise its IP, or its MAC
        // when the IP is empty, is filled in.
        return byIndex ? LoadLangString(kStrUsbNoAnswer) : TextWithDeviceAddress(kStrNoAnswer, device);
    case DeviceReply::Unreadable:
        return byIndex ? LoadLangString(kStrUsbUnreadable) : TextWithDeviceAddress(kStrUnreadable, device);
    case DeviceReply::Garbled:
        return FillPlaceholders(LoadLangString(kStrGarbled),
                      {DeviceAddressText(device), GarbledParts(detail.unreadableBytes, detail.overlongDatagrams,
                                                       detail.strayPackets, 0)});
    case DeviceReply::Late:
        return FillPlaceholders(LoadLangString(kStrLate),
                                {DeviceAddressText(device), SecondsText(detail.lateMs), SecondsText(detail.waitMs)});
    case DeviceReply::PortInUse: return PortInUseText(detail);
    case DeviceReply::OtherDevice:
        return FillPlaceholders(LoadLangString(kStrOtherDevice),
                                {DeviceAddressText(device), device.Mac, detail.otherIp, detail.otherMac});
    case DeviceReply::NoRoute: return TextWithDeviceAddress(kStrNoRoute, device);
    case DeviceReply::CloudFailed: {
        std::wstring cause = CloudResultText(detail.cloudResult);
        if (cause.empty()) cause = CloudResultText(1);  // "失败"
        // The number shown is the code as received, even when the cause was replaced: code 24
        // shows the text of code 1 together with 24.
        return FillPlaceholders(LoadLangString(kStrCloudFailed), {cause, std::to_wstring(detail.cloudResult)});
    }
    default: return {};
    }
}

// TRUE means the command may go ahead. On FALSE, message holds the reason, and failed tells the
// cases apart: TRUE when the device did not answer or refused the typed password, FALSE when the
// user cancelled. A device without this kind of gate returns TRUE before failed is written.
BOOL VerifyDevicePassword(std::wstring& message, BOOL* failed, DeviceReply* reply, HeldDevice held) {
    IDeviceMgr* mgr = GetDeviceMgr();
    // Set before the early return, so a caller reads Unknown when no request was made.
    if (reply) *reply = DeviceReply::Unknown;
    // Copied once, so that the gate and the messages below speak of the same device.
    const DevConnectInfo device = held ? held->device : mgr->GetCurDevice();
    // Other devices guard their commands otherwise, or not at all.
    if (GetConnectionKind(device.ConnKind).Password != DevicePasswordGate::EachCommand) return TRUE;
    if (failed) *failed = FALSE;
    // A device that does not answer judged no password: asking for one, or
    // blaming the one typed, would send the user the wrong way. Why it did not
    // is what the request found (silence, garbage, a late answer, the port).
    auto unanswered = [&](const auto& answer) {
        if (failed) *failed = TRUE;
        // These three replies name no cause, and DeviceReplyText has no words for them, so the
        // plain no-answer text stands in and message is not left empty.
        const DeviceReply why = answer.reply == DeviceReply::Answered || answer.reply == DeviceReply::Unknown ||
                                        answer.reply == DeviceReply::Refused
                                    ? DeviceReply::NoAnswer
                                    : answer.reply;
        message = DeviceReplyText(why, device, answer.detail);
        return FALSE;
    };
    // The user who stops waiting for the device has cancelled.
    auto cancelled = [&] {
        message = LoadLangString(kStrPasswordRequired);
        return FALSE;
    };
    // Asked off the window's thread: the device may take its time.
    auto check = [reply, held](std::optional<std::wstring> password) {
        // The password is captured by value because the request may still run on the lane after
        // the user stopped waiting and this function returned.
        auto answer = WaitForDevice(
            nullptr,
            [password](IDeviceMgr& d) {
                // A missing password and an empty one both go to the device as null.
                return d.CheckPassword(password && !password->empty() ? password->c_str() : nullptr);
            },
            held);
        // Written only when an answer came: if the user gives up on the second check, reply still
        // holds that of the first.
        if (answer && reply) *reply = answer->reply;
        return answer;
    };
    // Asked without a password first, so the user is prompted only when the device refuses that.
    const auto first = check(std::nullopt);
    if (!first) return cancelled();
    switch (first->value) {
    case PasswordAnswer::Accepted: return TRUE;
    case PasswordAnswer::NoAnswer: return unanswered(*first);
    case PasswordAnswer::Refused: break;
    }

    std::wstring password;
    if (!AskDevicePassword(password)) return cancelled();
    // The typed password gets one try; a refusal ends the check, and another try needs a new call.
    const auto typed = check(password);
    if (!typed) return cancelled();
    switch (typed->value) {
    case PasswordAnswer::Accepted: return TRUE;
    case PasswordAnswer::NoAnswer: return unanswered(*typed);
    case PasswordAnswer::Refused: break;
    }
    if (failed) *failed = TRUE;
    message = LoadLangString(kStrPasswordRefused);
    return FALSE;
}
