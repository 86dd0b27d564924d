#pragma once
// CAN FD filter rules (CANFDFilterRule) and rule lists: the option tables of
// the rule dialog, a new rule, the three column texts of a rule, the OK checks,
// the enable rule of the rule dialog's controls, and the list edits (add limit,
// delete, up, down) that the rule-set dialog and the filter page share.
#include "app/config/CANFDCfg.h"
#include "foundation/ComboItem.h"
#include "platform/WinTypes.h"

#include <span>
#include <string>
#include <vector>

constexpr int kMaxFilterRules = 32;

// Option tables (value, string id).
std::span<const ComboItem> RuleProtocolTable();     // 0 929 "CAN", 1 930 "CANFD"
std::span<const ComboItem> RuleFrameFormatTable();  // 0 449 standard, 1 450 extended
std::span<const ComboItem> RuleFrameTypeTable();    // 0 767 data, 1 768 remote
std::span<const ComboItem> RuleListModeTable();     // 0 914 black, 1 915 white
// Condition logic: fixed texts, not translated: 0 "或", 1 "与".
const wchar_t* RuleLogicText(int value);
// Data lengths: 0..8, and on CAN FD also 12, 16, 20, 24, 32, 48, 64.
std::span<const int> RuleLengths(bool canFd);
// The length kept when the length list is rebuilt: current when the list has it, else the first.
int ReselectRuleLength(bool canFd, int current);

// A rule made new in the rule dialog: only the frame kind (CAN and CAN FD frames).
CANFDFilterRule NewFilterRule();
// What the restricted (flip-over) mode forces: channel, protocol, format, ID range, CAN(FD) frames.
void RestrictFilterRule(CANFDFilterRule& rule);

// Column texts.
std::wstring DescribeRuleKind(const CANFDFilterRule& rule);
std::wstring DescribeRuleChannel(const CANFDFilterRule& rule);
std::wstring DescribeRuleCondition(const CANFDFilterRule& rule);

// OK checks in order: 1040 an ID outside 0..limit (0x7FF for the standard-format
// criterion, else 0x1FFFFFFF), 1041 end ID below begin ID, 1042 end time below begin time.
UINT CheckFilterRule(const CANFDFilterRule& rule);
// The check's message; 1040 carries the range "0x0-0x7ff" or "0x0-0x1fffffff".
std::wstring FilterRuleMessage(UINT id, const CANFDFilterRule& rule);

// List edits ---------------------------------------------------------------------------------
// 769 when count rules already fill the list (32 or more), else 0.
UINT CheckRuleAdd(size_t count);
// Removes rule i; the row to select after (the same index, or the last; -1 when empty or nothing removed).
int RemoveRuleAt(std::vector<CANFDFilterRule>& rules, int i);
// Moves rule i by one place up (-1) or down (+1); the new index, or -1 when nothing moved.
int MoveRule(std::vector<CANFDFilterRule>& rules, int i, int step);

// The rule dialog's controls that decide what is enabled.
struct RuleItemView {
    int group = 0;  // 0 CAN(FD) frames, 1 error frames, 2 both kinds
    bool chn = false, fd = false, ext = false, rtr = false, len = false, id = false, time = false, data = false;
    bool errChn = false;
    int fdValue = 0;  // the protocol selected in 1220
    bool restricted = false;
};
struct RuleItemEnables {
    bool radios = true;
    bool chnBox = false, fdBox = false, extBox = false, rtrBox = false, lenBox = false;
    bool idBox = false, timeBox = false, dataBox = false, errChnBox = false;
    bool chnList = false, fdList = false, extList = false, rtrList = false, lenList = false;
    bool idEdits = false, timePickers = false, dataEdits = false, errChnList = false, bothChnList = false;
    bool fdLengths = true;  // the length list offers the CAN FD lengths
};
// Applies the enable rule (and the restricted mode, which always holds) to the view:
// boxes the rule forces are ticked or cleared in place; the result says what is enabled.
RuleItemEnables ApplyRuleItemRule(RuleItemView& view);
