#pragma once
// Ids of the device information dialog (template 146) and its QR-code dialog
// (template 177), shared with their tests.
namespace tervix_info {
constexpr int kTemplate = 146;
constexpr int IDC_FW = 21002;
constexpr int IDC_HW = 21003;
constexpr int IDC_SN = 21004;
constexpr int IDC_RECORD = 21005;
constexpr int IDC_STORAGE = 21006;
constexpr int IDC_CLOUD = 21007;
constexpr int IDC_CLOUD_SN = 21008;
constexpr int IDC_MOBILE_STATE = 21009;
constexpr int IDC_SIGNAL = 21010;
constexpr int IDC_SERVER0 = 21011;
constexpr int IDC_SERVER1 = 21012;
constexpr int IDC_GPS = 21013;
constexpr int IDC_SATELLITES = 21014;
constexpr int IDC_COPY = 1077;  // "复制"
constexpr int IDC_QR = 1078;    // "二维码"
// Labels of the rows, in the order of the edits 21002..21014.
constexpr int IDC_FIRST_LABEL = 9001;
constexpr int kRowCount = 13;
constexpr int kTimerRead = 1;
constexpr int kReadDelayMs = 1000;
}  // namespace tervix_info

namespace show_qr {
constexpr int kTemplate = 177;
constexpr int IDC_PICTURE = 1249;
}  // namespace show_qr
