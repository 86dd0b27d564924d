#pragma once
// Page 23, the SMS alarm receivers: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_SMS_PAGE = 23;
constexpr int IDD_SMS_TEMPLATE = 166;

constexpr int IDC_SMS_TABS = 1186;
constexpr UINT IDS_SMS_TAB = 652;  // "短信报警", tabs "%s[%d]"
constexpr int kSmsReceivers = 6;
constexpr int kSmsFirstArea = 2;   // areas 0 and 1 belong to the alarm outputs
