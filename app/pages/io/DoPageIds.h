/*
 * Gives the control and string ids for two parallel sets of controls, one per output, which share
 * the same strings. A DO1 id is its DO0 counterpart plus one, except the closed and open buttons,
 * which are two apart: 1105 and 1107, 1106 and 1108. The ids are unique only within the page: 1077
 * and 21002 also serve on the GPS pages.
 */
#pragma once
// Page 17, the alarm outputs: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_DO_PAGE = 17;
constexpr int IDD_DO_TEMPLATE = 108;

constexpr int IDC_DO0_GROUP = 1175;
constexpr int IDC_DO0_ENABLE = 1091;
constexpr int IDC_DO0_FUN_LABEL = 1116;     // string 381
constexpr int IDC_DO0_FUN = 1093;
constexpr int IDC_DO0_OUT_LABEL = 1118;     // string 378
constexpr int IDC_DO0_CLOSED = 1105;        // string 380: DoOutCls 1
constexpr int IDC_DO0_OPEN = 1106;          // string 379: DoOutCls 0
constexpr int IDC_DO0_AREA_LABEL = 1152;    // string 562
constexpr int IDC_DO0_AREA_TEXT = 21002;
constexpr int IDC_DO0_AREA_EDIT = 1077;     // string 563
constexpr int IDC_DO1_GROUP = 1176;
constexpr int IDC_DO1_ENABLE = 1092;
constexpr int IDC_DO1_FUN_LABEL = 1117;
constexpr int IDC_DO1_FUN = 1094;
constexpr int IDC_DO1_OUT_LABEL = 1119;
constexpr int IDC_DO1_CLOSED = 1107;
constexpr int IDC_DO1_OPEN = 1108;
constexpr int IDC_DO1_AREA_LABEL = 1153;
constexpr int IDC_DO1_AREA_TEXT = 21003;
constexpr int IDC_DO1_AREA_EDIT = 1078;

constexpr UINT IDS_DO_OUT = 378;
constexpr UINT IDS_DO_OPEN = 379;
constexpr UINT IDS_DO_CLOSED = 380;
constexpr UINT IDS_DO_FUN = 381;
constexpr UINT IDS_DO_AREA = 562;
constexpr UINT IDS_DO_AREA_EDIT = 563;
