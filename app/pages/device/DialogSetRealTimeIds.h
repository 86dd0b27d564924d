#pragma once
// Ids of the device clock dialog (template 141), shared with its tests.
namespace set_real_time {
constexpr int kTemplate = 141;
constexpr int IDC_TIME = 1008;         // time of day to set
constexpr int IDC_CALENDAR = 1009;     // date to set
constexpr int IDC_SET = 1010;          // "设置设备时间"
constexpr int IDC_READ = 1011;         // "获取设备时间"
constexpr int IDC_PC_TIME = 1012;      // string 474
constexpr int IDC_SET_NOW = 1013;      // "设置设备时间为当前时间"
constexpr int IDC_DEVICE_TIME = 1014;  // string 475
constexpr int IDC_AUTO_READ = 1061;    // "自动获取设备时间"
constexpr int IDC_DATE_TEXT = 1062;    // "%04d/%02d/%02d"
constexpr int IDC_TIME_TEXT = 1063;    // "%02d:%02d:%02d"
constexpr int IDC_GROUP_MANUAL = 9001;   // "手工设置设备时间"
constexpr int IDC_GROUP_PC = 9002;       // "使用系统时间"
constexpr int IDC_GROUP_DEVICE = 9003;   // "设备时间"
constexpr int IDC_TO_SET_LABEL = 9004;   // "要设置的时间："
constexpr int IDC_TODAY = 9005;          // string 472 "今天"
constexpr int kTimerClock = 1;
constexpr int kClockPeriodMs = 800;
}  // namespace set_real_time
