#pragma once
// Page 30, the CAN channels and recording options of the network loggers, and
// its channel tabs (template 2010): their ids, shared with their tests.
#include "platform/WinTypes.h"

constexpr int IDD_CAN_NET_PAGE = 30;
constexpr int IDD_CAN_NET_TEMPLATE = 2009;
constexpr int IDD_CAN_NET_CHANNEL = 2010;
constexpr int kNetChannelTabs = 24;

// Page.
constexpr int IDC_NET_CHANNEL_TABS = 1212;
constexpr int IDC_NET_GENERAL = 1161;
constexpr int IDC_NET_RC_ERR = 1002;       // string 343
constexpr int IDC_NET_MERGE = 1009;        // string 645
constexpr int IDC_NET_BUZZER = 1010;       // string 823
constexpr int IDC_NET_NAME_GROUP = 1184;   // string 654
constexpr int IDC_NET_NAME_LABEL = 1185;   // string 655
constexpr int IDC_NET_NAME = 21002;
constexpr int IDC_NET_NAME_NOTE = 1250;    // string 746
constexpr int IDC_NET_NAME_KEPT = 1253;    // string 4892, shown while a name the field cannot take is kept
constexpr int IDC_NET_FILE_GROUP = 1186;   // "记录文件名"
constexpr int IDC_NET_FILE_NAME = 1011;    // string 164
constexpr int IDC_NET_FILE_SN = 1012;      // string 165
constexpr int IDC_NET_FILE_CSN = 1013;     // string 166
constexpr int IDC_NET_FILE_LABEL = 1187;   // "自定义："
constexpr int IDC_NET_FILE_TEXT = 21003;   // custom text with keywords
constexpr int IDC_NET_FILE_NOTE = 1251;    // the keywords

// Channel tab.
constexpr int IDC_NETCH_ENABLE = 1213;     // string 686
constexpr int IDC_NETCH_MODE = 1214;
constexpr int IDC_NETCH_RATE = 1215;       // presets, item data = preset value
constexpr int IDC_NETCH_TERM = 1216;       // string 354
constexpr int IDC_NETCH_CUSTOM = 1217;     // string 688
constexpr int IDC_NETCH_TIMING = 1218;     // timing text, shown only
constexpr int IDC_NETCH_CALC = 1219;       // string 356
constexpr int IDC_NETCH_RATE_LABEL = 9001;  // "波特率："
constexpr int IDC_NETCH_MODE_LABEL = 9002;  // "工作模式："

constexpr UINT IDS_NET_RC_ERR = 343;
constexpr UINT IDS_NET_MERGE = 645;
constexpr UINT IDS_NET_BUZZER = 823;
constexpr UINT IDS_NET_NAME_GROUP = 654;
constexpr UINT IDS_NET_NAME_LABEL = 655;
constexpr UINT IDS_NET_NAME_NOTE = 746;
constexpr UINT IDS_NET_FILE_NAME = 164;
constexpr UINT IDS_NET_FILE_SN = 165;
constexpr UINT IDS_NET_FILE_CSN = 166;
constexpr UINT IDS_NET_NAME_FOLDER_NOTE = 1082;
constexpr UINT IDS_NETCH_ENABLE = 686;
constexpr UINT IDS_NETCH_CUSTOM = 688;
