#pragma once
// Page 24, the GPS settings: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_GPS_PAGE = 24;
constexpr int IDD_GPS_TEMPLATE = 165;

constexpr int IDC_GPS_ENABLE = 1134;       // "GPS"
constexpr int IDC_GPS_TYPE_LABEL = 1135;   // string 583
constexpr int IDC_GPS_TYPE = 21026;
constexpr int IDC_GPS_PERIOD_LABEL = 1136; // string 589
constexpr int IDC_GPS_PERIOD = 21002;
constexpr int IDC_GPS_PERIOD_UNIT = 1481;  // string 1079, or 1080 with the milliseconds
constexpr int IDC_GPS_HEADING = 1474;      // string 1066, types 3, 4, 7
constexpr int IDC_GPS_RTC = 1475;          // string 1310
constexpr int IDC_GPS_TIME_SYNC = 1192;    // string 712, always hidden

constexpr UINT IDS_GPS_AUTO = 491;
constexpr UINT IDS_GPS_BEIDOU = 492;
constexpr UINT IDS_GPS_GPS = 493;
constexpr UINT IDS_GPS_TYPE = 583;
constexpr UINT IDS_GPS_PERIOD = 589;
constexpr UINT IDS_GPS_TIME_SYNC = 712;
constexpr UINT IDS_GPS_HEADING = 1066;
constexpr UINT IDS_GPS_RTC = 1310;
constexpr UINT IDS_GPS_SECONDS = 1079;
constexpr UINT IDS_GPS_MS_UNIT = 1080;    // "*200 = %d 毫秒"

constexpr DWORD kGpsTypeAuto = 0;
constexpr DWORD kGpsTypeBeiDou = 1;
constexpr DWORD kGpsTypeGps = 2;
