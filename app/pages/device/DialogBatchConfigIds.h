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
// -1 none), kind 2 one row's write (value: success flag; row; code), kind 3
// what a written row's device holds (value: a RowHeld; row), kind 4 the end of
// the confirmation (value: devices confirmed; code: devices written).
enum : int { kKindState = 1, kKindRow = 2, kKindHeld = 3, kKindConfirmed = 4 };
// What the poll found on a written row's device.
enum RowHeld : int { kHeldSame = 1, kHeldOther = 2, kHeldNoAnswer = 3, kHeldUnreadable = 4 };

constexpr UINT IDS_SUCCESS = 138;        // "成功"
constexpr UINT IDS_FAILED = 139;         // "失败"
constexpr UINT IDS_CANCELLED = 1189;     // "用户取消"
constexpr UINT IDS_POLL_BEGIN = 1254;    // "查询设备配置结果"
constexpr UINT IDS_CONFIGURED = 1253;    // "设备配置成功!"
constexpr UINT IDS_DEVICE_FAILED = 662;  // "设备配置失败！"
constexpr UINT IDS_POLL_TIMEOUT = 1249;  // "设备配置超时!"
constexpr UINT IDS_SENT = 4932;              // "已下发"
constexpr UINT IDS_NOT_CONFIRMED = 4933;     // "未确认"
constexpr UINT IDS_REASON_OTHER = 4934;      // "设备中的配置与下发的不同"
constexpr UINT IDS_REASON_NO_ANSWER = 4935;  // "设备未应答"
constexpr UINT IDS_REASON_UNREADABLE = 4936; // "无法读回"
constexpr UINT IDS_ROW_SENT = 4937;          // "序号:%s 已下发"
constexpr UINT IDS_ROW_SAME = 4938;          // "序号:%s 设备中的配置与下发的相同"
constexpr UINT IDS_ROW_OTHER = 4939;         // "序号:%s 设备中的配置与下发的不同"
constexpr UINT IDS_ROW_UNCONFIRMED = 4940;   // "序号:%s 已下发，未确认"
constexpr UINT IDS_NOTHING_WRITTEN = 4941;   // "没有设备写入了配置，没有可确认的结果!"
constexpr UINT IDS_SOME_CONFIRMED = 4942;    // "已确认%s台设备，共写入%s台!"
constexpr UINT IDS_VERIFY_FAILED = 817;
constexpr UINT IDS_ENTER_PASSWORD = 818;
// Why Add Devices is grey while an operation holds the program's device: its
// account dialog could log out, and so end that operation. "%s": the operation.
constexpr UINT IDS_PICK_HELD = 5331;
constexpr UINT IDS_PICK_BUSY = 5332;
}  // namespace batch_config
