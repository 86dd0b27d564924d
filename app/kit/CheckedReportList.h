#pragma once
// A dialog's report list with a check box per row: its columns titled in the
// current language, one selected row at a time, and room for every column.
#include "app/kit/ReportList.h"

#include <span>

class CCtrlHost;

// The list's columns start at their given widths, or wider where a title needs it.
CReportList* AddCheckedReportList(CCtrlHost& host, int ctrlId, std::span<const ReportColumn> columns, int minHeight);
// Widens every column to its title and cells (never narrower than it is).
void FitReportColumns(CReportList* list);
// Widens the column to hold the sample text (never narrower than it is).
void WidenColumnFor(CReportList* list, int column, const QString& sample);
// The list's minimum size: every column side by side, and minHeight.
void SetMinimumToColumns(CReportList* list, int minHeight);
// The first ticked row, -1 when none is ticked.
int FirstCheckedRow(const CReportList* list);
