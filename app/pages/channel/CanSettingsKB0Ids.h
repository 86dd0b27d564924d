#pragma once
// Page 18, the CAN channels, low power and status frame of the mini devices:
// its ids, shared with its tests.
#include "app/shell/settings/ResourceText.h"
#include "platform/WinTypes.h"

constexpr int IDD_CAN_KB0_PAGE = 18;
constexpr int IDD_CAN_KB0_TEMPLATE = 111;

// Per channel: CAN0, CAN1.
constexpr int IDC_KB0_ENABLE[2] = {1000, 1001};   // "CAN0" / "CAN1"
constexpr int IDC_KB0_RATE[2] = {1003, 1004};     // presets, item data = register word
constexpr int IDC_KB0_CUSTOM[2] = {1005, 1006};   // string 355
constexpr int IDC_KB0_WORD[2] = {1015, 1016};     // hex edit, eight digits
constexpr int IDC_KB0_MODE[2] = {1007, 1008};
constexpr int IDC_KB0_CALC[2] = {1013, 1014};     // string 356
constexpr int IDC_KB0_TERM[2] = {1060, 1061};     // string 354
constexpr int IDC_KB0_GROUP[2] = {9001, 1160};    // "CAN0" / "CAN1"
constexpr int IDC_KB0_RATE_LABEL[2] = {9002, 9004};  // "波特率："
constexpr int IDC_KB0_MODE_LABEL[2] = {9003, 9005};  // "工作模式："

constexpr int IDC_KB0_GENERAL = 1162;
constexpr int IDC_KB0_RC_ERR = 1002;       // string 795
constexpr int IDC_KB0_MERGE = 1010;        // string 645, never shown
constexpr int IDC_KB0_LP_GROUP = 1163;     // "低功耗"
constexpr int IDC_KB0_LP_ENABLE = 1009;    // string 344
constexpr int IDC_KB0_LP_IDLE = 1193;      // string 902
constexpr int IDC_KB0_LP_TIME = 1337;      // s, 5..3600
constexpr int IDC_KB0_LP_BY_ID = 1338;     // string 901
constexpr int IDC_KB0_LP_EDIT_ID = 1077;   // string 345
constexpr int IDC_KB0_LP_ID_TEXT = 1106;   // read-only
constexpr int IDC_KB0_LP_NOTE = 1339;      // string 903

constexpr int IDC_KB0_STAT_GROUP = 1778;   // "状态上报"
constexpr int IDC_KB0_STAT_ENABLE = 1776;  // "开启状态上报"
constexpr int IDC_KB0_STAT_CHN = 1173;     // "通道0", "通道1"
constexpr int IDC_KB0_STAT_EXT = 21027;    // "标准帧", "扩展帧"
constexpr int IDC_KB0_STAT_ID = 1777;      // hex, upper case
constexpr int IDC_KB0_STAT_PERIOD = 1269;  // ms, 1..65535
constexpr int IDC_KB0_STAT_CHN_LABEL = 9006;     // "通道"
constexpr int IDC_KB0_STAT_ID_LABEL = 9007;      // "帧ID"
constexpr int IDC_KB0_STAT_PERIOD_LABEL = 9008;  // "周期(ms)"
constexpr int IDC_KB0_STAT_EXT_LABEL = 9009;     // "帧类型"
constexpr int IDC_KB0_STAT_HEX_LABEL = 9010;     // "0x"
constexpr int IDC_KB0_STAT_CHN0 = 9011;          // item texts of 1173
constexpr int IDC_KB0_STAT_CHN1 = 9012;

constexpr UINT IDS_KB0_CUSTOM = 355;
constexpr UINT IDS_KB0_CALC = 356;
constexpr UINT IDS_KB0_TERM = 354;
constexpr UINT IDS_KB0_RC_ERR = 795;
constexpr UINT IDS_KB0_MERGE = 645;
constexpr UINT IDS_KB0_LP_ENABLE = 344;
constexpr UINT IDS_KB0_LP_IDLE = 902;
constexpr UINT IDS_KB0_LP_BY_ID = 901;
constexpr UINT IDS_KB0_LP_EDIT_ID = 345;
constexpr UINT IDS_KB0_LP_NOTE = 903;
constexpr UINT IDS_KB0_LP_ID_TITLE = 340;
constexpr UINT IDS_KB0_STD = 449;
constexpr UINT IDS_KB0_EXT = 450;
constexpr UINT IDS_KB0_STAT_CHN0 = ResTextId(IDD_CAN_KB0_TEMPLATE, IDC_KB0_STAT_CHN0);
constexpr UINT IDS_KB0_STAT_CHN1 = ResTextId(IDD_CAN_KB0_TEMPLATE, IDC_KB0_STAT_CHN1);
