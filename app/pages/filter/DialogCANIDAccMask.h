#pragma once
// Bit editor of a CAN identifier with its remote-frame (bit 31) and extended-
// frame (bit 30, fixed by the frame format) bits; the identifier in bits 28-0
// or 10-0. The caller sets the frame format, calls Report().ResetRows(1),
// writes the pair with SetIdCodeMask, runs the dialog and after OK reads it
// with GetIdCodeMask.
#include "app/kit/BaseDlg.h"
#include "app/pages/filter/ReportByteAccMaskEdit.h"

#include <cstdint>

class CDialogCANIDAccMask : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDialogCANIDAccMask(QWidget* parent = nullptr);

    void SetExtended(bool extended) { m_extended = extended; }
    bool Extended() const { return m_extended; }
    CReportByteAccMaskEdit& Report() { return *m_report; }
    // False when the editor has no row.
    bool SetIdCodeMask(std::uint32_t code, std::uint32_t mask);
    // False without a row or with fewer than three values (outputs untouched).
    bool GetIdCodeMask(std::uint32_t* code, std::uint32_t* mask) const;

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;

private:
    CReportByteAccMaskEdit* m_report;
    bool m_extended = false;
};
