#pragma once
// Page 14, record-file conversion, with the panels it holds (general and
// advanced settings, source file list, messages): ids shared with its tests.
// The panels are templates of their own, so a control id may repeat between
// the page and a panel (21011 is the page's Start and the general panel's
// source folder): look controls up in the panel that holds them.
#include "platform/WinTypes.h"

constexpr int IDD_DATACONVERTER_PAGE = 14;
constexpr int IDD_DATACONVERTER_TEMPLATE = 105;
constexpr int IDD_GENERAL_SETTING = 2003;
constexpr int IDD_ADVANCED_SETTING = 2004;
constexpr int IDD_FILE_LIST = 149;
constexpr int IDD_INFO_DISPLAY = 148;
constexpr int IDR_LOG_MENU = 2132;

// The page (template 105).
constexpr int IDC_CONV_UPPER_TAB = 1075;  // general, advanced
constexpr int IDC_CONV_LOWER_TAB = 1076;  // source files, messages
constexpr int IDC_CONV_START = 21011;
constexpr int IDC_CONV_STOP = 21013;
constexpr int IDC_CONV_INFO_GROUP = 1131;
constexpr int IDC_CONV_PROGRESS = 21017;
constexpr int IDC_CONV_WAIT_TEXT = 1132;  // the closing wait's text

// General settings panel (template 2003).
constexpr int IDC_GEN_SRC_LABEL = 21021;
constexpr int IDC_GEN_SRC = 21011;
constexpr int IDC_GEN_SRC_BROWSE = 21013;
constexpr int IDC_GEN_REFRESH = 21020;
constexpr int IDC_GEN_MERGE = 1192;
constexpr int IDC_GEN_MERGE_NOTE = 21023;
constexpr int IDC_GEN_SLIDER = 1079;
constexpr int IDC_GEN_RANGE_START = 21022;
constexpr int IDC_GEN_RANGE_END = 21024;
constexpr int IDC_GEN_RANGE_HINT = 21025;
constexpr int IDC_GEN_TYPE_LABEL = 1123;
constexpr int IDC_GEN_TYPE = 21001;
constexpr int IDC_GEN_DBC = 21014;
constexpr int IDC_GEN_DBC_BROWSE = 21016;
constexpr int IDC_GEN_PROTOCOL_LABEL = 1127;
constexpr int IDC_GEN_PROTOCOL = 21002;
constexpr int IDC_GEN_DST_GROUP = 1126;
constexpr int IDC_GEN_DST_LABEL = 1124;
constexpr int IDC_GEN_DST = 21010;
constexpr int IDC_GEN_DST_BROWSE = 21012;
constexpr int IDC_GEN_NAME_LABEL = 1125;
constexpr int IDC_GEN_NAME = 21015;
constexpr int IDC_GEN_PLUS = 1297;
constexpr int IDC_GEN_NAME_MODE = 21028;
constexpr int IDC_GEN_PREVIEW_LABEL = 21030;
constexpr int IDC_GEN_PREVIEW = 21029;

// Advanced settings panel (template 2004).
constexpr int IDC_ADV_FILE_GROUP = 1127;
constexpr int IDC_ADV_MAX_LABEL = 1128;
constexpr int IDC_ADV_BY_FRAMES = 21018;
constexpr int IDC_ADV_FRAMES = 21003;
constexpr int IDC_ADV_FRAMES_LABEL = 21041;
constexpr int IDC_ADV_BY_SIZE = 21019;
constexpr int IDC_ADV_SIZE = 21006;
constexpr int IDC_ADV_KB = 21042;
constexpr int IDC_ADV_PER_SOURCE = 21020;
constexpr int IDC_ADV_TIME_GROUP = 1129;
constexpr int IDC_ADV_TIME_LABEL = 1130;
constexpr int IDC_ADV_RELATIVE = 21022;
constexpr int IDC_ADV_ABSOLUTE = 21024;
constexpr int IDC_ADV_TRIGGER_GROUP = 1131;
constexpr int IDC_ADV_TRIGGER_BY_ID = 21023;
constexpr int IDC_ADV_TRIGGER_ID = 21002;
constexpr int IDC_ADV_TRIGGER_BY_TEXT = 21025;
constexpr int IDC_ADV_TRIGGER_TEXT = 21004;
constexpr int IDC_ADV_EXTRACT_GROUP = 1132;
constexpr int IDC_ADV_EXTRACT = 1192;
constexpr int IDC_ADV_EXTRACT_LABEL = 1133;
constexpr int IDC_ADV_MINUTES = 21007;
constexpr int IDC_ADV_MINUTES_LABEL = 1134;
constexpr int IDC_ADV_FAIL_GROUP = 1135;
constexpr int IDC_ADV_ABORT = 21026;
constexpr int IDC_ADV_IGNORE = 21027;

// Source file list (template 149) and message log (template 148).
constexpr int IDC_CONV_LIST = 21032;
constexpr int ID_LOG_CLEAR = 21043;  // item of menu 2132

// Strings.
constexpr UINT IDS_CONV_GENERAL_TAB = 535;
constexpr UINT IDS_CONV_ADVANCED_TAB = 536;
constexpr UINT IDS_CONV_FILES_TAB = 537;
constexpr UINT IDS_CONV_LOG_TAB = 538;
constexpr UINT IDS_CONV_START = 539;
constexpr UINT IDS_CONV_STOP = 540;
constexpr UINT IDS_CONV_INFO = 541;
constexpr UINT IDS_CONV_OPEN_FOLDER = 543;
constexpr UINT IDS_CONV_CAPTION = 531;     // "提示"
constexpr UINT IDS_CONV_CLOSE_RUNNING = 596;
constexpr UINT IDS_CONV_NO_EXPORT_ID = 1195;
constexpr UINT IDS_CONV_NO_LIBRARY = 10530001;  // page 105's own: the library did not load
constexpr UINT IDS_CONV_WAITING = 10530002;     // page 105's own: the closing wait
constexpr UINT IDS_CONV_DAMAGED = 10530003;     // page 105's own: result 17
constexpr UINT IDS_CONV_MORE_ISSUES = 10530004; // page 105's own: issues beyond those listed
constexpr UINT IDS_CONV_ENDED_AT_DAMAGE = 10530006;  // page 105's own: result 18
constexpr UINT IDS_CONV_NO_SIGNAL_FILE = 10530011;  // page 105's own: MAT with no signal, the signals file missing
constexpr UINT IDS_CONV_NO_SIGNAL = 10530012;       // page 105's own: MAT with no signal chosen
constexpr UINT IDS_CONV_STOPPED = 10530013;         // page 105's own: a run the user stopped, after how long
constexpr UINT IDS_CONV_DONE_IN = 10530014;         // page 105's own: success where no folder can be opened
constexpr UINT IDS_CONV_FOLDER_NOT_OPENED = 10530015;  // page 105's own: the desktop did not open the folder

constexpr UINT IDS_GEN_SOURCE = 500;
constexpr UINT IDS_GEN_RANGE_HINT = 501;
constexpr UINT IDS_GEN_CONVERT_TO = 502;
constexpr UINT IDS_GEN_FOLDER = 503;
constexpr UINT IDS_GEN_FILE_NAME = 504;
constexpr UINT IDS_GEN_PREVIEW = 505;
constexpr UINT IDS_GEN_TARGET = 507;
constexpr UINT IDS_GEN_SELECTED = 518;
constexpr UINT IDS_GEN_CHOOSE_FOLDER = 519;
constexpr UINT IDS_GEN_BROWSE = 558;
constexpr UINT IDS_GEN_REFRESH = 575;
constexpr UINT IDS_GEN_LOAD_DBC = 377;
constexpr UINT IDS_GEN_PROTOCOL = 638;
constexpr UINT IDS_GEN_MERGE = 109;
constexpr UINT IDS_GEN_MERGE_NOTE = 111;
constexpr UINT IDS_GEN_BAD_NAME = 107;

constexpr UINT IDS_ADV_FILE = 520;
constexpr UINT IDS_ADV_MAX_SIZE = 521;
constexpr UINT IDS_ADV_TIME = 522;
constexpr UINT IDS_ADV_TIME_LABEL = 523;
constexpr UINT IDS_ADV_RELATIVE = 524;
constexpr UINT IDS_ADV_ABSOLUTE = 525;
constexpr UINT IDS_ADV_FRAMES = 526;
constexpr UINT IDS_ADV_PER_SOURCE = 1251;
constexpr UINT IDS_ADV_TRIGGER = 700;
constexpr UINT IDS_ADV_TRIGGER_ID = 701;
constexpr UINT IDS_ADV_TRIGGER_TEXT = 702;
constexpr UINT IDS_ADV_EXTRACT_GROUP = 815;
constexpr UINT IDS_ADV_EXTRACT = 813;
constexpr UINT IDS_ADV_MINUTES = 814;

constexpr UINT IDS_LIST_FILE = 520;
constexpr UINT IDS_LIST_TIMES = 534;
