#pragma once
// The auto-send item dialog (template 178): its ids, shared with its tests.
constexpr int IDD_AUTOSEND_ITEM = 178;

constexpr int IDC_ASITEM_CHANNEL = 21026;     // channels 0..n-1
constexpr int IDC_ASITEM_FORMAT = 21027;      // standard / extended frame
constexpr int IDC_ASITEM_TYPE = 21028;        // data / remote frame
constexpr int IDC_ASITEM_ID = 21007;          // hexadecimal, 8 characters
constexpr int IDC_ASITEM_DATA = 21008;        // 8 data bytes
constexpr int IDC_ASITEM_PERIOD = 21009;      // 10..3600000 ms
constexpr int IDC_ASITEM_COUNT = 21010;       // -1 = for ever
constexpr int IDC_ASITEM_USE_VARS = 1515;     // "数据(支持系统变量):"
constexpr int IDC_ASITEM_VARS = 21011;        // variable text, read-only
constexpr int IDC_ASITEM_EDIT_VARS = 1514;    // "编辑"
constexpr int IDC_ASITEM_COLLISION = 1516;    // "报文冲突检测时间:"
constexpr int IDC_ASITEM_TIMEOUT = 1610;
constexpr int IDC_ASITEM_TIMEOUT_NOTE = 1608; // "ms   设置范围要大于定时时间周期"
// Labels (template texts only).
constexpr int IDC_ASITEM_CHANNEL_LABEL = 9001;
constexpr int IDC_ASITEM_FORMAT_LABEL = 9002;
constexpr int IDC_ASITEM_TYPE_LABEL = 9003;
constexpr int IDC_ASITEM_ID_LABEL = 9004;
constexpr int IDC_ASITEM_DATA_LABEL = 9005;
constexpr int IDC_ASITEM_PERIOD_LABEL = 9006;
constexpr int IDC_ASITEM_PERIOD_NOTE = 9007;
constexpr int IDC_ASITEM_COUNT_LABEL = 9008;
constexpr int IDC_ASITEM_COUNT_NOTE = 9009;
