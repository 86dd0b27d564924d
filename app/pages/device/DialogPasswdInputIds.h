#pragma once
// Ids of the password prompt (template 181), shared with its tests.
namespace passwd_input {
constexpr int kTemplate = 181;
constexpr int IDC_PASSWORD = 1276;
constexpr int IDC_CONFIRM = 1277;
constexpr int IDC_CONFIRM_LABEL = 1278;  // "请再次输入:"
constexpr int IDC_PASSWORD_LABEL = 1279;
constexpr int IDC_NOTE = 1281;           // the 16-character note
constexpr int IDC_SHOW = 1192;           // "显示密码"
}  // namespace passwd_input
