#pragma once
// Page 29, the network transfer page: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_NET_TRANSFER_PAGE = 29;
constexpr int IDD_NET_TRANSFER_TEMPLATE = 2007;

constexpr int IDC_NT_RESUME = 1179;        // "断网续传"
constexpr int IDC_NT_RESUME_TIMES = 1195;  // 1..5
constexpr int IDC_NT_RESUME_SIZE = 1251;   // MB, 1..100
constexpr int IDC_NT_FILTER = 1180;        // "上传数据过滤"
constexpr int IDC_NT_LIST = 1178;
constexpr int IDC_NT_KIND = 21026;         // 0 ID filter, 1 time-period filter
constexpr int IDC_NT_ADD = 1181;
constexpr int IDC_NT_DELETE = 1182;
constexpr int IDC_NT_MODIFY = 1183;
constexpr int IDC_NT_CLEAR = 1184;
constexpr int IDC_NT_TIMED = 1186;         // timed upload of ID-filtered data
constexpr int IDC_NT_INTERVAL = 1253;      // ms, 1..60000
constexpr int IDC_NT_EMPTY_ACTION = 1203;  // 0 nothing, 1 last data, 2 custom data
constexpr int IDC_NT_CUSTOM_DATA = 1071;   // eight hex bytes
constexpr int IDC_NT_ENCRYPT = 1192;
constexpr int IDC_NT_PROTOCOL = 1194;      // "001"
constexpr int IDC_NT_ID_SEND = 1196;
constexpr int IDC_NT_DEBUG_LOG = 1197;     // bit 1 of the log word
constexpr int IDC_NT_COMPRESS = 1185;
constexpr int IDC_NT_COMPRESS_TIME = 1252; // ms, 500..60000
// Labels, notes and group boxes.
constexpr int IDC_NT_TIMES_LABEL = 1188;
constexpr int IDC_NT_SIZE_LABEL = 1274;
constexpr int IDC_NT_SIZE_UNIT = 1191;
constexpr int IDC_NT_OTHER_GROUP = 1190;
constexpr int IDC_NT_RESUME_NOTE = 1189;
constexpr int IDC_NT_PROTOCOL_LABEL = 1193;
constexpr int IDC_NT_ENCRYPT_GROUP = 1198;
constexpr int IDC_NT_COMPRESS_GROUP = 1280;
constexpr int IDC_NT_TIMEOUT_LABEL = 1199;
constexpr int IDC_NT_TIMEOUT_UNIT = 1275;
constexpr int IDC_NT_COMPRESS_NOTE = 1200;
constexpr int IDC_NT_INTERVAL_LABEL = 9001;  // template texts
constexpr int IDC_NT_INTERVAL_UNIT = 9002;
constexpr int IDC_NT_EMPTY_LABEL = 9003;
constexpr int IDC_NT_HEX_PREFIX = 9004;

constexpr int kNetFilterMaxRows = 256;
constexpr DWORD kNetFilterById = 0;
constexpr DWORD kNetFilterByTime = 1;
constexpr DWORD kEmptyUploadCustom = 2;

constexpr UINT IDS_NT_ID_FILTER = 649;
constexpr UINT IDS_NT_TIME_FILTER = 650;
constexpr UINT IDS_NT_LIST_FULL = 653;
constexpr UINT IDS_NT_DUPLICATE = 350;
