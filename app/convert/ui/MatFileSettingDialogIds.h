#pragma once
// The MAT export's signal selection dialog (template 186): ids shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_MAT_SETTING = 186;

constexpr int IDC_MAT_DBC_LABEL = 1341;
constexpr int IDC_MAT_DBC = 21002;       // the DBC path text (read-only: Browse sets it)
constexpr int IDC_MAT_BROWSE = 1077;
constexpr int IDC_MAT_PROTOCOL_LABEL = 1342;
constexpr int IDC_MAT_PROTOCOL = 21026;
constexpr int IDC_MAT_TREE = 1340;
constexpr int IDC_MAT_SELECT_ALL = 1192;
constexpr int IDC_MAT_EXPAND_ALL = 1193;
constexpr int IDC_MAT_STEP_ENABLE = 1614;
constexpr int IDC_MAT_STEP = 21003;
constexpr int IDC_MAT_STEP_UNIT = 1615;
constexpr int IDC_MAT_OK = 1;
constexpr int IDC_MAT_CANCEL = 2;

constexpr int kMatFillTimer = 0;  // the tree is filled once the dialog shows

constexpr UINT IDS_MAT_J1939 = 640;
constexpr UINT IDS_MAT_PLAIN = 639;
constexpr UINT IDS_MAT_CAPTION = 531;          // "提示"
constexpr UINT IDS_MAT_LOAD_FAILED = 18630001;  // "加载DBC失败", template 186's own
constexpr UINT IDS_MAT_NOT_DATABASE = 18630002;  // followed by the file's path on a line of its own
