#pragma once
// The filter calculator's bit report: the cells of the bit-cell report with
// one row, named by string 481; what a click does is left to the calculator.
#include "app/pages/filter/ReportByteAccMaskEdit.h"

class CReportCANFilter : public CReportByteAccMaskEdit {
    Q_OBJECT
public:
    explicit CReportCANFilter(QWidget* parent = nullptr);

protected:
    void OnCellClicked(int row, size_t cell) override;
};
