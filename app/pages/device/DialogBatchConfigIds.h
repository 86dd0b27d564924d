#pragma once
// Ids of the batch configuration dialog (template 203), shared with its tests.
#include "app/kit/ReportList.h"

namespace batch_config {
constexpr int kTemplate = 203;
constexpr int IDC_LIST = 1200;
constexpr int IDC_LOG = 1526;
constexpr int IDC_PICK = 1201;           // "添加设备"
constexpr int IDC_START = 1617;          // "下载配置"
constexpr int IDC_STOP = 1531;           // "取消"
constexpr int IDC_LOG_LABEL = 9001;
// The log's own lines (texts of the template).
constexpr UINT IDS_RUN_STARTED = 20309002;  // "下发批量传输开始..."
constexpr UINT IDS_RUN_ENDED = 20309003;    // "下发批量传输结束..."
constexpr UINT IDS_ROW_DONE = 20309004;     // "序号:%s 设置成功"
constexpr UINT IDS_ROW_FAILED = 20309005;   // "序号:%s 设置失败"

// Number, model, cloud ID, status, reason.
constexpr ReportColumn kColumns[] = {{366, 40}, {666, 120}, {1045, 140}, {136, 60}, {137, 140}};
constexpr int kStatusColumn = 3;
constexpr int kReasonColumn = 4;

// Reports of the worker: kind 1 a state (value; row: the row a cancel marks,
// -1 none), kind 2 one row's outcome (value: success flag; row; code).
enum : int { kKindState = 1, kKindRow = 2 };

constexpr UINT IDS_SUCCESS = 138;        // "成功"
constexpr UINT IDS_FAILED = 139;         // "失败"
constexpr UINT IDS_CANCELLED = 1189;     // "用户取消"
constexpr UINT IDS_POLL_BEGIN = 1254;    // "查询设备配置结果"
constexpr UINT IDS_CONFIGURED = 1253;    // "设备配置成功!"
constexpr UINT IDS_DEVICE_FAILED = 662;  // "设备配置失败！"
constexpr UINT IDS_POLL_TIMEOUT = 1249;  // "设备配置超时!"
constexpr UINT IDS_VERIFY_FAILED = 817;
constexpr UINT IDS_ENTER_PASSWORD = 818;
}  // namespace batch_config
