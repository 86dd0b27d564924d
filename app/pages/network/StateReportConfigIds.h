#pragma once
// Page 42, the state report page: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_STATE_REPORT_PAGE = 42;
constexpr int IDD_STATE_REPORT_TEMPLATE = 2041;

constexpr int IDC_SR_ENABLE = 1403;
constexpr int IDC_SR_ADDR = 21007;
constexpr int IDC_SR_PORT = 21002;    // 1..65535
constexpr int IDC_SR_PERIOD = 21003;  // s, 1..86400
// The reported modules: Type bits 0..3.
constexpr int IDC_SR_SYSTEM = 1405;
constexpr int IDC_SR_CAN = 1407;
constexpr int IDC_SR_RECORD = 1408;
constexpr int IDC_SR_NETWORK = 1409;
// Labels and group boxes; 1411 and 1369 stay hidden on every model that shows the page.
constexpr int IDC_SR_ADDR_LABEL = 1404;
constexpr int IDC_SR_PORT_LABEL = 1141;
constexpr int IDC_SR_PERIOD_LABEL = 1406;
constexpr int IDC_SR_PERIOD_UNIT = 9001;
constexpr int IDC_SR_MODULES = 1410;
constexpr int IDC_SR_IFACE_LABEL = 1411;
constexpr int IDC_SR_IFACE = 1369;
constexpr int IDC_SR_REMOTE = 1412;
