#pragma once
// The CAN FD rule-set dialog and the rule list it shares with the CAN FD
// filter page: ids, shared with their tests.
#include "app/kit/ListEditor.h"
#include "platform/WinTypes.h"

constexpr int IDD_CANFD_RULESET = 2039;

constexpr int IDC_RULESET_LIST = 1390;
constexpr int IDC_RULESET_LISTMODE_LABEL = 1402;  // "黑/白名单："
constexpr int IDC_RULESET_LISTMODE = 1344;
constexpr int IDC_RULESET_LOGIC_LABEL = 1771;     // "条件逻辑："
constexpr int IDC_RULESET_LOGIC = 1772;
constexpr int IDC_RULESET_OK = 1;
constexpr int IDC_RULESET_CANCEL = 2;
// The list buttons: IDC_LIST_ADD 1234, IDC_LIST_DELETE 1233, IDC_LIST_UP 1078,
// IDC_LIST_DOWN 1079, IDC_LIST_CLEAR 1232, IDC_LIST_MODIFY 1201 (ListEditor.h).

constexpr UINT IDS_RULES_COL_INDEX = 516;
constexpr UINT IDS_RULES_COL_KIND = 996;
constexpr UINT IDS_RULES_COL_CHANNEL = 313;
constexpr UINT IDS_RULES_COL_CONDITION = 932;
constexpr UINT IDS_RULES_ADD = 348;
constexpr UINT IDS_RULES_DELETE = 349;
constexpr UINT IDS_RULES_MODIFY = 405;
constexpr UINT IDS_RULES_CLEAR = 708;
constexpr UINT IDS_RULES_FULL = 769;
