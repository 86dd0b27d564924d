#pragma once
// Ids of the cloud devices dialog (template 190), shared with its tests.
#include "app/kit/ReportList.h"

namespace cloud_devices {
constexpr int kTemplate = 190;
constexpr int IDC_USER = 1460;
constexpr int IDC_PASSWORD = 1461;
constexpr int IDC_CONNECT = 1462;        // "连接服务器"
constexpr int IDC_LIST = 1463;
constexpr int IDC_LINK = 1465;           // "<a>访问网页云平台</a>"
constexpr int IDC_DISCONNECT = 1466;     // "断开连接"
constexpr int IDC_REFRESH = 1467;        // "刷新设备列表"
constexpr int IDC_ADD = 1007;            // "添加设备到账户"
constexpr int IDC_CLOUD_ID = 1008;
constexpr int IDC_STATE = 1475;
constexpr int IDC_DOWNLOAD = 3;          // "下载选中设备的数据"
constexpr int IDC_USER_LABEL = 9001;
constexpr int IDC_PASSWORD_LABEL = 9002;
constexpr int IDC_STATE_LABEL = 9003;
constexpr int IDC_CLOUD_ID_LABEL = 9004;
constexpr int IDC_STOP = 9005;           // "取消": stops a log-in or device list that waits
constexpr int IDC_LIST_CUT = 9006;       // says that the account names more devices than are listed

constexpr int kStateTimer = 1;           // connection state, every 1000 ms
constexpr int kStateTimerMs = 1000;
constexpr int kFirstRefreshTimer = 2;    // one refresh 100 ms after the start
constexpr int kFirstRefreshMs = 100;

// Number, name, cloud ID, model, status, SN, hardware and firmware version.
constexpr ReportColumn kColumns[] = {{366, 40},  {1091, 140}, {1045, 140}, {1046, 130},
                                     {1049, 40}, {747, 120},  {1047, 60},  {1048, 60}};
constexpr int kCloudIdColumn = 2;
constexpr int kStatusColumn = 4;

constexpr UINT IDS_OPEN_FAILED = 1057;        // "打开设备失败!"
constexpr UINT IDS_NOT_SUPPORTED = 1058;      // "不支持选中的设备，请选择其他设备!"
constexpr UINT IDS_NOT_LOGGED_IN = 1069;      // "用户未登录"
constexpr UINT IDS_MQTT_CONNECTED = 1070;     // "MQTT已连接"
constexpr UINT IDS_MQTT_NOT_CONNECTED = 1071; // "MQTT未连接"
// The library gave the connection up to another copy of the program on the account.
constexpr UINT IDS_MQTT_TAKEN_OVER = 5399;
constexpr UINT IDS_MQTT_TAKEN_OVER_WHY = 5400;  // beside it on hover: who has it, and the way back
// Asked before the connection is taken back: the other copy's cloud work stops.
constexpr UINT IDS_TAKE_BACK_ASK = 5420;
constexpr UINT IDS_LOGGING_IN = 3895;         // "正在登录..."
constexpr UINT IDS_LISTING = 3896;            // "正在读取设备列表..."
constexpr UINT IDS_LIST_CUT = 4944;           // "该账户有%s台设备，此处只列出前100台。"
}  // namespace cloud_devices
