/*
 * Holds the logic behind CAN FD filter rules apart from the dialogs that use it: option tables,
 * column texts, OK checks, list edits and control enabling. Criteria is a bit mask that says which
 * fields of a rule count, and the describe and check functions test its bits before they use the
 * matching fields. CheckFilterRule returns a string id, 0 meaning the rule passes, and
 * FilterRuleMessage turns that id into text for the same rule. ApplyRuleItemRule works on the
 * dialog's state instead: it first corrects the view in place, then derives the enables from the
 * corrected view.
 */
#include "app/pages/logic/CANFDFilterRules.h"

#include "foundation/LangResource.h"
#include "foundation/Utility.h"
#include "platform/NumText.h"

#include <algorithm>

namespace {

constexpr UINT kStrChannel = 313;
constexpr UINT kStrStandard = 449;
constexpr UINT kStrExtended = 450;
constexpr UINT kStrDataFrame = 767;
constexpr UINT kStrRemoteFrame = 768;
constexpr UINT kStrFdListFull = 769;
constexpr UINT kStrCanFrames = 997;
constexpr UINT kStrErrorFrames = 998;
constexpr UINT kStrTime = 999;
constexpr UINT kStrDataFilter = 1000;
constexpr UINT kStrLength = 1001;
constexpr UINT kStrIdRange = 1040;
constexpr UINT kStrIdInverted = 1041;
constexpr UINT kStrTimeInverted = 1042;
constexpr UINT kStrAnyChannel = 1043;

constexpr ComboItem kProtocols[] = {{0, 929}, {1, 930}};
constexpr ComboItem kFdFormats[] = {{0, kStrStandard}, {1, kStrExtended}};
constexpr ComboItem kFdFrameTypes[] = {{0, kStrDataFrame}, {1, kStrRemoteFrame}};
constexpr ComboItem kListModes[] = {{0, 914}, {1, 915}};
constexpr int kLengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
// Counts the leading entries 0 to 8 of kLengths, so the classic lengths must stay at the front of
// that table.
constexpr size_t kClassicLengths = 9;

bool Has(const CANFDFilterRule& r, std::uint32_t bit) { return (r.Criteria & bit) != 0; }

// The 11-bit limit needs both the format criterion and Ext 0; a rule that leaves the format open
// may name extended IDs and gets the 29-bit limit.
std::int64_t RuleIdLimit(const CANFDFilterRule& r) { return Has(r, RuleExt) && r.Ext == 0 ? 0x7FF : 0x1FFFFFFF; }

}  // namespace

std::span<const ComboItem> RuleProtocolTable() { return kProtocols; }
std::span<const ComboItem> RuleFrameFormatTable() { return kFdFormats; }
std::span<const ComboItem> RuleFrameTypeTable() { return kFdFrameTypes; }
std::span<const ComboItem> RuleListModeTable() { return kListModes; }

const wchar_t* RuleLogicText(int value) { return value ? L"与" : L"或"; }

std::span<const int> RuleLengths(bool canFd) {
    return std::span<const int>(kLengths, canFd ? std::size(kLengths) : kClassicLengths);
}

// With canFd false, a current length of 12 is not among 0 to 8, so the result is 0; a length of 8
// is kept.
int ReselectRuleLength(bool canFd, int current) {
    const auto list = RuleLengths(canFd);
    return std::find(list.begin(), list.end(), current) != list.end() ? current : list.front();
}

CANFDFilterRule NewFilterRule() {
    CANFDFilterRule r;
    r.Criteria = RuleErr;
    r.Err = 0;
    return r;
}

void RestrictFilterRule(CANFDFilterRule& rule) {
    // The bits are added to those already set, so other criteria stay; of the values only Err is
    // overwritten.
    rule.Criteria |= RuleChn | RuleFd | RuleExt | RuleIdRange | RuleErr;
    rule.Err = 0;
}

std::wstring DescribeRuleKind(const CANFDFilterRule& rule) {
    if (Has(rule, RuleErr)) return LoadLangString(rule.Err ? kStrErrorFrames : kStrCanFrames);
    return LoadLangString(kStrCanFrames) + L"/" + LoadLangString(kStrErrorFrames);
}

std::wstring DescribeRuleChannel(const CANFDFilterRule& rule) {
    if (!Has(rule, RuleChn)) return LoadLangString(kStrAnyChannel);
    return LoadLangString(kStrChannel) + L":" + std::to_wstring(rule.Chn);
}

std::wstring DescribeRuleCondition(const CANFDFilterRule& rule) {
    if (rule.Err) return {};
    std::wstring text;
    // Each piece brings its own trailing comma; the trim at the end removes the last one, as in
    // "[CANFD],[...]".
    const auto piece = [&](const std::wstring& p) { text += L"[" + p + L"],"; };
    if (Has(rule, RuleFd)) piece(rule.Fd ? L"CANFD" : L"CAN");
    if (Has(rule, RuleExt)) piece(LoadLangString(rule.Ext ? kStrExtended : kStrStandard));
    if (Has(rule, RuleRtr)) piece(LoadLangString(rule.Rtr ? kStrRemoteFrame : kStrDataFrame));
    if (Has(rule, RuleLen)) piece(LoadLangString(kStrLength) + L":" + std::to_wstring(rule.Len));
    if (Has(rule, RuleIdRange))
        piece(plat::WFormat(L"ID:0x%x-0x%x", static_cast<unsigned>(rule.BeginID), static_cast<unsigned>(rule.EndID)));
    if (Has(rule, RuleTimeRange))
        piece(LoadLangString(kStrTime) + L":" + SecondsToHms(rule.BeginTime) + L"-" + SecondsToHms(rule.EndTime));
    if (Has(rule, RuleData)) piece(LoadLangString(kStrDataFilter));
    const size_t b = text.find_first_not_of(L',');
    if (b == std::wstring::npos) return {};
    return text.substr(b, text.find_last_not_of(L',') - b + 1);
}

UINT CheckFilterRule(const CANFDFilterRule& rule) {
    if (Has(rule, RuleIdRange)) {
        const std::int64_t limit = RuleIdLimit(rule);
        // Limits come before order, so a standard-format rule ending at 0x800 reports the range
        // error even when its begin ID is higher still. Equal begin and end IDs pass as a range of
        // one ID.
        if (rule.BeginID < 0 || rule.EndID < 0 || rule.BeginID > limit || rule.EndID > limit) return kStrIdRange;
        if (rule.EndID < rule.BeginID) return kStrIdInverted;
    }
    if (Has(rule, RuleTimeRange) && rule.EndTime < rule.BeginTime) return kStrTimeInverted;
    return 0;
}

std::wstring FilterRuleMessage(UINT id, const CANFDFilterRule& rule) {
    std::wstring text = LoadLangString(id);
    if (id != kStrIdRange) return text;
    // The two "%x" of the range, filled without handing the text to a formatter.
    const std::wstring values[] = {L"0", plat::WFormat(L"%llx", static_cast<long long>(RuleIdLimit(rule)))};
    // The search resumes behind the value just inserted, so the second value goes to the second
    // "%x". A text with fewer placeholders ends the loop early and keeps what was filled so far.
    size_t at = 0;
    for (const std::wstring& v : values) {
        at = text.find(L"%x", at);
        if (at == std::wstring::npos) break;
        text.replace(at, 2, v);
        at += v.size();
    }
    return text;
}

UINT CheckRuleAdd(size_t count) { return count >= kMaxFilterRules ? kStrFdListFull : 0; }

int RemoveRuleAt(std::vector<CANFDFilterRule>& rules, int i) {
    if (i < 0 || i >= static_cast<int>(rules.size())) return -1;
    rules.erase(rules.begin() + i);
    if (rules.empty()) return -1;
    // Of three rules, removing index 2 selects 1, while removing index 0 selects the rule that
    // moved up to 0.
    return std::min(i, static_cast<int>(rules.size()) - 1);
}

int MoveRule(std::vector<CANFDFilterRule>& rules, int i, int step) {
    const int to = i + step;
    // Checking the target as well as the source makes moving the first rule up or the last one
    // down a no-op that returns -1.
    if (i < 0 || i >= static_cast<int>(rules.size()) || to < 0 || to >= static_cast<int>(rules.size())) return -1;
    std::swap(rules[static_cast<size_t>(i)], rules[static_cast<size_t>(to)]);
    return to;
}

RuleItemEnables ApplyRuleItemRule(RuleItemView& v) {
    // Must run before anything is derived from the view, because the forced ticks and group 0
    // decide the enables below.
    if (v.restricted) {
        v.group = 0;
        v.chn = v.fd = v.ext = v.id = true;
        v.rtr = v.len = v.time = v.data = false;
    }
    // CAN FD frames have no remote frames.
    const bool fdOnly = v.fd && v.fdValue != 0;
    if (fdOnly) v.rtr = false;

    RuleItemEnables e;
    const bool g0 = v.group == 0;
    // Restricted mode locks the tick boxes but not the values: the lists below need only group 0
    // and a tick, so the forced criteria can still be edited.
    const bool boxes = g0 && !v.restricted;
    e.radios = !v.restricted;
    e.chnBox = e.fdBox = e.extBox = e.lenBox = e.idBox = e.timeBox = e.dataBox = boxes;
    e.rtrBox = boxes && !fdOnly;
    e.chnList = g0 && v.chn;
    e.fdList = g0 && v.fd;
    e.extList = g0 && v.ext;
    e.rtrList = g0 && v.rtr;
    e.lenList = g0 && v.len;
    e.idEdits = g0 && v.id;
    e.timePickers = g0 && v.time;
    e.dataEdits = g0 && v.data;
    e.errChnBox = v.group == 1;
    e.errChnList = v.group == 1 && v.errChn;
    e.bothChnList = v.group == 2;
    // The short list applies only when the protocol criterion is ticked with CAN selected; with
    // the protocol left open, CAN FD lengths remain on offer.
    e.fdLengths = !(v.fd && v.fdValue == 0);
    return e;
}
