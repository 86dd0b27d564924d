#pragma once
// Template 242, the wait dialog of a recording transfer: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_A2L_RECO_STATUS = 242;
constexpr int IDC_RECO_STATUS_TEXT = 1760;
constexpr int kRecoStatusTimerId = 100;
constexpr int kRecoStatusTimerMs = 100;

constexpr int kRecoStatusFetching = 0;
constexpr int kRecoStatusSending = 1;

constexpr UINT IDS_RECO_FETCH_CAPTION = 3870;  // "获取配置"
constexpr UINT IDS_RECO_FETCH_TEXT = 3871;
constexpr UINT IDS_RECO_SEND_CAPTION = 3872;   // "下载配置"
constexpr UINT IDS_RECO_SEND_TEXT = 3873;
