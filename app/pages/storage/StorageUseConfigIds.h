#pragma once
// Page 26, the storage use page of the classic loggers: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_STORAGE_USE_PAGE = 26;
constexpr int IDD_STORAGE_USE_TEMPLATE = 168;

constexpr int IDC_SU_CAN_TABS = 1223;
constexpr int IDC_SU_LIN_CHECK = 1089;
constexpr int IDC_SU_LIN_EDIT = 21004;
constexpr int IDC_SU_LIN_SLIDER = 1146;
constexpr int IDC_SU_DI0_CHECK = 1097;
constexpr int IDC_SU_DI0_EDIT = 21005;
constexpr int IDC_SU_DI0_SLIDER = 1147;
constexpr int IDC_SU_DI1_CHECK = 1098;
constexpr int IDC_SU_DI1_EDIT = 21006;
constexpr int IDC_SU_DI1_SLIDER = 1148;
constexpr int IDC_SU_GPS_CHECK = 1090;
constexpr int IDC_SU_GPS_EDIT = 21007;
constexpr int IDC_SU_GPS_SLIDER = 1149;
constexpr int IDC_SU_TOTAL_LABEL = 9001;
constexpr int IDC_SU_TOTAL = 21008;
constexpr int IDC_SU_SCALE = 1077;          // string 590
constexpr int IDC_SU_DEFAULTS = 1078;       // string 591
constexpr int IDC_SU_FORMAT_LABEL = 1123;   // string 1150
constexpr int IDC_SU_FORMAT = 1008;         // item index: 0 "CRF", 1 "BLF"

constexpr UINT IDS_SU_SCALE = 590;
constexpr UINT IDS_SU_DEFAULTS = 591;
constexpr UINT IDS_SU_FORMAT = 1150;

constexpr int kStorageUseCanTabs = 24;
