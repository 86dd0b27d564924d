/*
 * Ties the cloud page, and the tab repeated for its CAN channels, to fixed numbers: page and
 * template ids, control ids, one text id, and the values that tell the two upload modes apart.
 */
#pragma once
// Page 33, the maker-cloud page: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_QVX_CLOUD_PAGE = 33;
constexpr int IDD_QVX_CLOUD_TEMPLATE = 2013;
constexpr int IDD_QVX_CLOUD_CAN_TEMPLATE = 2014;  // one tab per CAN channel

constexpr int IDC_QC_ENABLE = 1192;         // "使能云服务"
constexpr int IDC_QC_CUSTOM_SERVER = 1193;  // "自定义服务器"
constexpr int IDC_QC_SYNC = 1389;           // "时间同步使能"
constexpr int IDC_QC_SERVER = 1245;
constexpr int IDC_QC_PORT = 1246;
constexpr int IDC_QC_IFACE_LABEL = 1282;
constexpr int IDC_QC_IFACE = 21026;
constexpr int IDC_QC_UPLOAD_MODE = 1355;
constexpr int IDC_QC_COMPRESS_SIZE = 1258;  // KB, 1..64
constexpr int IDC_QC_COMPRESS_TIME = 1260;  // ms, 500..60000
constexpr int IDC_QC_SYNC_INTERVAL = 1261;  // min, 30..1440
constexpr int IDC_QC_SYNC_TOLERANCE = 1262; // s, 1..60
constexpr int IDC_QC_TABS = 1223;
// The tabs share this one id, so it finds a particular box only when looked up through that
// channel's tab.
constexpr int IDC_QC_CAN_UPLOAD = 1213;     // in each channel's tab
constexpr UINT IDS_QC_CAN_UPLOAD = 680;     // "数据上传使能"
constexpr int IDC_QC_LIN = 1089;
constexpr int IDC_QC_DI0 = 1097;
constexpr int IDC_QC_DI1 = 1098;
constexpr int IDC_QC_GPS = 1090;
// Labels.
constexpr int IDC_QC_SERVER_LABEL = 1247;
// Label numbers interleave with the control numbers above: 1257 and 1259 lie on either side of
// 1258. A new id has to be compared with both groups.
constexpr int IDC_QC_PORT_LABEL = 1248;
constexpr int IDC_QC_MODE_LABEL = 1255;
constexpr int IDC_QC_SIZE_LABEL = 1257;
constexpr int IDC_QC_SIZE_UNIT = 1458;
constexpr int IDC_QC_TIME_LABEL = 1199;
constexpr int IDC_QC_TIME_UNIT = 1459;
constexpr int IDC_QC_INTERVAL_LABEL = 1259;
constexpr int IDC_QC_INTERVAL_UNIT = 1460;
constexpr int IDC_QC_TOLERANCE_LABEL = 1200;
constexpr int IDC_QC_TOLERANCE_UNIT = 1461;

constexpr DWORD kUploadRealTime = 0;
constexpr DWORD kUploadSaving = 1;
