#pragma once
// Template 210, the signal recording dialog of one CAN channel: its ids, shared with
// its tests.
#include "platform/WinTypes.h"

constexpr int IDD_A2L_SIGNAL_SETTING = 210;

constexpr int IDC_SIG_ADD_DATABASE = 1741;     // "添加"
constexpr int IDC_SIG_CLEAR_DATABASES = 1738;  // "清空" (databases)
constexpr int IDC_SIG_DELETE = 1739;           // "删除"
constexpr int IDC_SIG_CLEAR_SIGNALS = 1740;    // "清空" (record-signal list)
constexpr int IDC_SIG_SEND = 1726;             // "保存配置到设备"
constexpr int IDC_SIG_FETCH = 1746;            // "获取设备记录配置"
constexpr int IDC_SIG_LIST = 1745;
constexpr int IDC_SIG_TREE = 1753;
constexpr int IDC_SIG_SEARCH_TREE = 1754;
constexpr int IDC_SIG_SEARCH_TEXT = 1630;
constexpr int IDC_SIG_SEARCH = 1077;           // "搜索"
constexpr int IDC_SIG_EXPAND = 1501;           // "展开列表"
constexpr int IDC_SIG_NAME = 1731;
constexpr int IDC_SIG_MODE = 1732;
constexpr int IDC_SIG_PERIOD = 1733;
constexpr int IDC_SIG_PERIOD_LABEL = 1747;     // "采集周期(ms)"
constexpr int IDC_SIG_COUNTS = 1759;
constexpr int IDC_SIG_XCP_GROUP = 1680;        // "XCP设备配置"
constexpr int IDC_SIG_TABS = 1681;

constexpr UINT IDS_SIG_DATABASE_GROUP = 3800;  // "数据库"
constexpr UINT IDS_SIG_LIST_GROUP = 3801;      // "记录信号列表"
constexpr UINT IDS_SIG_ONE_FILE_NOTE = 3802;
constexpr UINT IDS_SIG_COL_NAME = 3803;        // "信号名"
constexpr UINT IDS_SIG_COL_MODE = 3804;        // "采集模式"
constexpr UINT IDS_SIG_COL_PERIOD = 3805;      // "采集周期"
constexpr UINT IDS_SIG_MODE_CYCLIC_UPLOAD = 3806;  // "周期上送"
constexpr UINT IDS_SIG_MODE_CYCLIC_POLL = 3807;    // "周期获取"
constexpr UINT IDS_SIG_MODE_INPUT = 3808;          // "依赖输入"
constexpr UINT IDS_SIG_PERIOD_UNIT = 3809;     // "采集周期(%ls)"
constexpr UINT IDS_SIG_NO_SEED_KEY = 3810;     // "请选择安全解锁文件！"
constexpr UINT IDS_SIG_SEND_OK = 3811;
constexpr UINT IDS_SIG_SEND_FAILED = 3812;
constexpr UINT IDS_SIG_FETCH_OK = 3813;
constexpr UINT IDS_SIG_FETCH_FAILED = 3814;
constexpr UINT IDS_SIG_TAB_PROTOCOL = 3815;    // "协议"
constexpr UINT IDS_SIG_TAB_EVENTS = 3816;      // "DAQ事件"
constexpr UINT IDS_SIG_TAB_ADVANCED = 3817;    // "高级"
constexpr UINT IDS_WARNING_CAPTION = 3902;     // "警告"

// The period edit's bounds.
constexpr int kSigPeriodMin = 1;
constexpr int kSigPeriodMax = 9999999;
