#pragma once
// Page 55, where a network logger uploads its record files: its ids, shared with its tests.
constexpr int IDD_FILE_TRANSFER_PAGE = 55;
constexpr int IDD_FILE_TRANSFER_TEMPLATE = 2069;

constexpr int IDC_FT_ENABLE = 1192;
constexpr int IDC_FT_GROUP = 1455;
constexpr int IDC_FT_PROTOCOL_LABEL = 1256;
constexpr int IDC_FT_PROTOCOL = 1564;
constexpr int IDC_FT_NIC_LABEL = 1249;
constexpr int IDC_FT_NIC = 1566;
constexpr int IDC_FT_HOST_LABEL = 1562;
constexpr int IDC_FT_HOST = 1560;        // letters, digits, '-', '.'; 64 at most
constexpr int IDC_FT_PORT_LABEL = 1563;
constexpr int IDC_FT_PORT = 1561;
constexpr int IDC_FT_PATH_LABEL = 1251;
constexpr int IDC_FT_PATH = 1250;        // 128 at most
constexpr int IDC_FT_USER_LABEL = 1253;
constexpr int IDC_FT_USER = 1252;        // letters and digits; 32 at most
constexpr int IDC_FT_PASSWORD_LABEL = 1255;
constexpr int IDC_FT_PASSWORD = 1276;    // printable ASCII; 32 at most
constexpr int IDC_FT_SHOW_PASSWORD = 1565;
constexpr int IDC_FT_AK_LABEL = 1568;
constexpr int IDC_FT_AK = 1567;
constexpr int IDC_FT_SK_LABEL = 1570;
constexpr int IDC_FT_SK = 1569;
constexpr int IDC_FT_ENDPOINT_LABEL = 1576;
constexpr int IDC_FT_ENDPOINT = 1575;
constexpr int IDC_FT_BUCKET_LABEL = 1578;
constexpr int IDC_FT_BUCKET = 1577;      // bucket edits: printable ASCII, 1024 at most
constexpr int IDC_FT_FTP_MODE_LABEL = 9301;
constexpr int IDC_FT_ACTIVE = 1588;
constexpr int IDC_FT_PASSIVE = 1589;
constexpr int IDC_FT_LOG_PUT = 1572;
constexpr int IDC_FT_LOG_PERIOD_LABEL = 1579;
constexpr int IDC_FT_LOG_PERIOD = 1574;  // minutes
constexpr int IDC_FT_LOG_PERIOD_UNIT = 1580;
constexpr int IDC_FT_ERR_DETECT = 1573;
constexpr int IDC_FT_SPEED_LABEL = 1582;
constexpr int IDC_FT_SPEED = 1581;       // KB/s
constexpr int IDC_FT_SPEED_UNIT = 1583;
constexpr int IDC_FT_ERR_TIMEOUT_LABEL = 1585;
constexpr int IDC_FT_ERR_TIMEOUT = 1584; // minutes
constexpr int IDC_FT_ERR_TIMEOUT_UNIT = 1586;
constexpr int IDC_FT_ERR_NOTE = 1590;

constexpr int kFtHostMaxChars = 64;
constexpr int kFtPathMaxChars = 128;
constexpr int kFtUserMaxChars = 32;
constexpr int kFtPasswordMaxChars = 32;
constexpr int kFtBucketMaxChars = 1024;
// Protocol values.
constexpr int kFtSftp = 0;
constexpr int kFtObs = 1;
constexpr int kFtFtp = 2;
