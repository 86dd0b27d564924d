#pragma once
// Ids of the password manager (template 180), shared with its tests.
namespace passwd_mgr {
constexpr int kTemplate = 180;
constexpr int IDC_SUPPORT = 1275;         // read-only: "支持" / "不支持"
constexpr int IDC_SWITCHED_ON = 1276;     // read-only: "已开启" / "未开启"
constexpr int IDC_SUPPORT_LABEL = 1281;
constexpr int IDC_SWITCHED_ON_LABEL = 1282;
constexpr int IDC_CHANGE = 1077;          // "修改密码"
constexpr int IDC_SWITCH_ON = 1078;       // "开启密码功能"
constexpr int IDC_SWITCH_OFF = 1079;      // "关闭密码功能"
constexpr int IDC_FORGOTTEN = 1080;       // "忘记/重置 密码"
}  // namespace passwd_mgr
