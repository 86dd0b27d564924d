/*
 * Names the numbers by which the advanced page creates, finds and labels its controls. The IDC
 * values identify controls and must differ within the page, as one lookup serves both tables and
 * the enable lists. The IDS values name texts that follow the language. Neither set is in screen
 * order, so code should not count through them.
 */
#pragma once
// Template 220, the advanced XCP page: its ids, shared with its tests.
#include "platform/WinTypes.h"

// Also serves as the page's object name, "220".
constexpr int IDD_A2L_ADVANCE = 220;

constexpr int IDC_ADV_AUTO_CONFIG = 1710;
constexpr int IDC_ADV_RETRIES = 1711;
constexpr int IDC_ADV_MASTER_BLOCK = 1194;
// This one and the two others above 21000 lie outside the 1692 to 1758 run of most ids; a range
// test would miss them.
constexpr int IDC_ADV_MASTER_BLOCK_SIZE = 21006;
constexpr int IDC_ADV_SLAVE_BLOCK = 1712;
constexpr int IDC_ADV_MIN_INTERVAL = 1713;
constexpr int IDC_ADV_INTERLEAVED = 1692;
constexpr int IDC_ADV_INTERLEAVED_QUEUE = 21007;
constexpr int IDC_ADV_RESPOND_TIMEOUT = 1693;
constexpr int IDC_ADV_CHECKSUM_TIMEOUT = 1714;
constexpr int IDC_ADV_PRESCALER = 1694;
constexpr int IDC_ADV_RECOVER = 1695;
constexpr int IDC_ADV_CLOSE_PID = 1696;
constexpr int IDC_ADV_ENABLE_TIMESTAMP = 1758;
constexpr int IDC_ADV_MIN_DAQ = 1697;
constexpr int IDC_ADV_MAX_EVENT = 1698;
constexpr int IDC_ADV_IDENTITY = 1700;
constexpr int IDC_ADV_OPTIMIZATION = 21027;
constexpr int IDC_ADV_OVERLOAD = 1701;
constexpr int IDC_ADV_ADDR_EXTEND = 1702;
constexpr int IDC_ADV_ODT_BYTES = 1703;
constexpr int IDC_ADV_ODT_MAX = 1699;
constexpr int IDC_ADV_TS_SUPPORT = 1704;
constexpr int IDC_ADV_TS_FIXED = 1705;
constexpr int IDC_ADV_TS_SIZE = 1706;
constexpr int IDC_ADV_TS_FACTOR = 1707;
constexpr int IDC_ADV_TS_UNIT = 1708;

// Labels of rows; a row whose label id is 0 is a check box instead, so no label may use 0.
constexpr UINT IDS_ADV_RETRIES = 3840;
constexpr UINT IDS_ADV_MASTER_BLOCK_SIZE = 3841;
constexpr UINT IDS_ADV_MIN_INTERVAL = 3842;
constexpr UINT IDS_ADV_INTERLEAVED_QUEUE = 3843;
constexpr UINT IDS_ADV_RESPOND_TIMEOUT = 3844;
constexpr UINT IDS_ADV_CHECKSUM_TIMEOUT = 3845;
constexpr UINT IDS_ADV_MIN_DAQ = 3846;
constexpr UINT IDS_ADV_MAX_EVENT = 3847;
constexpr UINT IDS_ADV_IDENTITY = 3848;
constexpr UINT IDS_ADV_OPTIMIZATION = 3849;
constexpr UINT IDS_ADV_OVERLOAD = 3850;
constexpr UINT IDS_ADV_ADDR_EXTEND = 3851;
constexpr UINT IDS_ADV_ODT_BYTES = 3852;
constexpr UINT IDS_ADV_ODT_MAX = 3853;
constexpr UINT IDS_ADV_TS_SIZE = 3854;
constexpr UINT IDS_ADV_TS_FACTOR = 3855;
constexpr UINT IDS_ADV_UNIT = 3856;            // "单位"
constexpr UINT IDS_ADV_GROUP_GENERAL = 3857;   // "通用"
// Lies outside the run from 3840 because the text is shared.
constexpr UINT IDS_ADV_GROUP_PROTOCOL = 3815;  // "协议", as the tab
constexpr UINT IDS_ADV_GROUP_TIMEOUTS = 3859;  // "协议超时"
constexpr UINT IDS_ADV_GROUP_TIMESTAMP = 3860; // "时间戳"
