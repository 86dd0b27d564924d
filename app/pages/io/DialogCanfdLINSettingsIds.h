#pragma once
// The LIN/UART channel dialog (template 2066): its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_CANFD_LIN = 2066;

constexpr int IDC_LIN_ENABLE = 1192;          // string 771
constexpr int IDC_LIN_MODE_LIN = 1761;        // radio "LIN": Mode 0
constexpr int IDC_LIN_MODE_UART = 1762;       // radio "UART": Mode 1 (model 15 only)
constexpr int IDC_LIN_GROUP = 1553;           // group "LIN"
constexpr int IDC_LIN_BAUD_LABEL = 1120;      // template text "波特率:"
constexpr int IDC_LIN_BAUD = 1557;
constexpr int IDC_LIN_VERSION_LABEL = 1121;   // string 1309
constexpr int IDC_LIN_VERSION = 1558;
constexpr int IDC_LIN_FEATURES = 1556;        // group, string 1287
constexpr int IDC_LIN_ENHANCED = 1554;        // string 1288: Feature bit 0
constexpr int IDC_LIN_FIXED_LENGTH = 1555;    // string 1289: Feature bit 1
constexpr int IDC_UART_BAUD = 1559;
constexpr int IDC_UART_DATA_BITS = 1560;
constexpr int IDC_UART_STOP_BITS = 1561;
constexpr int IDC_UART_PARITY = 1562;
constexpr int IDC_UART_TIMEOUT = 1763;        // 1..5000 ms
// Labels and the UART group (template texts only).
constexpr int IDC_LIN_MODE_LABEL = 9001;
constexpr int IDC_UART_GROUP = 9002;
constexpr int IDC_UART_BAUD_LABEL = 9003;
constexpr int IDC_UART_DATA_LABEL = 9004;
constexpr int IDC_UART_STOP_LABEL = 9005;
constexpr int IDC_UART_PARITY_LABEL = 9006;
constexpr int IDC_UART_TIMEOUT_LABEL = 9007;

constexpr UINT IDS_LIN_VERSION = 1309;
constexpr UINT IDS_LIN_FEATURES = 1287;
constexpr UINT IDS_LIN_ENHANCED = 1288;
constexpr UINT IDS_LIN_FIXED_LENGTH = 1289;
constexpr UINT IDS_LIN_ENABLE = 771;
