#pragma once
// Ids of the password change dialog (template 2025), shared with its tests.
namespace passwd_modify {
constexpr int kTemplate = 2025;
constexpr int IDC_OLD = 1277;
constexpr int IDC_NEW = 1278;
constexpr int IDC_CONFIRM = 1280;
constexpr int IDC_OLD_LABEL = 1281;
constexpr int IDC_NEW_LABEL = 1282;
constexpr int IDC_CONFIRM_LABEL = 1283;
constexpr int IDC_SHOW = 1192;  // "显示密码"
}  // namespace passwd_modify
