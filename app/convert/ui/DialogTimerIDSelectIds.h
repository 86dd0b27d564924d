#pragma once
// The timed CSV export's identifier dialog (template 2062): ids shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_TIMER_ID_SELECT = 2062;

constexpr int IDC_TIMERID_TREE = 1521;
constexpr int IDC_TIMERID_SELECT_ALL = 1519;
constexpr int IDC_TIMERID_EXPAND_ALL = 1520;
constexpr int IDC_TIMERID_OK = 1;
constexpr int IDC_TIMERID_CANCEL = 2;

constexpr int kTimerIdFillTimer = 0;  // the tree is filled once the dialog shows
