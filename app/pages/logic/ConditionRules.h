#pragma once
// Conditions of classic recording and of the upload filter (CanIdCondition):
// when two are the same, their list texts, the checks of the ID condition
// dialog and of identifier ranges, the timed-recording overlap and ID count,
// the trigger kinds a model offers, and the texts of masked ID, data and
// custom-data edits.
#include "app/config/IniTriggerSections.h"
#include "foundation/ComboItem.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// Comparison words of a frame-ID condition (CanIdCondition::Op).
enum CanIdCompare : std::int32_t {
    CmpEqual = 0,
    CmpNotEqual = 1,
    CmpLess = 2,
    CmpLessEqual = 3,
    CmpGreater = 4,
    CmpGreaterEqual = 5,
    CmpInRange = 6,
    CmpOutOfRange = 7,
};

constexpr std::int32_t kMaxStdId = 0x7FF;
constexpr std::int32_t kMaxExtId = 0x1FFFFFFF;
constexpr int kClassicTriggerListMax = 128;  // conditions of pre-trigger recording

// Sameness --------------------------------------------------------------------------------
// Trigger lists: different Type differ; Type 0 compares Op to the end, Type 1 the
// channel (Op), Type 3 channel and edge (Op, IdS); two Type 2 (key) are the same.
bool IsSameCondition(const CanIdCondition& a, const CanIdCondition& b);
// Upload-filter rows: Type 0 as above; Type 1 (time period) compares condition,
// start and end (Op, IdS, IdL), not the channel.
bool IsSameUploadFilter(const CanIdCondition& a, const CanIdCondition& b);
// Index of the first entry other than skip that IsSameCondition / IsSameUploadFilter holds for; -1 when none.
int FindSameCondition(const std::vector<CanIdCondition>& list, const CanIdCondition& cond, int skip = -1);
int FindSameUploadFilter(const std::vector<CanIdCondition>& list, const CanIdCondition& cond, int skip = -1);
// Adding (skip -1) or replacing entry skip of a pre-trigger list: 351 when adding
// to 128 or more entries, 350 when the same condition is there, else 0.
UINT CheckTriggerCondition(const std::vector<CanIdCondition>& list, const CanIdCondition& cond, int skip = -1);

// Texts -------------------------------------------------------------------------------------
// Text of a comparison word: strings 451 "==" .. 458 "在范围外"; empty for other values.
std::wstring ComparisonText(int op);
// List text of a Type 0 condition without the channel, e.g. "Std, ID == 291(0x123)"; empty for other Types or Ops.
std::wstring FormatCanIdCondition(const CanIdCondition& cond);
// The same with the channel in front, e.g. "CAN1, Ext, ID == 291(0x123)"; empty for other Types or Ops.
std::wstring FormatTriggerCondition(const CanIdCondition& cond);
// Channel and condition cells of a trigger/timer list row: Type 0 "CAN%d" and the
// list text, 1 "CAN%d" and 331, 2 "" and 629, 3 "DI%d" and 631/632 by the edge.
struct ConditionRowTexts {
    std::wstring channel;
    std::wstring condition;
};
ConditionRowTexts ClassicConditionRow(const CanIdCondition& cond);
// Prompt of a record mode 0..4 (strings 332..336; 335 carries the timer ID limit of type); empty for other modes.
std::wstring TriggerModePrompt(int mode, int type);
// Trigger kinds a model offers: 0 "ID触发" (330) and 1 "错误帧触发" (331) always,
// 2 "按键触发" (629) when the model has a key (or no row) and the page is not the
// mini-device page, 3 "DI触发" (630) when the model has a DI.
std::vector<ComboItem> ClassicTriggerKinds(int type, bool mini);

// Timed recording ------------------------------------------------------------------------------
// Whether two timer conditions share an identifier: both Type 0 on the same
// channel and frame format; Op 0 is the single ID IdS, Op 6 the range IdS..IdL.
bool TimerConditionsOverlap(const CanIdCondition& a, const CanIdCondition& b);
// IDs a timer condition takes: Op 0 one, Op 6 IdL - IdS + 1, anything else 0.
std::int64_t TimerIdCount(const CanIdCondition& cond);
// IDs the list's Type 0 entries take on a channel (both frame formats; entry skip left out).
std::int64_t TimerIdsOnChannel(const std::vector<CanIdCondition>& list, int chnl, int skip = -1);
// Timer IDs one channel may hold: 64 on the mini devices (family 1), else 256.
int TimerIdLimit(int type);
// Adding (skip -1) or replacing entry skip of the timer list on device type:
// 352 when it overlaps an entry, 353 when its channel would exceed the limit, else 0.
UINT CheckTimerCondition(const std::vector<CanIdCondition>& list, const CanIdCondition& cond, int type, int skip = -1);

// ID condition dialog --------------------------------------------------------------------------
// A masked ID text: '_' at both ends stripped, inner '_' read as '0', then read as
// hexadecimal or decimal (saturating). False, value untouched, when nothing is left.
bool ParseMaskedId(const std::wstring& text, bool hex, std::int32_t* value);
// The ID text when the hexadecimal box is toggled: decimal -> "%X" (toHex) or
// hexadecimal -> "%u"; "1A" <-> "26". An empty text stays empty.
std::wstring ToggleIdText(const std::wstring& text, bool toHex);
// OK checks of a Type 0 condition in their order: 476 inverted range (Op 6, 7),
// then 477/478 (extended) or 479/480 (standard) start or end ID out of range; 0 when fine.
UINT CheckIdCondition(const CanIdCondition& cond);
// Checks of an identifier range in the flip-over order: 477/478 or 479/480 first, then 476; 0 when fine.
UINT CheckIdRange(bool ext, std::uint64_t start, std::uint64_t end);
// Message of an ID check: 477..480 with the limit put in ("0x1fffffff", "0x7ff"), other ids as they stand.
std::wstring IdCheckMessage(UINT id);

// Data words and custom data ------------------------------------------------------------------
// The rightmost 2 x dataLen digits of "%016llX" of the word; empty for a length of 0 or less.
std::wstring DataWordToText(std::uint64_t word, int dataLen);
// An edit's byte text as a data word: blanks removed, cut or padded with '0' on the
// right to 2 x dataLen digits, read as hexadecimal ("112" at length 2 -> 0x1120).
// False, word untouched, for a length of 0 or less.
bool TextToDataWord(const std::wstring& text, int dataLen, std::uint64_t* word);
// Custom data as stored: the trailing run of '_' dropped, other '_' read as '0', blanks removed.
std::wstring NormalizeCustomData(const std::wstring& text);
// Stored custom data as the mask edit shows it: normalised, at most 23 characters,
// grouped in pairs with one blank ("1122334" -> "11 22 33 4").
std::wstring RegroupCustomData(const std::wstring& text);
