#pragma once
// Control ids of the CAN FD rule dialog, the rule-set dialog and the CAN FD
// filter page, shared with their tests.

// Rule dialog.
constexpr int IDC_RULE_KIND_CAN = 1381;
constexpr int IDC_RULE_KIND_ERR = 1380;
constexpr int IDC_RULE_KIND_BOTH = 1393;
constexpr int IDC_RULE_CHN = 1382;  // boxes of criteria bits 0..7 follow the table below
constexpr int IDC_RULE_FD = 1383;
constexpr int IDC_RULE_EXT = 1384;
constexpr int IDC_RULE_RTR = 1385;
constexpr int IDC_RULE_LEN = 1386;
constexpr int IDC_RULE_ID = 1387;
constexpr int IDC_RULE_TIME = 1389;
constexpr int IDC_RULE_DATA = 1390;
constexpr int IDC_RULE_ERR_CHN = 1392;
constexpr int IDC_RULE_BOTH_CHN = 1394;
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

// Rule list (rule-set dialog and page).
constexpr int IDC_RULESET_LIST = 1390;
constexpr int IDC_FDFILTER_LIST = 1345;
constexpr int IDC_RULES_ADD = 1234;
constexpr int IDC_RULES_DELETE = 1233;
constexpr int IDC_RULES_UP = 1078;
constexpr int IDC_RULES_DOWN = 1079;
constexpr int IDC_RULES_CLEAR = 1232;
constexpr int IDC_RULES_MODIFY = 1201;
constexpr int IDC_RULES_LISTMODE_LABEL = 1402;
constexpr int IDC_RULES_LISTMODE = 1344;
constexpr int IDC_RULES_LOGIC_LABEL = 1771;
constexpr int IDC_RULES_LOGIC = 1772;

// CAN FD filter page.
constexpr int IDC_FDFILTER_ENABLE = 1343;

// Strings.
constexpr unsigned IDS_NOTICE = 1285;
constexpr unsigned IDS_RULES_FULL = 769;
