#pragma once
// Template 214, the DAQ event page: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_A2L_DAQ_EVENT = 214;

constexpr int IDC_DAQ_LIST = 1661;
constexpr int IDC_DAQ_ADD = 1663;      // "添加"
constexpr int IDC_DAQ_DELETE = 1662;   // "删除"
constexpr int IDC_DAQ_NAME = 1717;
constexpr int IDC_DAQ_CHANNEL = 21007;
constexpr int IDC_DAQ_CYCLE = 1269;
constexpr int IDC_DAQ_UNIT = 1718;
constexpr int IDC_DAQ_PRIORITY = 1719;
constexpr int IDC_DAQ_APPLY = 1750;    // "应用"

constexpr UINT IDS_DAQ_COL_NAME = 3861;      // "事件名称"
constexpr UINT IDS_DAQ_COL_CHANNEL = 3862;   // "事件通道"
constexpr UINT IDS_DAQ_COL_CYCLE = 3863;     // "周期"
constexpr UINT IDS_DAQ_COL_UNIT = 3856;      // "单位"
constexpr UINT IDS_DAQ_COL_PRIORITY = 3865;  // "优先级"
constexpr UINT IDS_DAQ_GROUP = 3866;         // "DAQ配置"
constexpr UINT IDS_DAQ_UNIT_NOT_CYCLIC = 3867;  // "非周期性的"
constexpr UINT IDS_DAQ_NAME_EMPTY = 3868;    // "请输入事件名称"
constexpr UINT IDS_DAQ_CHANNEL_TAKEN = 3869; // "编辑失败,事件通道号0x%X已经存在"
