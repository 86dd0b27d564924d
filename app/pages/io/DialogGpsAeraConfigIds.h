#pragma once
// The GPS area dialog (template 169): its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_GPS_AREA = 169;

constexpr int IDC_AREA_KIND_LABEL = 9001;  // "报警范围:"
constexpr int IDC_AREA_INSIDE = 1145;      // InnerOutter 0
constexpr int IDC_AREA_OUTSIDE = 1146;     // InnerOutter 1
constexpr int IDC_AREA_CIRCLE = 9002;      // group "圆形范围"
constexpr int IDC_AREA_LAT_LABEL = 9003;
constexpr int IDC_AREA_LAT = 21006;
constexpr int IDC_AREA_LAT_UNIT = 9004;
constexpr int IDC_AREA_LONG_LABEL = 9005;
constexpr int IDC_AREA_LONG = 21002;
constexpr int IDC_AREA_LONG_UNIT = 9006;
constexpr int IDC_AREA_RADIUS_LABEL = 9007;
constexpr int IDC_AREA_RADIUS = 21003;
constexpr int IDC_AREA_RADIUS_UNIT = 9008;
