#pragma once
// Template 2063, the DBC file manager: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_DBC_FILE_MGR = 2063;

constexpr int IDC_DBC_OK = 1;
constexpr int IDC_DBC_CANCEL = 2;
constexpr int IDC_DBC_TABS = 1523;
// Created hidden; nothing shows them.
constexpr int IDC_DBC_DOWNLOAD_ALL = 1527;  // "下载DBC"
constexpr int IDC_DBC_FETCH_ALL = 1528;     // "获取DBC"

constexpr UINT IDS_DBC_PICK_SIGNAL = 1213;
constexpr UINT IDS_DBC_DOWNLOAD_DONE = 1231;
constexpr UINT IDS_DBC_FETCH_DONE = 1232;

// Modes, fixed at construction.
constexpr int kDbcMgrBrowse = 0;
constexpr int kDbcMgrPick = 1;
