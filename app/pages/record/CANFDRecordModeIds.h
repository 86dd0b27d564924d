#pragma once
// Page 52, record mode of the CAN FD loggers: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_CANFD_RECORD_MODE_PAGE = 52;
constexpr int IDD_CANFD_RECORD_MODE_TEMPLATE = 2040;

constexpr int IDC_RM_MODE = 1006;  // 0 none, 1 continuous, 2 conditional, 3 pre-trigger, 4 flip-over
constexpr int IDC_RM_MODE_LABEL = 1401;
// Conditional recording.
constexpr int IDC_RM_COND_GROUP = 1082;
constexpr int IDC_RM_START_LABEL = 1397;
constexpr int IDC_RM_STOP_LABEL = 1398;
constexpr int IDC_RM_START = 1392;
constexpr int IDC_RM_STOP = 1393;
// Pre-trigger recording.
constexpr int IDC_RM_PRE_GROUP = 1081;
constexpr int IDC_RM_BY_FRAMES = 1769;
constexpr int IDC_RM_BY_TIME = 1770;
constexpr int IDC_RM_FRAMES_LABEL = 1396;
constexpr int IDC_RM_FRAMES = 1056;
constexpr int IDC_RM_FRAMES_RANGE = 1084;
constexpr int IDC_RM_TIME_LABEL = 1403;
constexpr int IDC_RM_TIME = 1059;
constexpr int IDC_RM_TIME_RANGE = 1088;
constexpr int IDC_RM_AFTER_LABEL = 1395;
constexpr int IDC_RM_AFTER = 1057;
constexpr int IDC_RM_AFTER_RANGE = 1080;
constexpr int IDC_RM_KEY_LABEL = 1085;
constexpr int IDC_RM_KEY = 21027;  // 0 disabled, 1 enabled
constexpr int IDC_RM_MSG_LABEL = 1086;
constexpr int IDC_RM_MSG = 1394;
constexpr int IDC_RM_DELAY_LABEL = 1402;  // start delay: hidden
constexpr int IDC_RM_DELAY = 1058;
constexpr int IDC_RM_DELAY_UNIT = 1087;
// Flip-over recording.
constexpr int IDC_RM_FLIP_GROUP = 1083;
constexpr int IDC_RM_FLIP_LABEL = 1400;
constexpr int IDC_RM_FLIP = 1399;

constexpr UINT IDS_RM_START = 1014;
constexpr UINT IDS_RM_STOP = 1015;
constexpr UINT IDS_RM_MSG = 1021;
constexpr UINT IDS_RM_FLIP = 1022;
