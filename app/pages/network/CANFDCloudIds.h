#pragma once
// Page 48, the cloud link of the CAN FD models: its ids, shared with its tests.
constexpr int IDD_CANFD_CLOUD_PAGE = 48;
constexpr int IDD_CANFD_CLOUD_TEMPLATE = 2034;

constexpr int IDC_CLOUD_ENABLE = 1192;
constexpr int IDC_CLOUD_SERVER_GROUP = 1455;
constexpr int IDC_CLOUD_URL_LABEL = 1247;
constexpr int IDC_CLOUD_URL = 1245;
constexpr int IDC_CLOUD_PORT_LABEL = 1248;
constexpr int IDC_CLOUD_PORT = 1246;
constexpr int IDC_CLOUD_NIC_LABEL = 1249;
constexpr int IDC_CLOUD_ETH = 1478;    // "eth0"
constexpr int IDC_CLOUD_4G = 1479;     // "eth2"
constexpr int IDC_CLOUD_WIFI = 1480;   // "eth1"
constexpr int IDC_CLOUD_NIC_KEPT = 9480;  // the names the configuration holds that no box offers
constexpr int IDC_CLOUD_DOWN_GROUP = 1456;
constexpr int IDC_CLOUD_DOWN_LABEL = 1251;
constexpr int IDC_CLOUD_DOWN = 1252;
constexpr int IDC_CLOUD_PICK_DOWN = 1365;
constexpr int IDC_CLOUD_UP_GROUP = 1457;
constexpr int IDC_CLOUD_MODE_LABEL = 1255;
constexpr int IDC_CLOUD_MODE = 1355;
constexpr int IDC_CLOUD_UP_LABEL = 1253;
constexpr int IDC_CLOUD_UP = 1254;
constexpr int IDC_CLOUD_PICK_UP = 1366;
constexpr int IDC_CLOUD_SIZE_LABEL = 1257;
constexpr int IDC_CLOUD_SIZE = 1258;         // KB, 1..65
constexpr int IDC_CLOUD_SIZE_HINT = 1458;
constexpr int IDC_CLOUD_TIMEOUT_LABEL = 1199;
constexpr int IDC_CLOUD_TIMEOUT = 1260;      // ms, 500..60000
constexpr int IDC_CLOUD_TIMEOUT_HINT = 1459;
constexpr int IDC_CLOUD_GPS = 1477;
