#pragma once
// Rules of the cloud dialogs, kept free of widgets: which account devices can
// be opened and downloaded from, the texts of an account row, the answers to
// adding a device, where a downloaded record file goes, and the device
// password gate and row outcomes of the batch configuration.
#include "app/config/DeviceModelInfo.h"
#include "platform/WinTypes.h"
#include "skyconf/NvxTypes.h"

#include <array>
#include <cstddef>
#include <string>

// Account ---------------------------------------------------------------------------------------

// A fixed-width text field of a cloud record: up to its first zero byte, at
// most `width` bytes (a text of the full width has no terminator).
std::string FixedText(const char* field, std::size_t width);
template <std::size_t N>
std::string FixedText(const char (&field)[N]) {
    return FixedText(field, N);
}

// The devices an account copy lists: its count, at most 100.
int CloudDeviceCount(const NVX_UserData& account);

// Cells of list row `row` (from 0): number from 1, name, cloud ID, model,
// status (0 "在线" 1050, else "离线" 1051; 692 "未知" when the status read
// then is no longer known), serial number, hardware and firmware version.
std::array<std::wstring, 8> CloudDeviceRowTexts(int row, const NVX_DeviceInfo& device, bool statusKnown = true);

// The models a cloud device may be opened as: 3, 4, 7, 12 and 15 to 22.
bool IsCloudModelSupported(int model);
// The model index of a cloud model name: the cloud model table's row, else
// the supported model whose model name is that text (the cloud table has no
// row for every cloud model); -1 for none.
int CloudModelIndex(const std::string& modelName);

// Why row `row` of the account cannot be opened: 704 no row, 1058 a model that
// cannot be opened, 1059 offline; 0 when it can.
UINT CloudOpenRefusal(int row, const NVX_UserData& account);

// Record files can be fetched from every supported model, from a TERVIXFD-PB1
// (16) only with firmware newer than "V1.00.21".
bool CloudDataDownloadAllowed(int model, const std::string& firmware);

// Message of an add-device result: 0 1088 (asks whether to refresh), 7 1052,
// 22 1086, anything else 1053.
UINT CloudAddDeviceMessageId(int result);

// Record-file download ---------------------------------------------------------------------------

// The folder as downloads use it: ending in one '/'.
std::wstring DownloadFolderText(const std::wstring& folder);
// Where a listed file is written: the folder and the last element of the
// device's name. Empty when the name leaves nothing to write to (a device
// must not place files outside the chosen folder).
std::wstring CloudDownloadPath(const std::wstring& folder, const std::string& deviceName);
// A picker's local time as the device's seconds since 1970: negative (not
// representable) becomes 0.
std::uint64_t CloudListTime(std::int64_t secondsSince1970);

// Batch configuration ----------------------------------------------------------------------------

// What the batch start asks before it runs.
enum class BatchPasswordGate {
    None,       // nothing to ask
    Verify,     // the TERVIXFD network gate (VerifyDevicePassword)
    Ask,        // the password prompt, then the device's check
};
// gate: the current device's connection's; state: the password state word
// when it was read (stateRead); verified: a password was accepted in this dialog.
BatchPasswordGate DecideBatchPasswordGate(DevicePasswordGate gate, bool stateRead, int state, bool verified);

// Result code of a row whose device is of another model than the
// configuration: nothing is written to it.
constexpr int kBatchOtherModel = 0x10000;
// Reason string of a failed row: 1058 for another model, else the cloud
// result's reason (BatchReasonId).
UINT BatchRowReasonId(int code);
