#pragma once
// The CAN FD rule dialog: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_CANFD_FILTER_ITEM = 189;

constexpr int IDC_RULE_KIND_CAN = 1381;   // radio: CAN(FD) frames
constexpr int IDC_RULE_KIND_ERR = 1380;   // radio: error frames
constexpr int IDC_RULE_KIND_BOTH = 1393;  // radio: both kinds
// Boxes of criteria bits 0..7 of CAN(FD)-frame rules.
constexpr int IDC_RULE_CHN = 1382;
constexpr int IDC_RULE_FD = 1383;
constexpr int IDC_RULE_EXT = 1384;
constexpr int IDC_RULE_RTR = 1385;
constexpr int IDC_RULE_LEN = 1386;
constexpr int IDC_RULE_ID = 1387;
constexpr int IDC_RULE_TIME = 1389;
constexpr int IDC_RULE_DATA = 1390;
constexpr int IDC_RULE_ERR_CHN = 1392;
constexpr int IDC_RULE_BOTH_CHN = 1394;  // always ticked and disabled
constexpr int IDC_RULE_CHN_LIST = 21026;
constexpr int IDC_RULE_ERR_CHN_LIST = 21027;
constexpr int IDC_RULE_BOTH_CHN_LIST = 21028;
constexpr int IDC_RULE_FD_LIST = 1220;
constexpr int IDC_RULE_EXT_LIST = 1221;
constexpr int IDC_RULE_RTR_LIST = 1222;
constexpr int IDC_RULE_LEN_LIST = 1223;
constexpr int IDC_RULE_BEGIN_ID = 1388;
constexpr int IDC_RULE_END_ID = 1236;
constexpr int IDC_RULE_BEGIN_TIME = 21039;
constexpr int IDC_RULE_END_TIME = 21040;
constexpr int IDC_RULE_FILTER_DATA = 1391;
constexpr int IDC_RULE_MASK_DATA = 1237;
constexpr int IDC_RULE_BEGIN_ID_LABEL = 1421;
constexpr int IDC_RULE_END_ID_LABEL = 1422;
constexpr int IDC_RULE_BEGIN_TIME_LABEL = 1423;
constexpr int IDC_RULE_END_TIME_LABEL = 1424;
constexpr int IDC_RULE_FILTER_DATA_LABEL = 1425;
constexpr int IDC_RULE_MASK_DATA_LABEL = 1426;
constexpr int IDC_RULE_OK = 1;
constexpr int IDC_RULE_CANCEL = 2;
