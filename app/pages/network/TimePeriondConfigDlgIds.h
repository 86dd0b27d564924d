#pragma once
// The time-period filter dialog (template 173): its ids, shared with its tests.
constexpr int IDD_TIME_PERIOD = 173;

constexpr int IDC_TP_CONDITION = 21026;   // 0 "范围内", 1 "范围外"
constexpr int IDC_TP_CHANNEL = 21027;     // "0" .. "n-1", ordered by text
constexpr int IDC_TP_START = 21039;       // time picker "HH:mm"
constexpr int IDC_TP_END = 21040;         // time picker "HH:mm"
// Labels (template texts only).
constexpr int IDC_TP_CONDITION_LABEL = 9001;
constexpr int IDC_TP_CHANNEL_LABEL = 9002;
constexpr int IDC_TP_START_LABEL = 9003;
constexpr int IDC_TP_END_LABEL = 9004;

constexpr unsigned IDS_TP_NOT_BEFORE_END = 665;
