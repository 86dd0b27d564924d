#pragma once
// The SMS receiver dialog (template 2008): its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_SMS_RECEIVER = 2008;

constexpr int IDC_SMS_ENABLE = 1154;       // string 573
constexpr int IDC_SMS_NUM_LABEL = 1136;    // string 572
constexpr int IDC_SMS_NUM = 21002;         // at most 15 digits
constexpr int IDC_SMS_CAUSES = 1155;       // group, string 574
constexpr int IDC_SMS_RECORD_FULL = 1187;  // cause 0, string 382
constexpr int IDC_SMS_BUS_ERROR = 1188;    // cause 1, string 383
constexpr int IDC_SMS_STORAGE = 1189;      // cause 2, string 384
constexpr int IDC_SMS_AREA_CAUSE = 1190;   // cause 3, string 560
constexpr int IDC_SMS_AREA_LABEL = 1152;   // string 562
constexpr int IDC_SMS_AREA_TEXT = 1157;
constexpr int IDC_SMS_AREA_EDIT = 1077;    // string 563

constexpr UINT IDS_SMS_NUM = 572;
constexpr UINT IDS_SMS_ENABLE = 573;
constexpr UINT IDS_SMS_CAUSES = 574;
constexpr UINT IDS_AREA_LABEL = 562;
constexpr UINT IDS_AREA_EDIT = 563;
constexpr int kSmsNumMaxChars = 15;
