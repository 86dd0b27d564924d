/*
 * Holds the event and action type tables with the lookups of their texts, and converts GPS
 * coordinates between degrees, field text and the coded word of the record. The four name and
 * description getters share one row search, and an unknown type ends as an empty string. The text
 * conversions go through the same encode and decode pair, so one place sets limits, rounding and
 * sign.
 */
#include "app/pages/logic/TriggerTables.h"

#include "foundation/LangResource.h"
#include "platform/NumText.h"

#include <algorithm>
#include <cmath>

namespace {

// The text ids must be listed, not computed from the type: the last two rows leave the run that
// starts at 1098.
constexpr TriggerTypeRow kEventRows[] = {
    {TrgEventDi, 1098, 1099},
    {TrgEventCanMsg, 1100, 1101},
    {TrgEventKey, 1102, 1103},
    {TrgEventGpsArea, 1104, 1105},
    {TrgEventStorageCard, 1106, 1107},
    {TrgEventRecordFull, 1108, 1109},
    {TrgEventMsgTimeout, 1110, 1111},
    {TrgEventDbcSignal, 1112, 1113},
    {TrgEventPowerOnTimer, 202, 203},
    {TrgEventVinAcquired, 132, 133},
};

constexpr TriggerTypeRow kActionRows[] = {
    {TrgActionDo, 1114, 1115},
    {TrgActionSendCan, 1116, 1117},
    {TrgActionBuzzer, 1118, 1119},
    {TrgActionRecord, 1120, 1121},
    {TrgActionRecordTrigger, 1122, 1123},
    {TrgActionCloudEvent, 1124, 1125},
    {TrgActionVinGet, 157, 158},
};

const TriggerTypeRow* FindRow(std::span<const TriggerTypeRow> rows, int type) {
    auto it = std::find_if(rows.begin(), rows.end(), [type](const TriggerTypeRow& r) { return r.type == type; });
    // The pointer leads into the table behind the span, not into the span itself. The tables here
    // have static lifetime, so it stays valid after the return.
    return it == rows.end() ? nullptr : &*it;
}

std::wstring RowText(std::span<const TriggerTypeRow> rows, int type, bool desc) {
    const TriggerTypeRow* row = FindRow(rows, type);
    if (!row) return {};
    return LoadLangString(desc ? row->descId : row->nameId);
}

constexpr double kMicroDegrees = 1000000.0;

}  // namespace

std::span<const TriggerTypeRow> TriggerEventTable() { return kEventRows; }
std::span<const TriggerTypeRow> TriggerActionTable() { return kActionRows; }

std::wstring GetTriggerEventName(int type) { return RowText(kEventRows, type, false); }
std::wstring GetTriggerEventDesc(int type) { return RowText(kEventRows, type, true); }
std::wstring GetTriggerActionName(int type) { return RowText(kActionRows, type, false); }
std::wstring GetTriggerActionDesc(int type) { return RowText(kActionRows, type, true); }

std::uint32_t EncodeGpsDegrees(double degrees, double limit) {
    // Must come first: NaN compares false with both limits, so clamp would let it through to an
    // integer conversion that has no defined result.
    if (std::isnan(degrees)) return 0;
    // With the limits from the header the magnitude is at most 180000000, which leaves bit 31 free
    // for the sign.
    degrees = std::clamp(degrees, -limit, limit);
    // Rounded, not truncated: "%.6f" of a stored value must read back as the same value.
    const auto magnitude = static_cast<std::uint32_t>(std::llround(std::fabs(degrees) * kMicroDegrees));
    // -12.5 becomes 12500000 with bit 31 set, 0x80BEBC20. A value such as -0.0000001 rounds to
    // magnitude 0 and gets no sign bit, so zero has a single coding.
    return degrees < 0 && magnitude != 0 ? (magnitude | kGpsSouthWestBit) : magnitude;
}

double DecodeGpsDegrees(std::uint32_t coded, double limit) {
    double degrees = static_cast<double>(coded & ~kGpsSouthWestBit) / kMicroDegrees;
    if ((coded & kGpsSouthWestBit) && degrees != 0) degrees = -degrees;  // no "-0.000000"
    // Needed because 31 bits can hold far more than a valid angle: 0x7FFFFFFF decodes to
    // 2147.483647 and is cut to the limit.
    return std::clamp(degrees, -limit, limit);
}

std::wstring GpsDegreesText(std::uint32_t coded, double limit) {
    return plat::WFormat(L"%.6f", DecodeGpsDegrees(coded, limit));
}

std::uint32_t GpsDegreesFromText(const std::wstring& text, double limit) {
    return EncodeGpsDegrees(plat::ParseDoublePrefix(text), limit);
}

// The maximum itself is still shown: 600 stays 600, 601 becomes 0.
std::uint32_t ShownGpsDwellTime(std::uint32_t stored) { return stored <= kGpsMaxDwellTime ? stored : 0; }
std::uint32_t ShownGpsRadius(std::uint32_t stored) { return stored <= kGpsMaxRadius ? stored : 500; }
