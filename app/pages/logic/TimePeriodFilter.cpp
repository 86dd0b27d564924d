/*
 * Formats, lists and checks daily time periods held as seconds after midnight. The list text shows
 * the stored numbers as they are, while TimeOfDay forces them into the range a picker can display.
 */
#include "app/pages/logic/TimePeriodFilter.h"

#include "foundation/LangResource.h"
#include "platform/NumText.h"

#include <algorithm>

namespace {

constexpr ComboItem kConditions[] = {{0, 647}, {1, 648}};
constexpr int kDaySeconds = 24 * 3600;

// As stored, without the picker's bounds.
std::wstring HourMinuteText(std::int32_t seconds) {
    // 34200 seconds give 9 hours and a rest of 1800, which is 30 minutes: "09:30".
    return plat::WFormat(L"%02d:%02d", seconds / 3600, seconds % 3600 / 60);
}

}  // namespace

std::wstring FormatTimePeriod(const TimePeriodFilter& filter) {
    // Cond is used as an array index below, so other values must leave here.
    if (filter.Cond != 0 && filter.Cond != 1) return {};
    return LoadLangString(kConditions[filter.Cond].stringId) + L" " + HourMinuteText(filter.StartSec) + L"-" +
           HourMinuteText(filter.EndSec);
}

std::span<const ComboItem> TimePeriodConditions() { return kConditions; }

std::vector<ChannelItem> SortedChannelItems(int n) {
    std::vector<ChannelItem> items;
    for (int i = 0; i < n; ++i) items.push_back({plat::WFormat(L"%d", i), i});
    // Compares text, not numbers, which puts "10" ahead of "2"; value still carries the channel
    // index.
    std::stable_sort(items.begin(), items.end(),
                     [](const ChannelItem& a, const ChannelItem& b) { return a.text < b.text; });
    return items;
}

HourMinute TimeOfDay(std::int32_t seconds) {
    // The upper bound is 86340, the last whole minute, so 86400 shows 23:59 and not 24:00.
    const int s = std::clamp(seconds, 0, kDaySeconds - 60);
    return {s / 3600, s % 3600 / 60};
}

// Equal times are refused, and so is a period across midnight such as 22:00 to 06:00.
UINT CheckTimePeriod(std::int32_t startSec, std::int32_t endSec) { return startSec < endSec ? 0 : 665; }
