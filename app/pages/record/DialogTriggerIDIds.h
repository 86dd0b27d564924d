#pragma once
// The frame-ID and digital-input condition dialogs: their ids, shared with their tests.
#include "platform/WinTypes.h"

constexpr int IDD_TRIGGER_ID = 143;  // "ID配置"
constexpr int IDD_TRIGGER_DI = 2005;  // "DI配置"

// Frame-ID condition dialog.
constexpr int IDC_TID_COMPARE = 1043;
constexpr int IDC_TID_START = 1044;       // masked ID edit
constexpr int IDC_TID_END = 1045;         // masked ID edit, ranges only
constexpr int IDC_TID_CHANNEL = 1046;
constexpr int IDC_TID_HEX = 1048;         // "显示Hex"
constexpr int IDC_TID_START_0X = 1049;    // "0x", shown in hexadecimal mode
constexpr int IDC_TID_END_0X = 1050;
constexpr int IDC_TID_FORMAT = 1065;      // 449 standard, 450 extended
constexpr int IDC_TID_EDIT_BYTES = 1078;  // "数据编辑": the byte mask editor
constexpr int IDC_TID_LENGTH_LABEL = 1270;
constexpr int IDC_TID_LENGTH = 1271;      // -1 .. 8
constexpr int IDC_TID_CODE = 1273;        // data code, "XX XX" bytes
constexpr int IDC_TID_MASK = 1275;        // data mask
constexpr int IDC_TID_CODE_LABEL = 1504;
constexpr int IDC_TID_MASK_LABEL = 1505;
constexpr int IDC_TID_NOTE = 1506;
constexpr int IDC_TID_CHANNEL_LABEL = 1101;
constexpr int IDC_TID_FORMAT_LABEL = 1102;
constexpr int IDC_TID_COMPARE_LABEL = 1103;
constexpr int IDC_TID_START_LABEL = 1104;
constexpr int IDC_TID_END_LABEL = 1105;

// Digital-input condition dialog.
constexpr int IDC_TDI_CHANNEL = 1173;  // "DI%d"
constexpr int IDC_TDI_EDGE = 1174;     // 631 rising, 632 falling
constexpr int IDC_TDI_CHANNEL_LABEL = 1175;
constexpr int IDC_TDI_EDGE_LABEL = 1176;
constexpr int IDC_TDI_NOTE = 1177;

// Titles the openers give.
constexpr UINT IDS_TRIGGER_TITLE_PRE = 319;    // "预触发ID配置"
constexpr UINT IDS_TRIGGER_TITLE_START = 320;  // "条件记录ID配置"
constexpr UINT IDS_TRIGGER_TITLE_TIMER = 321;  // "定时记录ID配置"
constexpr UINT IDS_TRIGGER_TITLE_DI = 633;     // "DI触发配置"
constexpr UINT IDS_FRAME_STD = 449;
constexpr UINT IDS_FRAME_EXT = 450;
constexpr UINT IDS_EDGE_RISING = 631;
constexpr UINT IDS_EDGE_FALLING = 632;
