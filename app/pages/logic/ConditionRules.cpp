/*
 * Compares, checks and words the conditions of the trigger, upload and timed-recording lists, and
 * parses the ID and data edits behind them. One record type, CanIdCondition, serves the different
 * kinds, and Type decides what its fields hold: an error frame, for one, keeps its channel in Op,
 * not in Chnl. The check functions return 0 to accept or the id of the string that explains the
 * refusal. Where they take skip, it is the index of the row being edited, or negative for a new
 * row. They change no list, so the caller stores the condition after the check.
 */
#include "app/pages/logic/ConditionRules.h"

#include "app/config/DeviceModelInfo.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "foundation/LangResource.h"
#include "platform/NumText.h"

#include <algorithm>
#include <limits>

namespace {

constexpr UINT kStrDuplicate = 350;
constexpr UINT kStrTooManyConditions = 351;
constexpr UINT kStrIdOverlap = 352;
constexpr UINT kStrTooManyIds = 353;
constexpr UINT kStrKindId = 330;
constexpr UINT kStrKindErrorFrame = 331;
constexpr UINT kStrKindKey = 629;
constexpr UINT kStrKindDi = 630;
constexpr UINT kStrRisingEdge = 631;
constexpr UINT kStrFallingEdge = 632;
// First of a run of strings to which ComparisonText adds the operator, so the strings must stay in
// the order of the Cmp values.
constexpr UINT kStrFirstComparison = 451;
// Base for modes 0 to 4; mode 3 lands on 335, which is kStrTimedPrompt and needs its number filled
// in.
constexpr UINT kStrFirstModePrompt = 332;
constexpr UINT kStrTimedPrompt = 335;
constexpr UINT kStrRangeInverted = 476;
constexpr UINT kStrExtStart = 477;
constexpr UINT kStrExtEnd = 478;
constexpr UINT kStrStdStart = 479;
constexpr UINT kStrStdEnd = 480;

// Type is not compared here, so callers must have found it equal first.
bool SameFrameIdWords(const CanIdCondition& a, const CanIdCondition& b) {
    return a.Op == b.Op && a.IdS == b.IdS && a.IdL == b.IdL && a.Chnl == b.Chnl && a.Ext == b.Ext &&
           a.DataLen == b.DataLen && a.DataMask == b.DataMask && a.DataFilter == b.DataFilter;
}

// Returns the first match. Leaving out row skip lets an edited row be stored unchanged without
// counting as its own duplicate.
template <class Same>
int FindSame(const std::vector<CanIdCondition>& list, const CanIdCondition& cond, int skip, Same same) {
    for (size_t i = 0; i < list.size(); ++i)
        if (static_cast<int>(i) != skip && same(list[i], cond)) return static_cast<int>(i);
    return -1;
}

bool IsRangeOp(std::int32_t op) { return op == CmpInRange || op == CmpOutOfRange; }

// The IDs of a condition as words: the edits write them unsigned.
std::uint32_t U(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// Masked text as the ID edits leave it: '_' at both ends stripped, inner '_' meaning 0.
std::wstring CleanMaskedText(const std::wstring& text) {
    // "__1_3__" becomes "103". A text of '_' alone becomes empty, which callers treat as no entry
    // rather than as 0.
    const size_t first = text.find_first_not_of(L'_');
    if (first == std::wstring::npos) return {};
    std::wstring out = text.substr(first, text.find_last_not_of(L'_') - first + 1);
    std::replace(out.begin(), out.end(), L'_', L'0');
    return out;
}

std::wstring RemoveBlanks(std::wstring text) {
    text.erase(std::remove(text.begin(), text.end(), L' '), text.end());
    return text;
}

}  // namespace

// Sameness -------------------------------------------------------------------------------------

bool IsSameCondition(const CanIdCondition& a, const CanIdCondition& b) {
    if (a.Type != b.Type) return false;
    switch (a.Type) {
        case CondErrorFrame: return a.Op == b.Op;
        // A key condition has no details to compare, so CheckTriggerCondition admits only one per
        // list.
        case CondKey: return true;
        case CondDigitalInput: return a.Op == b.Op && a.IdS == b.IdS;
        default: return SameFrameIdWords(a, b);
    }
}

bool IsSameUploadFilter(const CanIdCondition& a, const CanIdCondition& b) {
    // For a time period the channel is left out of the comparison, so two rows that differ only in
    // Chnl count as the same.
    if (a.Type != b.Type) return false;
    // A time-period row keeps {condition, start, end, channel} in Op, IdS, IdL, Chnl.
    if (a.Type == 1) return a.Op == b.Op && a.IdS == b.IdS && a.IdL == b.IdL;
    return SameFrameIdWords(a, b);
}

int FindSameCondition(const std::vector<CanIdCondition>& list, const CanIdCondition& cond, int skip) {
    return FindSame(list, cond, skip, IsSameCondition);
}

int FindSameUploadFilter(const std::vector<CanIdCondition>& list, const CanIdCondition& cond, int skip) {
    return FindSame(list, cond, skip, IsSameUploadFilter);
}

UINT CheckTriggerCondition(const std::vector<CanIdCondition>& list, const CanIdCondition& cond, int skip) {
    // The size limit applies only to a new row; an edit replaces a row and leaves the count as it
    // was, so it must stay possible in a full list.
    if (skip < 0 && list.size() >= static_cast<size_t>(kClassicTriggerListMax)) return kStrTooManyConditions;
    if (FindSameCondition(list, cond, skip) >= 0) return kStrDuplicate;
    return 0;
}

// Texts ------------------------------------------------------------------------------------------

std::wstring ComparisonText(int op) {
    // Any operator outside the run would pick an unrelated string.
    if (op < CmpEqual || op > CmpOutOfRange) return {};
    return LoadLangString(kStrFirstComparison + static_cast<UINT>(op));
}

namespace {

// "prefix, <format text>" where prefix is "CAN<n>, " for the single conditions.
std::wstring ConditionText(const CanIdCondition& c, bool withChannel) {
    // The other kinds use the ID fields for other things, so they get no text here.
    if (c.Type != CondFrameId) return {};
    const std::wstring head = (withChannel ? plat::WFormat(L"CAN%d, ", c.Chnl) : std::wstring()) +
                              (c.Ext ? L"Ext" : L"Std");
    if (c.Op >= CmpEqual && c.Op <= CmpGreaterEqual)
        return head + plat::WFormat(L", ID %ls %u(0x%X)", ComparisonText(c.Op).c_str(), U(c.IdS), U(c.IdS));
    if (c.Op == CmpInRange && withChannel)  // the single conditions print the end signed
        return head + plat::WFormat(L", %u(0x%X)<=ID<=%d(0x%X)", U(c.IdS), U(c.IdS), c.IdL, U(c.IdL));
    // Reached for a range only without the channel prefix, because the test above has already
    // taken the other case; the two must keep this order.
    if (c.Op == CmpInRange)
        return head + plat::WFormat(L", %u(0x%X)<=ID<=%u(0x%X)", U(c.IdS), U(c.IdS), U(c.IdL), U(c.IdL));
    if (c.Op == CmpOutOfRange)
        return head + plat::WFormat(L", ID<%u(0x%X) || ID>%u(0x%X)", U(c.IdS), U(c.IdS), U(c.IdL), U(c.IdL));
    return {};
}

}  // namespace

std::wstring FormatCanIdCondition(const CanIdCondition& cond) { return ConditionText(cond, false); }
std::wstring FormatTriggerCondition(const CanIdCondition& cond) { return ConditionText(cond, true); }

ConditionRowTexts ClassicConditionRow(const CanIdCondition& cond) {
    switch (cond.Type) {
        case CondFrameId: return {plat::WFormat(L"CAN%d", cond.Chnl), FormatCanIdCondition(cond)};
        case CondErrorFrame: return {plat::WFormat(L"CAN%d", cond.Op), LoadLangString(kStrKindErrorFrame)};
        case CondKey: return {std::wstring(), LoadLangString(kStrKindKey)};
        case CondDigitalInput: {
            std::wstring edge;
            // An edge value other than 0 and 1 leaves the text empty while the input number is
            // still shown.
            if (cond.IdS == 0) edge = LoadLangString(kStrRisingEdge);
            else if (cond.IdS == 1) edge = LoadLangString(kStrFallingEdge);
            return {plat::WFormat(L"DI%d", cond.Op), edge};
        }
        default: return {};
    }
}

std::wstring TriggerModePrompt(int mode, int type) {
    if (mode < 0 || mode > 4) return {};
    // Mode 3 must leave before the general line below, which would show the "%d" placeholder
    // unfilled. The number put in is the limit that CheckTimerCondition enforces.
    if (mode == 3) return LangTextWith(kStrTimedPrompt, L"%d", std::to_wstring(TimerIdLimit(type)));
    return LoadLangString(kStrFirstModePrompt + static_cast<UINT>(mode));
}

std::vector<ComboItem> ClassicTriggerKinds(int type, bool mini) {
    const DeviceModelRow* row = ModelRowOf(type);
    const bool hasKey = !row || row->HasKey != 0;  // without a row the key counts as present
    // Without a model row no digital input is offered, the opposite of the key's rule.
    const bool hasDi = row && row->DiCount > 0;
    std::vector<ComboItem> kinds = {{0, kStrKindId}, {1, kStrKindErrorFrame}};
    // The numbers are item data, not positions: digital input stays 3 even when the key entry is
    // missing, so a selection must be read by its value.
    if (hasKey && !mini) kinds.push_back({2, kStrKindKey});
    if (hasDi) kinds.push_back({3, kStrKindDi});
    return kinds;
}

// Timed recording --------------------------------------------------------------------------------

namespace {

// First and last ID of a timer condition; false for a condition that names none.
bool TimerSpan(const CanIdCondition& c, std::uint32_t* first, std::uint32_t* last) {
    // On false the outputs stay unset, so they may be read only after a true result.
    if (c.Type != CondFrameId) return false;
    if (c.Op == CmpEqual) {
        *first = *last = U(c.IdS);
        return true;
    }
    // An inverted range names no ID and therefore overlaps nothing. The comparison is unsigned, as
    // the IDs are stored in signed fields.
    if (c.Op == CmpInRange && U(c.IdS) <= U(c.IdL)) {
        *first = U(c.IdS);
        *last = U(c.IdL);
        return true;
    }
    return false;
}

// An inverted range such as 5 to 2 counts as 2 - 5 + 1 = -2; the floor of 0 keeps it from lowering
// a channel's total.
std::int64_t CountedIds(const CanIdCondition& c) { return std::max<std::int64_t>(0, TimerIdCount(c)); }

}  // namespace

bool TimerConditionsOverlap(const CanIdCondition& a, const CanIdCondition& b) {
    // The same number on another channel or in the other frame format is a different ID.
    if (a.Chnl != b.Chnl || a.Ext != b.Ext) return false;
    std::uint32_t a0, a1, b0, b1;
    if (!TimerSpan(a, &a0, &a1) || !TimerSpan(b, &b0, &b1)) return false;
    // Both ends belong to a range: 10..20 and 20..30 overlap because 20 <= 20, while 10..20 and
    // 21..30 do not.
    return a0 <= b1 && b0 <= a1;
}

std::int64_t TimerIdCount(const CanIdCondition& cond) {
    if (cond.Type != CondFrameId) return 0;
    if (cond.Op == CmpEqual) return 1;
    // Widened before subtracting, so the full range 0 to 0xFFFFFFFF counts as 4294967296 instead
    // of wrapping to 0. The range 0x100 to 0x1FF counts as 256.
    if (cond.Op == CmpInRange) return static_cast<std::int64_t>(U(cond.IdL)) - U(cond.IdS) + 1;
    return 0;
}

// Standard and extended IDs of a channel add up to one total, since Ext is not looked at.
std::int64_t TimerIdsOnChannel(const std::vector<CanIdCondition>& list, int chnl, int skip) {
    std::int64_t total = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (static_cast<int>(i) != skip && list[i].Type == CondFrameId && list[i].Chnl == chnl)
            total += CountedIds(list[i]);
    return total;
}

int TimerIdLimit(int type) { return GetModelFamily(type) == FamilyMiniUsbIni ? 64 : 256; }

UINT CheckTimerCondition(const std::vector<CanIdCondition>& list, const CanIdCondition& cond, int type, int skip) {
    for (size_t i = 0; i < list.size(); ++i)
        if (static_cast<int>(i) != skip && TimerConditionsOverlap(cond, list[i])) return kStrIdOverlap;
    // The edited row's old IDs are left out of the sum, so only its new ones count. With a limit
    // of 64 and 60 IDs in the other rows, 4 more pass and 5 are refused.
    if (TimerIdsOnChannel(list, cond.Chnl, skip) + CountedIds(cond) > TimerIdLimit(type)) return kStrTooManyIds;
    return 0;
}

// ID condition dialog ------------------------------------------------------------------------------

bool ParseMaskedId(const std::wstring& text, bool hex, std::int32_t* value) {
    const std::wstring clean = CleanMaskedText(text);
    // An edit left blank fails and leaves value untouched, so the caller can tell it from a typed
    // 0.
    if (clean.empty()) return false;
    // Saturating, so that a long text can never wrap into a valid identifier.
    *value = hex ? static_cast<std::int32_t>(ReadHex32(clean)) : plat::ParseIntPrefix(clean);
    return true;
}

std::wstring ToggleIdText(const std::wstring& text, bool toHex) {
    const std::wstring clean = CleanMaskedText(text);
    if (clean.empty()) return clean;
    if (toHex) {
        std::uint64_t v = 0;
        // Text that does not scan as a decimal number turns into 0 rather than staying as typed.
        if (!plat::ScanUnsigned64(clean, &v)) v = 0;
        // Capped before the cast, so a number above 32 bits shows as FFFFFFFF instead of losing
        // its high digits. Normally "291" becomes "123", and the way back gives "291" again.
        return plat::WFormat(L"%X", static_cast<unsigned>(std::min<std::uint64_t>(v, 0xFFFFFFFFull)));
    }
    return plat::WFormat(L"%u", ReadHex32(clean));
}

namespace {

// The 64-bit parameters let both callers pass their values without wrapping. The start is reported
// before the end, and checkEnd is false where the condition has no end to judge.
UINT CheckRange(std::int64_t start, std::int64_t end, bool checkEnd, bool ext) {
    const std::int64_t max = ext ? kMaxExtId : kMaxStdId;
    if (start < 0 || start > max) return ext ? kStrExtStart : kStrStdStart;
    if (checkEnd && (end < 0 || end > max)) return ext ? kStrExtEnd : kStrStdEnd;
    return 0;
}

}  // namespace

UINT CheckIdCondition(const CanIdCondition& cond) {
    const bool range = IsRangeOp(cond.Op);
    // Inversion is tested before the limits here, but after them in CheckIdRange: a standard range
    // 0x900 to 0x800 reports inversion here and a bad start there.
    if (range && cond.IdS > cond.IdL) return kStrRangeInverted;
    // The IDs go in signed, so a pattern such as 0xFFFFFFFF arrives as -1 and is refused as below
    // 0.
    return CheckRange(cond.IdS, cond.IdL, range, cond.Ext != 0);
}

UINT CheckIdRange(bool ext, std::uint64_t start, std::uint64_t end) {
    // Values from 2^63 up would turn negative in the signed type; the cap lies far above both ID
    // limits, so it cannot make a bad value pass.
    const auto clip = [](std::uint64_t v) { return static_cast<std::int64_t>(std::min<std::uint64_t>(v, 1ull << 40)); };
    if (UINT id = CheckRange(clip(start), clip(end), true, ext)) return id;
    // Compares the unclipped values. Equal ends are accepted and mean a single ID.
    return end < start ? kStrRangeInverted : 0;
}

std::wstring IdCheckMessage(UINT id) {
    // The four limit strings hold a "%x" placeholder for the highest valid ID; the others are
    // shown as they are.
    switch (id) {
        case kStrExtStart:
        case kStrExtEnd: return LangTextWith(id, L"%x", L"1fffffff");
        case kStrStdStart:
        case kStrStdEnd: return LangTextWith(id, L"%x", L"7ff");
        default: return LoadLangString(id);
    }
}

// Data words and custom data ---------------------------------------------------------------------

std::wstring DataWordToText(std::uint64_t word, int dataLen) {
    if (dataLen <= 0) return {};
    const std::wstring all = plat::WFormat(L"%016llX", static_cast<unsigned long long>(word));
    // Takes the low dataLen bytes: 0x1122 gives "1122" for length 2 and "22" for length 1. A
    // length above 8 still gives 16 digits.
    const size_t digits = std::min<size_t>(all.size(), static_cast<size_t>(dataLen) * 2);
    return all.substr(all.size() - digits);
}

bool TextToDataWord(const std::wstring& text, int dataLen, std::uint64_t* word) {
    if (dataLen <= 0) return false;
    // At most 8 bytes, so the 16 digits fit the 64-bit word.
    const size_t digits = static_cast<size_t>(std::min(dataLen, 8)) * 2;
    // Blanks must go before the resize, or they would take up digit places. For length 2, "12 3"
    // becomes "123", then "1230", and the word is 0x1230.
    std::wstring hex = RemoveBlanks(text);
    hex.resize(digits, L'0');  // cut, or pad on the right: the first byte is the most significant
    std::uint64_t value = 0;
    *word = ScanHex64(hex, &value) ? value : 0;
    return true;
}

std::wstring NormalizeCustomData(const std::wstring& text) {
    std::wstring out = text;
    // Only the last run of empty positions is dropped; inner ones are zeros.
    const size_t end = out.find_last_not_of(L'_');
    // The blanks between bytes still count here and end the run: "12 __ __" loses only its last
    // pair and ends up as "1200". Removing blanks first would drop both pairs.
    out.erase(end == std::wstring::npos ? 0 : end + 1);
    std::replace(out.begin(), out.end(), L'_', L'0');
    return RemoveBlanks(out);
}

std::wstring RegroupCustomData(const std::wstring& text) {
    // Eight bytes of two digits with seven blanks between them.
    constexpr size_t kMaskChars = 23;
    const std::wstring digits = NormalizeCustomData(text).substr(0, kMaskChars);
    std::wstring out;
    for (size_t i = 0; i < digits.size(); ++i) {
        out += digits[i];
        // A blank follows each complete pair, also the last one, so "1234" becomes "12 34 " with a
        // blank at the end.
        if (i % 2 == 1) out += L' ';
    }
    // Sixteen digits produce 24 characters; the cut removes the final blank, and with more digits
    // also everything past the eighth byte.
    if (out.size() > kMaskChars) out.resize(kMaskChars);
    return out;
}
