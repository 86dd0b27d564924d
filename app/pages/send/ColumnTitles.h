#pragma once
// Column widths of the lists here are given for the Chinese texts; English
// titles and cells ("Extended frame") may need more room.
#include "app/kit/ReportList.h"

#include <array>

// The auto-send list: header string id and width in pixels; the first column
// numbers the rows from 0.
const std::array<ReportColumn, 9>& AutoSendColumns();
// The data-variable editor's list, the same way.
const std::array<ReportColumn, 5>& DataVarColumns();

// Widens every column whose title or cells do not fit (wider columns stay),
// and keeps the list wide enough to show every column but the last one's cells.
void FitColumnsToTexts(CReportList* list);
