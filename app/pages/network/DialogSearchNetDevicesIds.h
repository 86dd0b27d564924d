#pragma once
// Ids of the network device search (template 174), shared with its tests.
#include "app/kit/ReportList.h"

namespace search_net {
constexpr int kTemplate = 174;
constexpr int IDC_LIST = 1200;
constexpr int IDC_BIND = 1192;          // "绑定网卡"
constexpr int IDC_ADAPTER = 21026;
constexpr int IDC_KIND = 21027;
constexpr int IDC_KIND_LABEL = 1203;    // "搜索设备类型："
constexpr int IDC_SEARCH = 1077;        // "搜索设备"
constexpr int IDC_PROGRESS = 1228;
constexpr int IDC_PROGRESS_LABEL = 1204;  // "搜索进度："
constexpr int IDC_MODIFY = 1201;        // "修改"
constexpr int IDC_CLEAR = 1202;         // "清空"
constexpr int IDC_NOTE = 9101;          // what an ended search found besides devices
constexpr int kTimerId = 1;

// Result list columns: number, model, IP, MAC, serial number, device name.
constexpr ReportColumn kColumns[] = {{366, 40}, {666, 125}, {667, 85}, {668, 110}, {747, 115}, {1091, 120}};

constexpr UINT IDS_SELECT_FIRST = 704;  // "请先选择要使用的设备!"
constexpr UINT IDS_READ_FAILED = 698;   // "获取设备信息失败！"
constexpr UINT IDS_NO_DEVICE_ANSWERED = 4118;
constexpr UINT IDS_SEARCH_NO_ROUTE = 4162;    // the search could not be sent: no route
}  // namespace search_net
