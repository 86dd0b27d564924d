/*
 * Shows data bytes as rows of clickable bits; the code and mask values live in the report's rows,
 * which the accessors reach directly.
 */
#include "app/pages/filter/DialogByteAccMask.h"

#include "app/pages/filter/AccMaskDialogIds.h"
#include "platform/NumText.h"

// The report exists from construction on, so rows can be sized and filled before BuildDialog lays
// it out.
CDialogByteAccMask::CDialogByteAccMask(QWidget* parent)
    : CBaseDlg(IDD_BYTE_ACC_MASK, parent), m_report(new CReportByteAccMaskEdit(this)) {}

void CDialogByteAccMask::BuildDialog() { LayoutAccMaskDialog(*this, m_report, IDC_ACC_NOTE); }

BOOL CDialogByteAccMask::OnDialogInit() {
    m_report->SetGroups(ByteMaskGroups());
    auto& rows = m_report->Rows().Rows();
    // Three rows become "Byte 0" to "Byte 2".
    for (size_t i = 0; i < rows.size(); ++i) rows[i].name = plat::WFormat(L"Byte %d", static_cast<int>(i));
    m_report->Rebuild();
    return TRUE;
}

bool CDialogByteAccMask::SetByteCodeMask(int i, std::uint8_t code, std::uint8_t mask) {
    return m_report->Rows().SetByteCodeMask(i, code, mask);
}

bool CDialogByteAccMask::GetByteCodeMask(int i, std::uint8_t* code, std::uint8_t* mask) const {
    return m_report->Rows().GetByteCodeMask(i, code, mask);
}
