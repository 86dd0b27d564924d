#pragma once
// Bit editor of data bytes (one row per byte, bits 7 to 0). The caller sizes
// the rows with Report().ResetRows(n), writes each byte with SetByteCodeMask,
// runs the dialog and after OK reads each byte with GetByteCodeMask.
#include "app/kit/BaseDlg.h"
#include "app/pages/filter/ReportByteAccMaskEdit.h"

#include <cstdint>

class CDialogByteAccMask : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDialogByteAccMask(QWidget* parent = nullptr);

    CReportByteAccMaskEdit& Report() { return *m_report; }
    // False when i is not below the row count.
    bool SetByteCodeMask(int i, std::uint8_t code, std::uint8_t mask);
    // False when i is not below the row count (outputs untouched).
    bool GetByteCodeMask(int i, std::uint8_t* code, std::uint8_t* mask) const;

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;

private:
    CReportByteAccMaskEdit* m_report;
};
