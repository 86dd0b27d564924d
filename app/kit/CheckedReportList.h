#pragma once
// A dialog's report list with a check box per row: its columns titled in the
// current language, one selected row at a time, and room for every column.
#include "app/kit/ReportList.h"

#include <span>

class CCtrlHost;

CReportList* AddCheckedReportList(CCtrlHost& host, int ctrlId, std::span<const ReportColumn> columns, int minHeight);
