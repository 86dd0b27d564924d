/*
 * Gives the protocol page its control and string numbers. The page creates a control under its id
 * and later finds it again by the same id, directly or through its field table, so ids on this
 * page must stay distinct. The numbers do not run in sequence.
 */
#pragma once
// Template 212, the XCP protocol page: its ids, shared with its tests.
#include "platform/WinTypes.h"

// Also used, as text, for the page's Qt object name.
constexpr int IDD_A2L_PROTOCOL = 212;

constexpr int IDC_XCP_VERSION = 1653;
constexpr int IDC_XCP_MASTER_ADDR = 1654;
constexpr int IDC_XCP_MASTER_EXT = 1194;  // "扩展帧"
constexpr int IDC_XCP_SLAVE_ADDR = 21003;
constexpr int IDC_XCP_SLAVE_EXT = 1195;   // "扩展帧"
constexpr int IDC_XCP_BYTE_ORDER = 1655;
constexpr int IDC_XCP_GRANULARITY = 21027;
constexpr int IDC_XCP_CAN_TYPE = 1644;
constexpr int IDC_XCP_MAX_CTO = 21008;
constexpr int IDC_XCP_MAX_DTO = 21010;
constexpr int IDC_XCP_DLC_FILL = 1656;    // "使能"
constexpr int IDC_XCP_MAX_DLC = 1757;
constexpr int IDC_XCP_FILL_BYTE = 21009;
constexpr int IDC_XCP_SEED_KEY = 1657;    // "使能"
constexpr int IDC_XCP_SEED_KEY_PATH = 1658;
constexpr int IDC_XCP_SEED_KEY_BROWSE = 1659;  // "浏览"
constexpr int IDC_XCP_TEST_CONNECTION = 1660;  // "测试设备连接", hidden

constexpr UINT IDS_XCP_VERSION_LABEL = 3820;
constexpr UINT IDS_XCP_MASTER_LABEL = 3821;
constexpr UINT IDS_XCP_SLAVE_LABEL = 3822;
constexpr UINT IDS_XCP_BYTE_ORDER_LABEL = 3823;
constexpr UINT IDS_XCP_GRANULARITY_LABEL = 3824;
constexpr UINT IDS_XCP_CAN_TYPE_LABEL = 3825;
constexpr UINT IDS_XCP_MAX_CTO_LABEL = 3826;
constexpr UINT IDS_XCP_MAX_DTO_LABEL = 3827;
constexpr UINT IDS_XCP_DLC_FILL_LABEL = 3828;
constexpr UINT IDS_XCP_MAX_DLC_LABEL = 3829;
constexpr UINT IDS_XCP_FILL_BYTE_LABEL = 3830;
constexpr UINT IDS_XCP_SEED_KEY_LABEL = 3831;
// One text shared by the unit labels beside the master address, the slave address and the fill
// byte.
constexpr UINT IDS_XCP_HEX_UNIT = 3832;
