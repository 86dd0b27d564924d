/*
 * Numbers the controls and messages of the GB/T 32960 page and sets the size limit for the
 * document it exchanges with a device.
 */
#pragma once
// Page 41, the GB/T 32960 page: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_P32960_PAGE = 41;
constexpr int IDD_P32960_TEMPLATE = 2028;

// In this array and the four other pairs below, the same index means the same server.
constexpr int IDC_P32960_SERVER_ON[2] = {1298, 1301};
constexpr int IDC_P32960_SERVER_ADDR[2] = {1299, 1302};
constexpr int IDC_P32960_SERVER_PORT[2] = {1300, 1303};  // 1..65531
constexpr int IDC_P32960_VIN = 1306;
// The network channel page uses this number too, for a protocol combo. Ids need to differ within a
// page, not between pages.
constexpr int IDC_P32960_ICCID_MODE = 21028;  // 0 automatic, 1 manual
constexpr int IDC_P32960_ICCID = 1305;
constexpr int IDC_P32960_STORAGE = 1327;   // ms, 1..60000
constexpr int IDC_P32960_UPLOAD = 1329;    // s, 1..600
constexpr int IDC_P32960_ALARM = 1330;     // ms, 1..6000
constexpr int IDC_P32960_HEART = 1328;     // s, 1..240
constexpr int IDC_P32960_RELOGIN = 1331;   // min, 1..240
constexpr int IDC_P32960_PATH = 1311;
constexpr int IDC_P32960_BROWSE = 1308;
constexpr int IDC_P32960_DOWNLOAD = 1309;
constexpr int IDC_P32960_FETCH = 1310;
// Labels and group boxes.
constexpr int IDC_P32960_SERVERS = 1321;
constexpr int IDC_P32960_FILE_GROUP = 1307;
constexpr int IDC_P32960_ADDR_LABEL[2] = {1314, 1315};
constexpr int IDC_P32960_PORT_LABEL[2] = {1316, 1317};
constexpr int IDC_P32960_VIN_LABEL = 1318;
constexpr int IDC_P32960_ICCID_LABEL = 1319;
constexpr int IDC_P32960_PATH_LABEL = 1320;
// Use the names and do not count upwards from here: the heartbeat label is 1326 and the relogin
// label 1325, against the order of the fields.
constexpr int IDC_P32960_STORAGE_LABEL = 1322;
constexpr int IDC_P32960_UPLOAD_LABEL = 1323;
constexpr int IDC_P32960_ALARM_LABEL = 1324;
constexpr int IDC_P32960_HEART_LABEL = 1326;
constexpr int IDC_P32960_RELOGIN_LABEL = 1325;
// These get their words through BindTemplateText and so have no entry in the page's text table.
constexpr int IDC_P32960_STORAGE_UNIT = 9001;  // template texts
constexpr int IDC_P32960_UPLOAD_UNIT = 9002;
constexpr int IDC_P32960_ALARM_UNIT = 9003;
constexpr int IDC_P32960_HEART_UNIT = 9004;
constexpr int IDC_P32960_RELOGIN_UNIT = 9005;

// In bytes: 0xC000 is 49152, or 48 KB. A document of exactly this size is still accepted, in both
// directions.
constexpr int kGbt32960DocMax = 0xC000;

constexpr UINT IDS_P32960_TOO_LARGE = 883;
constexpr UINT IDS_P32960_OPEN_FAILED = 884;
constexpr UINT IDS_P32960_SEND_FAILED = 885;
constexpr UINT IDS_P32960_FETCH_FAILED = 886;
constexpr UINT IDS_P32960_SENT = 887;
constexpr UINT IDS_P32960_MAY_STILL_TAKE = 5388;  // of a send the user stopped waiting for
constexpr UINT IDS_P32960_SAVED = 888;
constexpr UINT IDS_P32960_SAVE_FAILED = 889;
constexpr UINT IDS_P32960_NO_DEVICE = 3981;
// A literal text without a string id, so it is shown through ShowPlainMessage and not by id.
inline constexpr wchar_t kP32960BadJson[] = L"JSON 文件异常";
