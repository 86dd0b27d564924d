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
constexpr UINT IDS_VERIFY_FAILED = 817;
constexpr UINT IDS_ENTER_PASSWORD = 818;
}  // namespace batch_config
