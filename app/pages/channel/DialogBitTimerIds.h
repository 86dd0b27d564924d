#pragma once
// The classic bit-timing calculators (templates 142 and 163): their ids,
// shared with their tests.
#include "platform/WinTypes.h"

constexpr int IDD_BITTIMER = 142;      // USB and network loggers
constexpr int IDD_BITTIMER_LPC = 163;  // mini devices

constexpr int IDC_BT_CLOCK = 3031;      // MHz, with its spin (0..133)
constexpr int IDC_BT_LIST = 3028;       // results
constexpr int IDC_BT_DESIRED = 3034;    // bit/s, with its spin (0..6000000)
constexpr int IDC_BT_SJW = 21026;       // "0".."3"
constexpr int IDC_BT_TRIPLE = 3033;     // "三次采样(&S)"
constexpr int IDC_BT_RULE = 3035;       // "符合TSEG2≥SJW规则"
constexpr int IDC_BT_CALC = 3029;       // "计算(&C)"
constexpr int IDC_BT_OK = 1;
constexpr int IDC_BT_CANCEL = 2;
// Labels (template texts only).
constexpr int IDC_BT_CLOCK_LABEL = 9001;    // "系统时钟(&F):"
constexpr int IDC_BT_MHZ = 9002;            // "MHz"
constexpr int IDC_BT_LIST_LABEL = 9003;     // "波特率列表(&L):"
constexpr int IDC_BT_DESIRED_LABEL = 9004;  // "波特率期望值(&D):"
constexpr int IDC_BT_BPS = 9005;            // "bps"
constexpr int IDC_BT_SJW_LABEL = 9006;      // "同步跳转宽度(&J):"
constexpr int IDC_BT_PLUS_ONE = 9007;       // "+1"

constexpr UINT IDS_BT_SAMPLE_POINT = 482;
constexpr UINT IDS_BT_ACTUAL = 483;
constexpr UINT IDS_BT_ERROR = 484;
constexpr UINT IDS_BT_BIT_TIMING = 485;

constexpr int kBitTimerMaxClockMHz = 133;
constexpr int kBitTimerMaxDesired = 6000000;
