#pragma once
// Column widths of the lists here are given for the Chinese texts; English
// titles and cells ("Extended frame") may need more room.
class CReportList;

// Widens every column whose title or cells do not fit (wider columns stay),
// and keeps the list wide enough to show every column but the last one's cells.
void FitColumnsToTexts(CReportList* list);
