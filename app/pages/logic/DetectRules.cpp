/*
 * Supplies the choices, proposed rules, list cells and input limits for the two kinds of detection
 * rule. A data rule carries its frame format as bit 30 inside the ID words, while a time-out rule
 * has a separate Ext field, so the two are compared and shown differently. The proposals read the
 * list through InUse, and the sameness tests have the form the list templates take as their Same
 * argument. Nothing here keeps state between calls.
 */
#include "app/pages/logic/DetectRules.h"

#include "app/device/DeviceUtility.h"
#include "app/pages/logic/ConditionRules.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "platform/NumText.h"

namespace {

constexpr ComboItem kModeOptions[] = {{0, 774}, {1, 775}};
constexpr ComboItem kStopOptions[] = {{0, 776}, {1, 777}, {2, 778}, {3, 779}};
constexpr ComboItem kEdgeOptions[] = {{0, 780}, {1, 781}};

constexpr UINT kStrNoteDi = 792;
constexpr UINT kStrNoteKey = 793;
constexpr UINT kStrNoteBuzzer = 782;

}  // namespace

std::span<const ComboItem> DetectModeOptions() { return kModeOptions; }
std::span<const ComboItem> DetectEdgeOptions() { return kEdgeOptions; }
std::span<const ComboItem> DetectStopTable() { return kStopOptions; }

std::vector<ComboItem> DetectStopOptions(int type) {
    const DeviceModelRow* row = ModelRowOf(type);
    const int di = row ? row->DiCount : 0;
    // A type without a model row has no DI but does get the key, so it is offered choices 2 and 3.
    const bool key = !row || row->HasKey != 0;
    std::vector<ComboItem> out;
    // Entries keep their table numbers when others are left out. With one DI and no key the list
    // holds 0 and 3, so a selection must be read by its number, not its position.
    if (di > 0) out.push_back(kStopOptions[0]);
    if (di > 1) out.push_back(kStopOptions[1]);
    if (key) out.push_back(kStopOptions[2]);
    out.push_back(kStopOptions[3]);
    return out;
}

DetectStopNote DetectStopNoteRule(int stopCon) {
    switch (stopCon) {
        case 0:
        case 1: return {1, kStrNoteDi};
        case 2: return {0, kStrNoteKey};
        case 3: return {0, kStrNoteBuzzer};
        default: return {-1, kStrNoteBuzzer};
    }
}

bool IsSameDataRule(const DataDetectRule& a, const DataDetectRule& b) {
    // The frame format needs no test of its own: it is bit 30 of IDMask and IDFilter, so rules
    // differing only in format already differ here.
    return a.Chn == b.Chn && a.IDMask == b.IDMask && a.IDFilter == b.IDFilter && a.DataLen == b.DataLen &&
           a.DataMask == b.DataMask && a.DataFilter == b.DataFilter;
}

bool IsSameTimeoutRule(const TimeoutDetectRule& a, const TimeoutDetectRule& b) {
    return a.Chn == b.Chn && a.ID == b.ID && a.Ext == b.Ext && a.Period == b.Period;
}

DataDetectRule ProposeDataDetectRule(const DataDetectCfg& cfg) {
    DataDetectRule rule;
    // InUse limits Num to the size of Rules, so n - 1 is a valid index even when the stored count
    // is out of range.
    if (const int n = detect_detail::InUse(cfg); n > 0) {
        rule = cfg.Rules[static_cast<size_t>(n - 1)];
    } else {
        rule.IDMask = 0xFFFFFFFFu;
        rule.DataLen = 8;
        rule.DataMask = ~0ull;
    }
    rule.IDMask |= kDetectExtBit;  // the frame format always takes part in the match
    return rule;
}

TimeoutDetectRule ProposeTimeoutDetectRule(const TimeoutDetectCfg& cfg) {
    // An unchanged copy equals the rule it came from, so AddDetectRule with IsSameTimeoutRule does
    // not append it until a field is changed.
    if (const int n = detect_detail::InUse(cfg); n > 0) return cfg.Rules[static_cast<size_t>(n - 1)];
    TimeoutDetectRule rule;
    rule.Period = 1000;
    return rule;
}

std::array<std::wstring, 7> DataDetectRowTexts(int row, const DataDetectRule& rule) {
    // The ID words are printed whole, format bit included: extended ID 0x123 appears as
    // "40000123".
    return {std::to_wstring(row),
            std::to_wstring(rule.Chn),
            GetFrameFormatText((rule.IDFilter & kDetectExtBit) ? TRUE : FALSE),
            plat::WFormat(L"%08X", rule.IDFilter),
            plat::WFormat(L"%08X", rule.IDMask),
            DataWordToText(rule.DataFilter, rule.DataLen),
            DataWordToText(rule.DataMask, rule.DataLen)};
}

std::array<std::wstring, 5> TimeoutDetectRowTexts(int row, const TimeoutDetectRule& rule) {
    return {std::to_wstring(row), std::to_wstring(rule.Chn), plat::WFormat(L"0x%X", rule.ID),
            GetFrameFormatText(rule.Ext ? TRUE : FALSE), FormatDetectPeriod(rule.Period)};
}

std::wstring FormatDetectPeriod(std::uint32_t ms) {
    const float value = static_cast<float>(ms);
    // The unit is chosen from the exact milliseconds, before rounding: 1500 gives "1.500 s" and
    // 90000 "1.50 min", but 3599999 is still below an hour and shows as "60.00 min".
    if (ms < 1000) return plat::WFormat(L"%u ms", ms);
    if (ms < 60000) return plat::WFormat(L"%.3f s", static_cast<double>(value / 1000.0f));
    if (ms < 3600000) return plat::WFormat(L"%.2f min", static_cast<double>(value / 60000.0f));
    return plat::WFormat(L"%.2f hour", static_cast<double>(value / 3600000.0f));
}

std::uint32_t ClampDetectId(std::uint32_t id, bool ext) {
    // Too large an ID is lowered to the limit, not masked: standard 0x800 becomes 0x7FF, not 0.
    return std::min(id, static_cast<std::uint32_t>(ext ? kMaxExtId : kMaxStdId));
}

std::uint32_t ClampDetectPeriod(int typed, bool final) {
    // A negative number turns into a huge unsigned one, so -1 ends at the maximum.
    std::uint32_t v = std::min(static_cast<std::uint32_t>(typed), kDetectMaxPeriod);
    // Before the final call small values stay, so that 5 can still grow into 500 while it is being
    // typed.
    if (final && v <= kDetectMinPeriod) v = kDetectMinPeriod;
    return v;
}

std::wstring ClampDetectDelayText(const std::wstring& text) {
    // Returning early lets the field be cleared without a number being written back.
    if (text.empty()) return text;
    const auto v = std::min(static_cast<std::uint32_t>(plat::ParseIntPrefix(text)),
                            static_cast<std::uint32_t>(kDetectMaxDelay));
    return std::to_wstring(v);
}

void ApplyDetectFrameType(std::uint32_t& code, std::uint32_t& mask, bool ext) {
    // Code 0x123 becomes 0x40000123 for extended. The mask bit is set for standard as well, since
    // a cleared code bit counts only when it is compared.
    code = ext ? (code | kDetectExtBit) : (code & ~kDetectExtBit);
    mask |= kDetectExtBit;
}

// The extended flag here is bit 6, not bit 30 of the ID words; both flags together give 0x50.
std::uint32_t BuildMsgTimeoutFlag(bool ext, bool fd) { return (ext ? kMsgFlagExt : 0u) | (fd ? kMsgFlagFd : 0u); }
