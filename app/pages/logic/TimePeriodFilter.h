#pragma once
// A daily time window of one CAN channel, inside or outside of which data
// pass: the record, its list text and the checks and lists of its dialog.
#include "foundation/ComboItem.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct TimePeriodFilter {
    std::int32_t Cond = 0;      // 0 inside the period, 1 outside
    std::int32_t StartSec = 0;  // seconds after midnight, whole minutes
    std::int32_t EndSec = 0;    // after StartSec
    std::int32_t Chn = 0;
    bool operator==(const TimePeriodFilter&) const = default;
};

// "范围内 08:00-09:30": the condition text and start and end as hours and
// minutes; empty for a condition other than 0 and 1.
std::wstring FormatTimePeriod(const TimePeriodFilter& filter);

// Conditions: 0 "范围内" (647), 1 "范围外" (648).
std::span<const ComboItem> TimePeriodConditions();
// Channel entries "0" .. "n-1" (value = index) ordered by their text as the
// sorted list shows them: 0, 1, 10, 11, 2, ...
struct ChannelItem {
    std::wstring text;
    int value;
};
std::vector<ChannelItem> SortedChannelItems(int n);

// Hour and minute a picker shows for seconds after midnight (seconds dropped;
// values outside the day are kept within 00:00..23:59).
struct HourMinute {
    int hour;
    int minute;
};
HourMinute TimeOfDay(std::int32_t seconds);
// The refusal at OK: 665 unless the period ends after it starts; else 0.
UINT CheckTimePeriod(std::int32_t startSec, std::int32_t endSec);
