#pragma once
// Ids of the device log dialog (template 176), shared with its tests.
namespace device_log {
constexpr int kTemplate = 176;
constexpr int IDC_LOG = 1229;
constexpr int IDC_CLOSE = 1077;  // "关闭"
constexpr int IDC_FETCH = 1078;  // "获取设备日志"
constexpr int IDC_SAVE = 1079;   // "保存日志文件"
constexpr int IDC_CLEAR = 1080;  // "清空设备日志"
}  // namespace device_log
