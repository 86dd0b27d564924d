#pragma once
// Data-content and message time-out detection of the classic USB loggers:
// option tables, the stop-alarm choices a model offers and their note, the
// rule the add button proposes, list cells and list editing, the period text
// and the clamps of the item dialogs.
#include "app/config/IniTriggerSections.h"
#include "foundation/ComboItem.h"
#include "platform/WinTypes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

constexpr std::uint32_t kDetectExtBit = 1u << 30;           // frame-format bit of the ID words
constexpr std::uint32_t kDetectMinPeriod = 10;              // ms
constexpr std::uint32_t kDetectMaxPeriod = 86400000;        // ms, 24 hours
constexpr int kDetectMaxDelay = 3600;                       // s
constexpr std::uint32_t kMsgFlagFd = 1u << 4;               // PeriodMsgTimeout::MsgFlag: CAN FD frame
constexpr std::uint32_t kMsgFlagExt = 1u << 6;              // PeriodMsgTimeout::MsgFlag: extended ID

// Detect mode: 0 "持续侦测" (774), 1 "单次侦测" (775).
std::span<const ComboItem> DetectModeOptions();
// DI edge that stops the alarm: 0 "下降沿" (780), 1 "上升沿" (781).
std::span<const ComboItem> DetectEdgeOptions();
// Every stop-alarm choice: 0 DI0 (776), 1 DI1 (777), 2 key (778), 3 the device itself (779).
std::span<const ComboItem> DetectStopTable();
// Stop-alarm choices of a device type: 0 DI0 (776) when it has a DI, 1 DI1 (777)
// with two, 2 key (778) with a key (or no row), 3 the device itself (779) always.
std::vector<ComboItem> DetectStopOptions(int type);

// What the stop-alarm choice does to the page: the edge combo is shown (1),
// hidden (0) or left as it is (-1), and the note's string id (792, 793 or 782).
struct DetectStopNote {
    int showEdge;
    UINT noteId;
};
DetectStopNote DetectStopNoteRule(int stopCon);

// Sameness of two rules: all fields equal.
bool IsSameDataRule(const DataDetectRule& a, const DataDetectRule& b);
bool IsSameTimeoutRule(const TimeoutDetectRule& a, const TimeoutDetectRule& b);

// The rule Add proposes: a copy of the last rule in use, else channel 0, ID code 0
// with mask FFFFFFFF, length 8, data mask all ones and code 0; bit 30 of the mask is set.
DataDetectRule ProposeDataDetectRule(const DataDetectCfg& cfg);
// The rule Add proposes: a copy of the last rule in use, else {channel 0, ID 0, standard, 1000 ms}.
TimeoutDetectRule ProposeTimeoutDetectRule(const TimeoutDetectCfg& cfg);

// List cells: row number from 0, channel, frame type (449/450 by bit 30), "%08X" ID
// code and mask, data code and mask as the rightmost 2 x DataLen digits.
std::array<std::wstring, 7> DataDetectRowTexts(int row, const DataDetectRule& rule);
// List cells: row number from 0, channel, "0x%X" ID, frame type (449/450), period text.
std::array<std::wstring, 5> TimeoutDetectRowTexts(int row, const TimeoutDetectRule& rule);
// Period text: "%u ms" below 1 s, "%.3f s" below 1 min, "%.2f min" below 1 hour,
// else "%.2f hour"; divided in single precision as the device tools show it.
std::wstring FormatDetectPeriod(std::uint32_t ms);

// Item dialogs ------------------------------------------------------------------------------
// An identifier limited to its frame format (0x1FFFFFFF extended, else 0x7FF).
std::uint32_t ClampDetectId(std::uint32_t id, bool ext);
// A typed period (read as a signed number, taken unsigned) limited to 86400000;
// the final form (focus loss, OK) also raises it to 10 when it is 10 or less.
std::uint32_t ClampDetectPeriod(int typed, bool final);
// The delay edit's text after a change: empty stays empty; else the number taken
// unsigned and limited to 3600 ("4000" and "-5" give "3600"), as "%d".
std::wstring ClampDetectDelayText(const std::wstring& text);
// ID words of a data-detection rule after a frame-type choice: bit 30 of the code
// set (extended) or cleared, bit 30 of the mask set.
void ApplyDetectFrameType(std::uint32_t& code, std::uint32_t& mask, bool ext);
// MsgFlag of a watched CAN FD frame: only bit 6 (extended) and bit 4 (CAN FD).
std::uint32_t BuildMsgTimeoutFlag(bool ext, bool fd);

// List editing over a block with Num rules in use (Num read as 0..16) -----------------------
// Append: 769 when 16 rules are in use, 770 when an equal rule is in use, else 0 (appended).
template <class Cfg, class Rule, class Same>
UINT AddDetectRule(Cfg& cfg, const Rule& rule, Same same);
// Replace rule i: 770 when another rule in use equals it, else 0 (replaced); 0 and nothing for a bad i.
template <class Cfg, class Rule, class Same>
UINT ReplaceDetectRule(Cfg& cfg, int i, const Rule& rule, Same same);
// Remove rule i, later rules move up; returns the index to select (-1 when none is left).
template <class Cfg>
int RemoveDetectRule(Cfg& cfg, int i);
// Swap rule i with its neighbour above (up) or below; returns the moved rule's index.
template <class Cfg>
int MoveDetectRule(Cfg& cfg, int i, bool up);

// ---------------------------------------------------------------------------------------------

namespace detect_detail {
template <class Cfg>
int InUse(const Cfg& cfg) {
    return std::clamp<int>(cfg.Num, 0, static_cast<int>(cfg.Rules.size()));
}
template <class Cfg, class Rule, class Same>
bool HasSame(const Cfg& cfg, const Rule& rule, int skip, Same same) {
    for (int k = 0; k < InUse(cfg); ++k)
        if (k != skip && same(cfg.Rules[static_cast<size_t>(k)], rule)) return true;
    return false;
}
}  // namespace detect_detail

template <class Cfg, class Rule, class Same>
UINT AddDetectRule(Cfg& cfg, const Rule& rule, Same same) {
    const int n = detect_detail::InUse(cfg);
    if (n >= static_cast<int>(cfg.Rules.size())) return 769;
    if (detect_detail::HasSame(cfg, rule, -1, same)) return 770;
    cfg.Rules[static_cast<size_t>(n)] = rule;
    cfg.Num = n + 1;
    return 0;
}

template <class Cfg, class Rule, class Same>
UINT ReplaceDetectRule(Cfg& cfg, int i, const Rule& rule, Same same) {
    if (i < 0 || i >= detect_detail::InUse(cfg)) return 0;
    if (detect_detail::HasSame(cfg, rule, i, same)) return 770;
    cfg.Rules[static_cast<size_t>(i)] = rule;
    return 0;
}

template <class Cfg>
int RemoveDetectRule(Cfg& cfg, int i) {
    const int n = detect_detail::InUse(cfg);
    if (i < 0 || i >= n) return n > 0 ? std::min(std::max(i, 0), n - 1) : -1;
    for (int k = i; k + 1 < n; ++k) cfg.Rules[static_cast<size_t>(k)] = cfg.Rules[static_cast<size_t>(k + 1)];
    cfg.Num = n - 1;
    return n - 1 == 0 ? -1 : std::min(i, n - 2);
}

template <class Cfg>
int MoveDetectRule(Cfg& cfg, int i, bool up) {
    const int n = detect_detail::InUse(cfg);
    const int j = up ? i - 1 : i + 1;
    if (i < 0 || i >= n || j < 0 || j >= n) return i;
    std::swap(cfg.Rules[static_cast<size_t>(i)], cfg.Rules[static_cast<size_t>(j)]);
    return j;
}
