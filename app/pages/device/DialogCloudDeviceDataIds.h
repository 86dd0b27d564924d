#pragma once
// Ids of the cloud device data dialog (template 191), shared with its tests.
#include "app/kit/ReportList.h"

namespace cloud_data {
constexpr int kTemplate = 191;
constexpr int IDC_START_TIME = 21039;
constexpr int IDC_END_TIME = 21040;
constexpr int IDC_LIST = 1468;
constexpr int IDC_FILE_PROGRESS = 1469;
constexpr int IDC_TOTAL_PROGRESS = 1470;
constexpr int IDC_FETCH = 1467;          // "获取文件列表"
constexpr int IDC_DOWNLOAD = 1471;       // "下载选中的文件"
constexpr int IDC_CANCEL = 1472;         // "取消传输"
constexpr int IDC_FOLDER = 21010;
constexpr int IDC_BROWSE = 21012;        // "浏览"
constexpr int IDC_PERCENT = 1473;
constexpr int IDC_COUNTER = 1474;
constexpr int IDC_FILE_NAME = 1475;
constexpr int IDC_STATE = 1476;
constexpr int IDC_START_LABEL = 9001;
constexpr int IDC_END_LABEL = 9002;
constexpr int IDC_FOLDER_LABEL = 9003;
constexpr int IDC_FILE_LABEL = 9004;
constexpr int IDC_TOTAL_LABEL = 9005;

constexpr int kStallTimer = 1;
constexpr int kStallTimerMs = 1000;

// Number, file name, size, creation time.
constexpr ReportColumn kColumns[] = {{366, 50}, {1060, 290}, {717, 70}, {1061, 120}};
constexpr int kSizeColumn = 2;
constexpr int kTimeColumn = 3;

// Reports of the worker (kind, value).
enum : int { kKindState = 1, kKindPercent = 2, kKindFiles = 3, kKindResult = 4 };
enum : int { kStateStarted = 3, kStateEnded = 4, kStateStopped = 5, kStateStalled = 6 };

constexpr UINT IDS_FOLDER_TITLE = 519;   // "选择目标文件夹"
constexpr UINT IDS_FOLDER_EMPTY = 722;   // "目标文件夹为空!"
constexpr UINT IDS_NOTHING_TICKED = 723; // "文件列表为空!"
constexpr UINT IDS_ENDED = 725;          // "传输结束"
constexpr UINT IDS_STOPPED = 726;        // "用户停止传输"
constexpr UINT IDS_LIST_FAILED = 1062;   // "获取文件列表失败!"
constexpr UINT IDS_TRANSFERRING = 1063;  // "正在传输中!"
constexpr UINT IDS_LIST_EMPTY = 1064;    // "文件列表为空!"
constexpr UINT IDS_CLOSE_REFUSED = 1065; // "数据正在传输中，请取消数据传输后重试!"
constexpr UINT IDS_STALLED = 1194;       // "传输超时，请重试!"
// Result of a file whose name leaves nothing to write to: "文件打开失败".
constexpr int kResultFileOpen = 15;
// Result of a file the progress callback cancelled: "用户取消".
constexpr int kResultCancelled = 20;
}  // namespace cloud_data
