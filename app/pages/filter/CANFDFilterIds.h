#pragma once
// Page 46, the CAN FD receive filter: its ids, shared with its tests. The
// rule list and its buttons are those of the rule-set dialog
// (DialogCANFDTiggerRuleIds.h).
#include "app/pages/filter/DialogCANFDTiggerRuleIds.h"

constexpr int IDD_CANFD_FILTER_PAGE = 46;
constexpr int IDD_CANFD_FILTER_TEMPLATE = 2031;

constexpr int IDC_FDFILTER_ENABLE = 1343;          // string 771
constexpr int IDC_FDFILTER_LISTMODE_LABEL = 1402;  // string 995
constexpr int IDC_FDFILTER_LISTMODE = 1344;
constexpr int IDC_FDFILTER_LIST = 1345;

constexpr UINT IDS_FDFILTER_ENABLE = 771;
constexpr UINT IDS_FDFILTER_LISTMODE = 995;
constexpr int kFdFilterStartChannels = 4;
