#pragma once
// Texts of the device and cloud dialogs: the device status rows, the mobile
// signal, the QR module size, cloud result codes and transfer failures, the
// stall check of a cloud download, and the batch configuration's reasons and
// log lines.
#include "app/config/IDeviceMgr.h"
#include "platform/SystemTime.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <string>

// Status texts of the device information dialog.
struct DeviceStatusTexts {
    std::wstring record;      // 410 "未记录" / 411 "正在记录"
    std::wstring storage;     // 412, 413, 936, 937, 736
    std::wstring cloud;       // 678 "已连接" / 679 "未连接"
    std::wstring mobileState; // 689..692
    std::wstring signal;      // SignalText
    std::wstring server0;     // GB/T 32960 servers: 678 / 679
    std::wstring server1;
    std::wstring gps;         // GpsStateText
    std::wstring satellites;  // decimal count
};
// Every row "获取中..." (435): what the dialog shows until the status is read.
DeviceStatusTexts PendingStatusTexts();
// The rows after the read on model (index into the model table): status null = the read
// failed (every row "获取失败"); mobile null = the mobile read failed (its rows stay
// "设备不支持", 677). Rows the model does not report read 677.
DeviceStatusTexts BuildDeviceStatusTexts(int model, const DevStatusBytes* status, const BYTE* mobile);
// Storage byte: 0 413 "SD卡异常", 1 412 "SD卡正常", 2 936 "SD卡未插入", 3 937 "SD卡正在格式", other 736 "不支持".
std::wstring StorageStateText(int state);
// GPS byte: 0 "未开启", 1 "无效数据", 2 "有效数据", 3 "配置异常"; other 677 "设备不支持".
std::wstring GpsStateText(int state);
// Mobile network byte: 0 689 "未初始化", 1 690 "未连接", 2 691 "已连接", other 692 "未知".
std::wstring MobileStateText(int state);
// Signal value 0..31 (dBm = 2v - 113) as class and "(%ddBm)": above -97 693, above -105
// 694, above -110 695, above -120 696, else 697; 32 and above 697 "(--dBm)".
std::wstring SignalText(int value);
// Pixels per QR module in a picture of w x h for a symbol of width modules:
// min(w, h) / width (at least 1); 0 (paint nothing) when the picture is smaller than the symbol.
int QrModuleSize(int w, int h, int width);

// Cloud --------------------------------------------------------------------------------------
// Text of a cloud library result code (CloudResultText): 0..23 strings
// 1169..1192, 25 the broken connection (4791); empty for other codes.
std::wstring GetCloudResultText(int code);
// A failed cloud download: 3888 "下载失败：%s（错误代码 %d）" with the cause and the code.
// The cause is the code's text, for 23 the MD5 mismatch (3889), for 24 "not on
// the server" (3890), for 25 the broken connection and the file not saved
// (4792), for a code without a text 1170 "失败".
std::wstring FormatCloudFailure(int code);
// The account's device list could not be read: 3880 with the reason of an
// NVX_RequestError (3881..3886; 3884 with the HTTP status; 4790 a refused
// connection), 3887 for none.
std::wstring CloudListFailureText(int error, std::uint32_t httpStatus);
// A failed log-in: 3891 with the cause: for the library's result 3 a refused user
// or password (3892), 4 the device message server (3894), else the request's
// NVX_RequestError as for the list (an unreadable reply 3893). Empty for a log-in
// the user stopped (nothing to say).
std::wstring CloudLoginFailureText(int result, int error, std::uint32_t httpStatus);
// Watches one download once a second by what its library reported last, a
// value that changes with every piece that arrives: after 120 unchanged ticks
// in a row, every further unchanged tick asks to cancel; a change starts over.
// So only silence ends a download: one that still moves, however little each
// piece moves its shown per cent (a 2 GB file at 1 KB/s), is never cancelled.
class CStallDetector {
public:
    // One tick with the value reported last; true when the download is to be cancelled.
    bool Tick(std::uint64_t reported);
    // Forgets the count (a new transfer); the last percent stays.
    void Reset() { m_count = 0; }
    int Count() const { return m_count; }

    static constexpr int kStallTicks = 120;

private:
    std::uint64_t m_last = 0;
    int m_count = 0;
};

// Batch configuration -------------------------------------------------------------------------
// Reason string of a failed write: codes 1..14 -> 140..153, any other 154 "未知错误".
UINT BatchReasonId(int code);
// The time stamp before a line of the transfer and batch logs: "[%02d:%02d:%02d.%03d]:".
std::wstring DeviceLogStamp(const SYSTEMTIME& time);
