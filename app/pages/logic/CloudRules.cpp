/*
 * Decides what the cloud dialogs may do with an account's devices and which string explains a
 * refusal or a result. A device record's fixed-width text goes through FixedText, its model name
 * through CloudModelIndex to a model index, and that index to the support test. The UINT results
 * are string ids, and CloudOpenRefusal uses 0 for no objection. No state is kept between calls, so
 * facts such as an accepted password must be passed in.
 */
#include "app/pages/logic/CloudRules.h"

#include "app/device/NetAddressHelpers.h"
#include "app/config/DeviceModelInfo.h"
#include "app/config/IDeviceMgr.h"
#include "app/pages/logic/DeviceTexts.h"
#include "foundation/BuiltinStrings.h"
#include "foundation/LangResource.h"
#include "foundation/Utility.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr UINT kStrOnline = 1050;
constexpr UINT kStrOffline = 1051;
constexpr UINT kStrStatusUnknown = 692;  // "未知"
constexpr UINT kStrSelectFirst = 704;
constexpr UINT kStrNotSupported = 1058;
constexpr UINT kStrDeviceOffline = 1059;
constexpr UINT kStrAdded = 1088;
constexpr UINT kStrInvalidId = 1052;
constexpr UINT kStrAlreadyAdded = 1086;
constexpr UINT kStrAddFailed = 1053;

constexpr int kAddOk = 0;
constexpr int kAddInvalidId = 7;
constexpr int kAddAlreadyAdded = 22;

}  // namespace

std::string FixedText(const char* field, std::size_t width) {
    // The search is bounded by width because a full field has no zero byte, and a plain C-string
    // read would run on into the next field.
    const void* end = std::memchr(field, 0, width);
    return std::string(field, end ? static_cast<const char*>(end) - field : width);
}

int CloudDeviceCount(const NVX_UserData& account) {
    // Clamping the reported count also bounds the row index that CloudOpenRefusal uses on the
    // device array.
    return static_cast<int>(std::min<std::uint32_t>(account.deviceCount, kNvxMaxDevices));
}

std::array<std::wstring, 8> CloudDeviceRowTexts(int row, const NVX_DeviceInfo& d, bool statusKnown) {
    return {std::to_wstring(row + 1),
            AnsiToWide(FixedText(d.devname)),
            AnsiToWide(FixedText(d.devid)),
            AnsiToWide(FixedText(d.model)),
            LoadLangString(!statusKnown ? kStrStatusUnknown : d.status == 0 ? kStrOnline : kStrOffline),
            AnsiToWide(FixedText(d.Serial)),
            AnsiToWide(FixedText(d.HwVer)),
            AnsiToWide(FixedText(d.FwVer))};
}

bool IsCloudModelSupported(int model) { return GetModelTraits(model).CloudDeviceList; }

int CloudModelIndex(const std::string& modelName) {
    if (const int model = GetModelByCloudModelName(modelName); model >= 0) return model;
    // An empty name must not reach the scan, where it could match a model whose built-in name is
    // empty.
    if (modelName.empty()) return -1;
    for (int model = 0; model < kDeviceModelCount; ++model) {
        if (!IsCloudModelSupported(model)) continue;
        std::wstring name;
        // Built-in names are wide and the cloud's is a byte string, so both are compared as ANSI;
        // the lowest matching index wins.
        if (LoadBuiltinString(static_cast<UINT>(GetModelNameStringId(model)), name) && WideToAnsi(name) == modelName)
            return model;
    }
    return -1;
}

UINT CloudOpenRefusal(int row, const NVX_UserData& account) {
    // This test has to come first, since the next line indexes the array with row. The model is
    // tested before the status, so an unsupported device that is also offline reports the model.
    if (row < 0 || row >= CloudDeviceCount(account)) return kStrSelectFirst;
    const NVX_DeviceInfo& device = account.devices[row];
    if (!IsCloudModelSupported(CloudModelIndex(FixedText(device.model)))) return kStrNotSupported;
    if (device.status != 0) return kStrDeviceOffline;
    return 0;
}

bool CloudDataDownloadAllowed(int model, const std::string& firmware) {
    if (!IsCloudModelSupported(model)) return false;
    const char* last = GetModelTraits(model).LastFirmwareWithoutCloudData;
    // A null limit puts no condition on the firmware. The comparison is strict, so the limit
    // version itself is still refused.
    return !last || CompareVersion(firmware.c_str(), last) > 0;
}

UINT CloudAddDeviceMessageId(int result) {
    switch (result) {
    case kAddOk: return kStrAdded;
    case kAddInvalidId: return kStrInvalidId;
    case kAddAlreadyAdded: return kStrAlreadyAdded;
    default: return kStrAddFailed;
    }
}

std::wstring DownloadFolderText(const std::wstring& folder) {
    // An empty folder stays empty, as adding '/' would turn it into the root directory.
    if (folder.empty() || folder.back() == L'/') return folder;
    return folder + L'/';
}

std::wstring CloudDownloadPath(const std::wstring& folder, const std::string& deviceName) {
    const std::wstring name = SafeBaseName(AnsiToWide(deviceName));
    // Returning the folder alone would look like a usable path, so the caller must test for empty
    // before it opens a file.
    if (name.empty()) return {};
    return DownloadFolderText(folder) + name;
}

std::uint64_t CloudListTime(std::int64_t secondsSince1970) {
    return secondsSince1970 < 0 ? 0 : static_cast<std::uint64_t>(secondsSince1970);
}

BatchPasswordGate DecideBatchPasswordGate(DevicePasswordGate gate, bool stateRead, int state, bool verified) {
    // For this gate the state word plays no part, whether it was read or not.
    if (gate == DevicePasswordGate::EachCommand) return BatchPasswordGate::Verify;
    if (!stateRead) return BatchPasswordGate::None;
    // The low three bytes are separate flags. 0x010101 asks until a password has been verified,
    // 0x000101 asks even after that because byte 2 is zero, and 0x000001 asks nothing.
    const bool supported = (state & 0xFF) != 0;
    const bool enabled = (state >> 8 & 0xFF) != 0;
    const bool byte2 = (state >> 16 & 0xFF) != 0;
    if (supported && enabled && (!byte2 || !verified)) return BatchPasswordGate::Ask;
    return BatchPasswordGate::None;
}

UINT BatchRowReasonId(int code) { return code == kBatchOtherModel ? kStrNotSupported : BatchReasonId(code); }
