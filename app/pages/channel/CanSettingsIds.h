#pragma once
// Page 10, the CAN channels of the USB loggers: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_CAN_SETTINGS_PAGE = 10;
constexpr int IDD_CAN_SETTINGS_TEMPLATE = 101;

// Per channel: CAN0, CAN1.
constexpr int IDC_CAN_ENABLE[2] = {1000, 1001};   // "CAN0" / "CAN1"
constexpr int IDC_CAN_RATE[2] = {1003, 1004};     // preset list
constexpr int IDC_CAN_CUSTOM[2] = {1005, 1006};   // string 688
constexpr int IDC_CAN_MODE[2] = {1007, 1008};     // work mode
constexpr int IDC_CAN_CALC[2] = {1013, 1014};     // string 356
constexpr int IDC_CAN_TIMING[2] = {1015, 1016};   // timing text, read-only
constexpr int IDC_CAN_TERM[2] = {1060, 1061};     // string 354
constexpr int IDC_CAN_GROUP[2] = {9001, 1160};    // "CAN0" / "CAN1"
constexpr int IDC_CAN_RATE_LABEL[2] = {9002, 9004};  // "波特率："
constexpr int IDC_CAN_MODE_LABEL[2] = {9003, 9005};  // "工作模式："

constexpr int IDC_CAN_GENERAL = 1161;       // group without text
constexpr int IDC_CAN_RC_ERR = 1002;        // string 343
constexpr int IDC_CAN_MERGE = 1009;         // string 645
constexpr int IDC_CAN_NAME_GROUP = 1184;    // string 654
constexpr int IDC_CAN_NAME_LABEL = 1185;    // string 655
constexpr int IDC_CAN_NAME = 21002;
constexpr int IDC_CAN_NAME_NOTE = 1250;     // string 746
constexpr int IDC_CAN_NAME_KEPT = 1253;     // string 4892, shown while a name the field cannot take is kept
constexpr int IDC_CAN_NAME_IN_FILE = 1011;

constexpr UINT IDS_CAN_TERM = 354;
constexpr UINT IDS_CAN_CALC = 356;
constexpr UINT IDS_CAN_CUSTOM = 688;
constexpr UINT IDS_CAN_RC_ERR = 343;
constexpr UINT IDS_CAN_MERGE = 645;
constexpr UINT IDS_CAN_NAME_GROUP = 654;
constexpr UINT IDS_CAN_NAME_LABEL = 655;
constexpr UINT IDS_CAN_NAME_NOTE = 746;
constexpr UINT IDS_CAN_NAME_IN_FILE = 852;
constexpr UINT IDS_CAN_NAME_FOLDER_NOTE = 1082;
