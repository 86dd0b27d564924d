#pragma once
// Page 12, the classic acceptance filter: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_CANFILTER_PAGE = 12;
constexpr int IDD_CANFILTER_TEMPLATE = 103;

constexpr int IDC_CANFILTER_CHANNEL = 1032;       // "CAN%d"
constexpr int IDC_CANFILTER_CODE_LABEL = 1107;    // string 346
constexpr int IDC_CANFILTER_MASK_LABEL = 1108;    // string 347
constexpr int IDC_CANFILTER_CODE_PREFIX = 1115;   // "0x"
constexpr int IDC_CANFILTER_MASK_PREFIX = 1116;   // "0x"
constexpr int IDC_CANFILTER_CODE = 1030;          // masked edit "HHHHHHHH"
constexpr int IDC_CANFILTER_MASK = 1031;          // masked edit "HHHHHHHH"
constexpr int IDC_CANFILTER_ADD = 1034;           // string 348
constexpr int IDC_CANFILTER_DELETE = 1035;        // string 349
constexpr int IDC_CANFILTER_CALC = 1036;          // string 357
constexpr int IDC_CANFILTER_LIST = 1033;
constexpr int IDC_CANFILTER_NOTE = 1109;          // string 358

constexpr UINT IDS_CANFILTER_CODE = 346;
constexpr UINT IDS_CANFILTER_MASK = 347;
constexpr UINT IDS_CANFILTER_ADD = 348;
constexpr UINT IDS_CANFILTER_DELETE = 349;
constexpr UINT IDS_CANFILTER_CALC = 357;
constexpr UINT IDS_CANFILTER_NOTE = 358;
constexpr UINT IDS_CANFILTER_FULL = 365;
constexpr UINT IDS_CANFILTER_COL_INDEX = 366;
constexpr UINT IDS_CANFILTER_COL_CODE = 367;
constexpr UINT IDS_CANFILTER_COL_MASK = 368;
constexpr UINT IDS_CANFILTER_COL_DESC = 369;
