#pragma once
// Page 34, flip-over recording: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_FLIPOVER_PAGE = 34;
constexpr int IDD_FLIPOVER_TEMPLATE = 2015;

constexpr int IDC_FLIPOVER_ENABLE = 1230;    // check box, string 735
constexpr int IDC_FLIPOVER_CHANNEL = 1173;   // channel combo "%d"
constexpr int IDC_FLIPOVER_KIND = 1235;      // range kind combo
constexpr int IDC_FLIPOVER_LIST = 1231;
constexpr int IDC_FLIPOVER_START = 1044;     // hex edit
constexpr int IDC_FLIPOVER_END = 1236;       // hex edit, kinds 1 and 3 only
constexpr int IDC_FLIPOVER_ADD = 1234;
constexpr int IDC_FLIPOVER_DELETE = 1233;
constexpr int IDC_FLIPOVER_CLEAR = 1232;
constexpr int IDC_FLIPOVER_KIND_LABEL = 1110;     // string 314
constexpr int IDC_FLIPOVER_CHANNEL_LABEL = 1111;  // string 371
constexpr int IDC_FLIPOVER_START_LABEL = 1112;    // string 372
constexpr int IDC_FLIPOVER_END_LABEL = 1113;      // string 373
constexpr int IDC_FLIPOVER_NOTE = 1334;           // string 900

// Range kinds (the kind combo's values).
constexpr DWORD kFlipStdSingle = 0;
constexpr DWORD kFlipStdRange = 1;
constexpr DWORD kFlipExtSingle = 2;
constexpr DWORD kFlipExtRange = 3;

constexpr UINT IDS_FLIP_STD_SINGLE = 307;
constexpr UINT IDS_FLIP_STD_RANGE = 309;
constexpr UINT IDS_FLIP_EXT_SINGLE = 311;
constexpr UINT IDS_FLIP_EXT_RANGE = 312;
constexpr UINT IDS_FLIP_COL_INDEX = 516;
constexpr UINT IDS_FLIP_COL_FORMAT = 314;
constexpr UINT IDS_FLIP_COL_START = 315;
constexpr UINT IDS_FLIP_COL_END = 316;
constexpr UINT IDS_FLIP_CHANNEL = 371;
constexpr UINT IDS_FLIP_START = 372;
constexpr UINT IDS_FLIP_END = 373;
constexpr UINT IDS_FLIP_ADD = 348;
constexpr UINT IDS_FLIP_DELETE = 349;
constexpr UINT IDS_FLIP_CLEAR = 708;
constexpr UINT IDS_FLIP_ENABLE = 735;
constexpr UINT IDS_FLIP_NOTE = 900;
constexpr UINT IDS_FLIP_START_GT_END = 476;
constexpr UINT IDS_FLIP_EXT_START_RANGE = 477;
constexpr UINT IDS_FLIP_EXT_END_RANGE = 478;
constexpr UINT IDS_FLIP_STD_START_RANGE = 479;
constexpr UINT IDS_FLIP_STD_END_RANGE = 480;
constexpr UINT IDS_FLIP_CHANNEL_FULL = 709;
constexpr UINT IDS_FLIP_ADD_FAILED = 711;

constexpr int kFlipOverChannels = 24;       // lists kept by the page
constexpr int kFlipOverMaxPerChannel = 64;
