#pragma once
// Alarms of the classic loggers' relay outputs and SMS receivers: the causes a
// model offers, the GPS-area check of the area dialog, and the summary of a
// GPS track gathered from GPX files.
#include "app/config/IniIoSections.h"
#include "foundation/ComboItem.h"
#include "platform/SystemTime.h"
#include "platform/WinTypes.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum AlarmCause : int {
    AlarmRecordFull = 0,    // 382 "记录满"
    AlarmBusError = 1,      // 383 "总线错误"
    AlarmStorageFault = 2,  // 384 "存储状态异常"
    AlarmGpsArea = 3,       // 560 "GPS区域"
};

// The four causes in table order, {value, string id}.
std::span<const ComboItem> AlarmCauseTable();
// Causes a DO combo offers on a device type, in table order: 0 and 2 when the model
// has storage alarms (column 13), 1 always, 3 with positioning except on type 12.
// Empty for a type without a model row (the combo then keeps what it has).
std::vector<ComboItem> DoCauseOptions(int type);
// Whether the SMS receivers may use the storage causes 0 and 2 on a device type
// (column 13); previous for a type without a model row.
bool SmsCausesAllowed(int type, bool previous);
// The four cause boxes of an SMS receiver from its stored causes; the storage
// causes stay unchecked when they are not allowed. Other values are ignored.
std::array<bool, 4> SmsCauseBoxes(const std::vector<int>& causes, bool storageAllowed);
// The stored causes from the four boxes: ascending, each once.
std::vector<int> SmsCausesFromBoxes(const std::array<bool, 4>& boxes);
// The same over the causes loaded: those no box shows (a number beyond the
// boxes, a storage cause the model does not offer) stay where they stood.
std::vector<int> SmsCausesFromBoxes(const std::array<bool, 4>& boxes, const std::vector<int>& loaded, bool storageAllowed);

// Checks the area dialog's typed texts in order latitude (592 outside -90..90),
// longitude (593 outside -180..180), radius (594 below 50 m); text that is no
// number reads 0. On success the texts are rewritten "%.6f", "%.6f", "%.2f".
struct GpsAreaCheck {
    UINT errorId = 0;  // 0 when the area is fine
    GpsAreaCfg area;   // the rewritten area (texts checked before a failure are rewritten too)
};
GpsAreaCheck CheckGpsArea(const GpsAreaCfg& typed);

// Start, end and duration texts of a track from its point times (local time).
// The earliest and latest times are used, whatever order the files came in.
struct TrackSummary {
    bool any = false;       // false: no points, the page shows no times
    std::wstring start;     // "%4d-%02d-%02d %02d:%02d:%02d"
    std::wstring end;
    std::wstring duration;  // "h:m:s", hours not limited to 24, e.g. "25:1:1"
};
TrackSummary SummariseTrack(const std::vector<SYSTEMTIME>& times);
// "%lld:%ld:%ld" of hours, minutes and seconds of a number of seconds (90061 -> "25:1:1").
std::wstring FormatTrackDuration(std::int64_t seconds);
