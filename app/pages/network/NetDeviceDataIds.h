#pragma once
// Page 32, the network device data page: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_NET_DEVICE_DATA_PAGE = 32;
constexpr int IDD_NET_DEVICE_DATA_TEMPLATE = 2012;

constexpr int IDC_NDD_DEVICE_LABEL = 1328;  // "设备IP：" or, on the cloud, "设备ID:"
constexpr int IDC_NDD_DEVICE = 21003;       // read only
constexpr int IDC_NDD_LOCAL_LABEL = 1329;
constexpr int IDC_NDD_LOCAL = 21004;        // read only
constexpr int IDC_NDD_VIEW = 1077;          // "查看设备数据"
constexpr int IDC_NDD_NOTE = 1330;
constexpr int IDC_NDD_USER = 21005;
constexpr int IDC_NDD_PASSWORD = 21006;
constexpr int IDC_NDD_USER_LABEL = 1331;    // template texts
constexpr int IDC_NDD_PASSWORD_LABEL = 1332;
constexpr int IDC_NDD_USER_HINT = 9001;
constexpr int IDC_NDD_PASSWORD_HINT = 9002;

constexpr UINT IDS_NDD_VIEW = 751;
constexpr UINT IDS_NDD_DEVICE_IP = 895;
constexpr UINT IDS_NDD_LOCAL_IP = 896;
constexpr UINT IDS_NDD_NOTE = 897;
constexpr UINT IDS_NDD_DEVICE_ID = 1087;
