/*
 * Decides which alarm causes a device type offers, turns the stored causes of an SMS receiver into
 * four check boxes and back, checks a typed GPS circle, and sums up a track as texts. The cause
 * numbers 0..3 are both combo values and indices into the box array, so a new cause needs a wider
 * array as well as a table row. What a type supports comes from its model row, and a type without
 * one gets a fallback answer. No state is kept between calls.
 */
#include "app/pages/logic/AlarmRules.h"

#include "foundation/Utility.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "platform/NumText.h"

#include <algorithm>

namespace {

constexpr ComboItem kCauses[] = {
    {AlarmRecordFull, 382}, {AlarmBusError, 383}, {AlarmStorageFault, 384}, {AlarmGpsArea, 560}};

constexpr UINT kStrLatitudeRange = 592;
constexpr UINT kStrLongitudeRange = 593;
constexpr UINT kStrRadiusTooSmall = 594;
constexpr double kMinAreaRadius = 50.0;

bool IsStorageCause(int cause) { return cause == AlarmRecordFull || cause == AlarmStorageFault; }

// Calendar seconds of a local time; differences of them are wall-clock
// differences. A time no calendar holds counts as 0.
std::int64_t TrackSeconds(const SYSTEMTIME& st) {
    const std::int64_t s = plat::UtcToSeconds(st);
    return s < 0 ? 0 : s;
}

}  // namespace

std::span<const ComboItem> AlarmCauseTable() { return kCauses; }

std::vector<ComboItem> DoCauseOptions(int type) {
    const DeviceModelRow* row = ModelRowOf(type);
    if (!row) return {};
    const bool storage = row->HasStorage != 0;
    const bool area = row->GnssMask != 0 && !GetModelTraits(type).NoGpsAreaAlarm;
    std::vector<ComboItem> out;
    for (const ComboItem& c : kCauses) {
        const int v = static_cast<int>(c.value);
        if ((IsStorageCause(v) && !storage) || (v == AlarmGpsArea && !area)) continue;
        out.push_back(c);
    }
    return out;
}

bool SmsCausesAllowed(int type, bool previous) {
    const DeviceModelRow* row = ModelRowOf(type);
    return row ? row->HasStorage != 0 : previous;
}

std::array<bool, 4> SmsCauseBoxes(const std::vector<int>& causes, bool storageAllowed) {
    std::array<bool, 4> boxes{};
    for (int c : causes)
        if (c >= 0 && c < 4 && (storageAllowed || !IsStorageCause(c))) boxes[static_cast<size_t>(c)] = true;
    return boxes;
}

std::vector<int> SmsCausesFromBoxes(const std::array<bool, 4>& boxes) { return SmsCausesFromBoxes(boxes, {}, true); }

std::vector<int> SmsCausesFromBoxes(const std::array<bool, 4>& boxes, const std::vector<int>& loaded, bool storageAllowed) {
    // The range test comes first, so a cause that passes is a valid index into boxes; the loop
    // over the loaded causes relies on that.
    const auto shown = [storageAllowed](int c) { return c >= 0 && c < 4 && (storageAllowed || !IsStorageCause(c)); };
    // The loaded list in its order: a shown cause stays while its box is ticked.
    std::vector<int> causes;
    for (int c : loaded)
        if (!shown(c) || boxes[static_cast<size_t>(c)]) causes.push_back(c);
    // Newly ticked causes go to the end in ascending order. Loaded {7, 3, 1} with boxes 1 and 2
    // ticked keeps 7 and 1, drops 3 and appends 2, giving {7, 1, 2}.
    for (int c = 0; c < 4; ++c)
        if (boxes[static_cast<size_t>(c)] && std::find(causes.begin(), causes.end(), c) == causes.end()) causes.push_back(c);
    return causes;
}

GpsAreaCheck CheckGpsArea(const GpsAreaCfg& typed) {
    GpsAreaCheck r{0, typed};
    const double lat = plat::ParseDoublePrefix(typed.CircleCLat);
    // The negated range test also rejects a NaN, for which both comparisons are false.
    if (!(lat >= -90.0 && lat <= 90.0)) {
        r.errorId = kStrLatitudeRange;
        return r;
    }
    r.area.CircleCLat = plat::WFormat(L"%.6f", lat);
    const double lon = plat::ParseDoublePrefix(typed.CircleCLong);
    if (!(lon >= -180.0 && lon <= 180.0)) {
        r.errorId = kStrLongitudeRange;
        return r;
    }
    r.area.CircleCLong = plat::WFormat(L"%.6f", lon);
    const double radius = plat::ParseDoublePrefix(typed.CircleRadius);
    // The limit applies to the number before rounding: 49.999 is refused although "%.2f" would
    // print it as 50.00.
    if (!(radius >= kMinAreaRadius)) {
        r.errorId = kStrRadiusTooSmall;
        return r;
    }
    r.area.CircleRadius = plat::WFormat(L"%.2f", radius);
    return r;
}

TrackSummary SummariseTrack(const std::vector<SYSTEMTIME>& times) {
    TrackSummary summary;
    // Without points minmax_element would return the end iterator, which must not be dereferenced
    // below.
    if (times.empty()) return summary;
    // The files may come in any order: the earliest and latest points bound the track.
    auto [first, last] = std::minmax_element(times.begin(), times.end(), [](const SYSTEMTIME& a, const SYSTEMTIME& b) {
        return TrackSeconds(a) < TrackSeconds(b);
    });
    summary.any = true;
    summary.start = SystemTimeToText(*first);
    summary.end = SystemTimeToText(*last);
    summary.duration = FormatTrackDuration(TrackSeconds(*last) - TrackSeconds(*first));
    return summary;
}

std::wstring FormatTrackDuration(std::int64_t seconds) {
    // The parts are not padded: 3605 seconds give "1:0:5".
    return plat::WFormat(L"%lld:%ld:%ld", static_cast<long long>(seconds / 3600),
                         static_cast<long>(seconds % 3600 / 60), static_cast<long>(seconds % 60));
}
