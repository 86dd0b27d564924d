/*
 * Numbers the controls and texts of two separate windows. The two control groups share the numbers
 * 1032, 1033, 1035 and 1036, so an id is unique only within its own group and has to be looked up
 * in the window it belongs to: 1033 is the list on the page but the identifier field in the
 * calculator.
 */
#pragma once
// Control and string ids of the classic acceptance filter page and the filter
// calculator, shared with their tests.

// Acceptance filter page.
constexpr int IDC_ACC_CHANNEL = 1032;
constexpr int IDC_ACC_CODE_LABEL = 1107;
constexpr int IDC_ACC_MASK_LABEL = 1108;
constexpr int IDC_ACC_CODE_PREFIX = 1115;
constexpr int IDC_ACC_MASK_PREFIX = 1116;
constexpr int IDC_ACC_CODE = 1030;
constexpr int IDC_ACC_MASK = 1031;
constexpr int IDC_ACC_ADD = 1034;
constexpr int IDC_ACC_DELETE = 1035;
constexpr int IDC_ACC_CALC = 1036;
constexpr int IDC_ACC_LIST = 1033;
constexpr int IDC_ACC_PAGE_NOTE = 1109;

// Filter calculator.
constexpr int IDC_CALC_MODE = 1022;
constexpr int IDC_CALC_MODE_LABEL = 1037;
constexpr int IDC_CALC_ID_LABEL = 1036;
constexpr int IDC_CALC_ID = 1033;
constexpr int IDC_CALC_SUBMIT = 1035;
constexpr int IDC_CALC_REPORT = 1023;
constexpr int IDC_CALC_CALCULATOR = 1032;
constexpr int IDC_CALC_CUSTOM = 1026;
constexpr int IDC_CALC_FRAMETYPE = 1008;
constexpr int IDC_CALC_FRAMETYPE_LABEL = 1009;
constexpr int IDC_CALC_CODE = 1024;
constexpr int IDC_CALC_CODE_LABEL = 1027;
constexpr int IDC_CALC_MASK = 1025;
constexpr int IDC_CALC_MASK_LABEL = 1028;
constexpr int IDC_CALC_NOTE = 1029;

// Strings.
constexpr unsigned IDS_ACC_CODE = 346;
constexpr unsigned IDS_ACC_MASK = 347;
constexpr unsigned IDS_ACC_ADD = 348;
constexpr unsigned IDS_ACC_DELETE = 349;
constexpr unsigned IDS_ACC_CALC = 357;
constexpr unsigned IDS_ACC_NOTE = 358;
// The next three columns have no constants of their own and are reached by counting on: 366 + 2 =
// 368 is the mask. Keep the four numbers together.
constexpr unsigned IDS_ACC_COL_FIRST = 366;  // 366..369: No., code, mask, description
constexpr unsigned IDS_CALC_ROW_NAME = 481;
constexpr unsigned IDS_NOTICE_CAPTION = 1285;
