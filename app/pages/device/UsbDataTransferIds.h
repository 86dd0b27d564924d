#pragma once
// Page 35, copying record files from a USB logger, with its two embedded
// lists (file list, transfer log): their ids, shared with their tests.
#include "app/shell/settings/ResourceText.h"
#include "platform/WinTypes.h"

constexpr int IDD_USB_TRANSFER_PAGE = 35;
constexpr int IDD_USB_TRANSFER_TEMPLATE = 2016;
constexpr int IDD_DEV_FILE_LIST_TEMPLATE = 2017;  // both embedded lists

constexpr int IDC_USB_TABS = 1240;           // "源文件" | "传输日志"
constexpr int IDC_USB_PROGRESS = 1239;       // 0..100
constexpr int IDC_USB_FOLDER = 21010;        // destination folder
constexpr int IDC_USB_FOLDER_LABEL = 1124;
constexpr int IDC_USB_FOLDER_GROUP = 1126;
constexpr int IDC_USB_DEVICE_GROUP = 1127;
constexpr int IDC_USB_INFO_GROUP = 1131;
constexpr int IDC_USB_BROWSE = 1244;
constexpr int IDC_USB_START = 1237;
constexpr int IDC_USB_STOP = 1238;
constexpr int IDC_USB_REFRESH = 1245;
constexpr int IDC_USB_STORAGE_OFF = 1246;
constexpr int IDC_USB_STORAGE_ON = 1247;
constexpr int IDC_USB_HINT = 1248;
constexpr int IDC_DEV_FILE_LIST = 1242;      // the list of either embedded list

// The transfer log's right-button menu and its one item.
constexpr int IDR_DEV_LOG_MENU = 2132;
constexpr int ID_DEV_LOG_CLEAR = 21043;

constexpr UINT IDS_USB_FOLDER_LABEL = 503;
constexpr UINT IDS_USB_FOLDER_GROUP = 507;
constexpr UINT IDS_USB_PICK_FOLDER = 519;
constexpr UINT IDS_DEV_FILE_COL_NAME = 520;
constexpr UINT IDS_USB_CLOSE_CAPTION = 531;
constexpr UINT IDS_USB_TAB_FILES = 537;
constexpr UINT IDS_USB_INFO_GROUP = 541;
constexpr UINT IDS_DEV_FILE_COL_SIZE = 717;
constexpr UINT IDS_USB_TAB_LOG = 718;
constexpr UINT IDS_USB_LIST_FAILED = 719;
constexpr UINT IDS_USB_STORAGE_ON_FAILED = 720;
constexpr UINT IDS_USB_STORAGE_OFF_FAILED = 721;
constexpr UINT IDS_USB_MAY_STILL_SWITCH = 5396;  // of a switch the user stopped waiting for
constexpr UINT IDS_USB_FOLDER_EMPTY = 722;
constexpr UINT IDS_USB_LIST_EMPTY = 723;
constexpr UINT IDS_USB_STARTED = 724;
constexpr UINT IDS_USB_ENDED = 725;
constexpr UINT IDS_USB_USER_STOP = 726;
constexpr UINT IDS_USB_NO_MEMORY = 727;
constexpr UINT IDS_USB_COMM_FAILED = 728;
constexpr UINT IDS_USB_STOPPING = 729;
constexpr UINT IDS_USB_FILE_READING = 730;    // "%s"
constexpr UINT IDS_USB_FILE_READ = 731;       // "%s", "%.3f"
constexpr UINT IDS_USB_FILE_SAVED = 732;      // "%s"
constexpr UINT IDS_USB_FILE_NOT_SAVED = 733;  // "%s", then the reason
constexpr UINT IDS_USB_BUSY_CLOSE = 734;
constexpr UINT IDS_USB_DEVICE_GROUP = 737;
constexpr UINT IDS_USB_REFRESH = 738;
constexpr UINT IDS_USB_STORAGE_OFF = 739;
constexpr UINT IDS_USB_STORAGE_ON = 740;
constexpr UINT IDS_USB_HINT = 741;
constexpr UINT IDS_USB_BROWSE = 742;
constexpr UINT IDS_USB_START = 743;
constexpr UINT IDS_USB_STOP = 744;
constexpr UINT IDS_USB_FILE_SKIPPED = 3940;     // "%s"
constexpr UINT IDS_USB_NO_DEVICE = 3981;
constexpr UINT IDS_USB_SKIPPED_SUMMARY = 3941;  // "%d", "%s"
// "%s": the device the files are copied from (the log's first line).
constexpr UINT IDS_USB_COPYING_FROM = 5310;
// "%s": the device the list was read from, no longer the program's.
constexpr UINT IDS_USB_LIST_OF_OTHER = 5308;
// The copy as the device drop-down names it while it holds the device.
constexpr UINT IDS_USB_JOB = 5305;
constexpr UINT IDS_DEV_LOG_CLEAR = ResTextId(IDR_DEV_LOG_MENU, ID_DEV_LOG_CLEAR);  // "清空"
