#pragma once
// Ids of the forgotten-password dialog (template 2026), shared with its tests.
namespace forget_passwd {
constexpr int kTemplate = 2026;
constexpr int IDC_DEVICE_DATA = 1277;   // read-only: the device data, or why there is none
constexpr int IDC_UNLOCK = 1278;        // the maker's unlock text
constexpr int IDC_RESET = 1077;         // "重置密码"
constexpr int IDC_STEPS = 1281;         // the three steps
constexpr int IDC_DEVICE_DATA_LABEL = 1282;
constexpr int IDC_UNLOCK_LABEL = 1283;
}  // namespace forget_passwd
