#pragma once
// Page 28, the GPS track gathered from GPX files, and its file selection
// dialog (template 171): their ids, shared with their tests.
#include "platform/WinTypes.h"

constexpr int IDD_GPS_TRACK_PAGE = 28;
constexpr int IDD_GPS_TRACK_TEMPLATE = 2006;

constexpr int IDC_TRACK_TITLE = 9001;         // "GPS TRACK ONLINE"
constexpr int IDC_TRACK_FOLDER_LABEL = 1171;  // string 620
constexpr int IDC_TRACK_FOLDER = 21002;
constexpr int IDC_TRACK_BROWSE = 1077;        // string 621
constexpr int IDC_TRACK_START_LABEL = 1164;   // string 622
constexpr int IDC_TRACK_END_LABEL = 1165;     // string 623
constexpr int IDC_TRACK_SPAN_LABEL = 1166;    // string 624
constexpr int IDC_TRACK_START = 21007;
constexpr int IDC_TRACK_END = 21008;
constexpr int IDC_TRACK_SPAN = 21009;
constexpr int IDC_TRACK_RESTORE = 1167;       // string 625
constexpr int IDC_TRACK_ZOOM_OUT = 1168;      // string 626
constexpr int IDC_TRACK_ZOOM_IN = 1169;       // string 627
constexpr int IDC_TRACK_POINTS = 1170;        // string 628
constexpr int IDC_TRACK_HINT = 1172;          // string 619

constexpr UINT IDS_TRACK_HINT = 619;
constexpr UINT IDS_TRACK_NO_FILES = 634;
constexpr UINT IDS_TRACK_PICK_FOLDER = 635;
// Chosen files that count in no time shown: the heading, one line per file
// ("%s": its name, then why), and the count of those beyond the listed.
constexpr UINT IDS_TRACK_FILES_LEFT_OUT = 5102;
constexpr UINT IDS_TRACK_LEFT_OUT_LINE = 5103;
constexpr UINT IDS_TRACK_MORE_LEFT_OUT = 5104;

constexpr int IDD_GPX_SELECTION = 171;
constexpr int IDC_GPX_LIST = 21016;
constexpr int IDC_GPX_ALL = 1077;   // "全选"
constexpr int IDC_GPX_UP = 1078;    // "上移"
constexpr int IDC_GPX_DOWN = 1079;  // "下移"
constexpr UINT IDS_GPX_COL_NUMBER = 337;
constexpr UINT IDS_GPX_COL_FILE = 636;
