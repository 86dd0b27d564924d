#pragma once
// Page 50, low power of the CAN FD loggers: its ids, shared with its tests.
// The 24 channel boxes CAN0..CAN23 are CanChannelBoxIds() (ChannelMaskRules.h).
constexpr int IDD_LOWPOWER_PAGE = 50;
constexpr int IDD_LOWPOWER_TEMPLATE = 247;

constexpr int IDC_LOWPOWER_ENABLE = 1192;         // "使能"
constexpr int IDC_LOWPOWER_TIMEOUT = 1768;        // CAN bus idle time-out, 10..65535 s
// The group box and the labels (template texts only).
constexpr int IDC_LOWPOWER_GROUP = 9001;          // "低功耗"
constexpr int IDC_LOWPOWER_TIMEOUT_LABEL = 9002;  // "CAN总线空闲超时(s):"
constexpr int IDC_LOWPOWER_RANGE = 9003;          // "输入范围: 10 ~ 65535"
constexpr int IDC_LOWPOWER_CHANNELS_LABEL = 9004; // "监测CAN通道:"
