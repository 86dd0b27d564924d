/*
 * Shows a CAN identifier's code and mask as one report of bits, grouped by frame format. The
 * values live in the report's rows, which the constructor creates early so the caller can fill
 * them before the dialog runs. OnDialogInit just names and redraws them.
 */
#include "app/pages/filter/DialogCANIDAccMask.h"

#include "app/pages/filter/AccMaskDialogIds.h"

CDialogCANIDAccMask::CDialogCANIDAccMask(QWidget* parent)
    : CBaseDlg(IDD_CANID_ACC_MASK, parent), m_report(new CReportByteAccMaskEdit(this)) {}

void CDialogCANIDAccMask::BuildDialog() { LayoutAccMaskDialog(*this, m_report, 0); }

BOOL CDialogCANIDAccMask::OnDialogInit() {
    // The layout fits the frame format: a standard ID makes a dialog about half as wide.
    m_report->SetGroups(IdMaskGroups(m_extended));
    for (AccMaskRow& row : m_report->Rows().Rows()) row.name = L"ID";
    m_report->Rebuild();
    return TRUE;
}

bool CDialogCANIDAccMask::SetIdCodeMask(std::uint32_t code, std::uint32_t mask) {
    return m_report->Rows().SetIdCodeMask(m_extended, code, mask);
}

bool CDialogCANIDAccMask::GetIdCodeMask(std::uint32_t* code, std::uint32_t* mask) const {
    return m_report->Rows().GetIdCodeMask(code, mask);
}
