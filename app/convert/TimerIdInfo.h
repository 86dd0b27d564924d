#pragma once
// The identifiers of a timed recording, per channel, and those of them chosen
// for a timed CSV export; plus the check of the device configuration stored
// beside the record files that fills them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Channels 0..10 (CAN 0..7, digital inputs, LIN), as the device configuration numbers them.
constexpr int kTimerIdChannels = 11;
// The identifier dialog offers the CAN channels only.
constexpr int kTimerIdDialogChannels = 8;
// Bit 31 of an identifier value: extended frame.
constexpr std::uint32_t kTimerIdExtended = 0x80000000u;

struct TimerIdInfo {
    std::uint32_t period = 0;  // timed-record period, 0 until read
    std::array<std::vector<std::uint32_t>, kTimerIdChannels> timedIdsAll;
    // Chosen for export; an empty list means all (until the dialog's OK fills it).
    std::array<std::vector<std::uint32_t>, kTimerIdChannels> exportIds;
};

// Some CAN channel has both timed identifiers and identifiers chosen for export.
bool HasExportIds(const TimerIdInfo& ids);

// Codes of CheckTimedRecordConfig.
enum TimedCheckCode : int {
    kTimedCheckOk = 0,
    kTimedCheckNotTimed = 6,      // not a timed recording
    kTimedCheckNoTimedData = 7,   // timed recording that drops intervals without data
    kTimedCheckNoFolder = 9,      // no source folder
    kTimedCheckConfigCount = 14,  // not exactly one ".ini" (and no usable ".json")
};

// Reads the device configuration below the folder: one usable ".json", else
// exactly one ".ini". On success the timed identifiers and the period are
// replaced by the folder's, and the chosen identifiers keep only those the
// folder still has; on failure nothing changes.
int CheckTimedRecordConfig(const std::wstring& folder, TimerIdInfo& ids);
// The two readers; each fills a fresh record (0 on success, else a TimedCheckCode or -1 for the JSON reader).
int ReadTimedJsonConfig(const std::wstring& folder, TimerIdInfo& ids);
int ReadTimedIniConfig(const std::wstring& folder, TimerIdInfo& ids);

// The message of a code of CheckTimedRecordConfig; empty for codes without one.
std::wstring TimedCheckText(int code);

// The identifier dialog's tree: channels 0..7 that have identifiers.
struct TimerIdItem {
    std::uint32_t id = 0;  // with bit 31 for extended frames
    std::wstring text;     // "0x%X " and the frame format
    bool checked = false;
};
struct TimerIdChannel {
    int channel = 0;
    std::wstring text;  // "CAN%d"
    bool checked = false;
    std::vector<TimerIdItem> ids;
};
std::vector<TimerIdChannel> BuildTimerIdTree(const TimerIdInfo& ids);
// OK of the dialog: each shown channel's chosen identifiers become its checked items.
void AcceptTimerIdTree(const std::vector<TimerIdChannel>& tree, TimerIdInfo& ids);
