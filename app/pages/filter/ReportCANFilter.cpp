/*
 * Starts with one row and merely announces clicks, changing no caption itself.
 */
#include "app/pages/filter/ReportCANFilter.h"

CReportCANFilter::CReportCANFilter(QWidget* parent) : CReportByteAccMaskEdit(parent) { ResetRows(1); }

void CReportCANFilter::OnCellClicked(int row, size_t cell) { emit CellClicked(row, static_cast<int>(cell)); }
