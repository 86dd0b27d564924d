/*
 * Edits a circular area held in m_area. OnDialogInit copies it to the controls through the field
 * table, and accept reads the controls into a separate record, has CheckGpsArea judge it, and
 * closes the dialog only when no error comes back. SetArea must therefore come before DoModal, and
 * Area is meant to be read after IDOK.
 */
#include "app/pages/io/DialogGpsAeraConfig.h"

#include "app/kit/ButtonRow.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/io/DialogGpsAeraConfigIds.h"
#include "app/pages/logic/AlarmRules.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr RadioItem kSides[] = {{IDC_AREA_INSIDE, 0}, {IDC_AREA_OUTSIDE, 1}};
// Coordinates may be negative, so the minus sign is allowed here; the radius row has its own set
// without it.
constexpr const wchar_t* kSigned = L"0123456789.-";

}  // namespace

// The character sets limit which keys count, not whether the text is a number: 1.2.3 uses only
// permitted characters. The numeric check is left to accept.
const CFieldTable<GpsAreaCfg>& CDialogGpsAeraConfig::Fields() {
    using A = GpsAreaCfg;
    // The area lives in the section of the output it belongs to (relays DO0/DO1, SMS receivers DO2..DO7).
    static const auto table = CFieldTable<A>(GpsAreaDesc(), "DO%d")
                                  .Radio(kSides, &A::InnerOutter).Label(IDC_AREA_KIND_LABEL)
                                  .Text(IDC_AREA_LAT, &A::CircleCLat).Chars(kSigned).Label(IDC_AREA_LAT_LABEL)
                                  .Text(IDC_AREA_LONG, &A::CircleCLong).Chars(kSigned).Label(IDC_AREA_LONG_LABEL)
                                  .Text(IDC_AREA_RADIUS, &A::CircleRadius).Chars(L"0123456789.").Label(IDC_AREA_RADIUS_LABEL);
    return table;
}

CDialogGpsAeraConfig::CDialogGpsAeraConfig(QWidget* parent) : CBaseDlg(IDD_GPS_AREA, parent) {}

void CDialogGpsAeraConfig::BuildDialog() {
    auto* layout = new QVBoxLayout(this);
    auto* kind = new QHBoxLayout;
    kind->addWidget(AddCtrl<QLabel>(IDC_AREA_KIND_LABEL));
    kind->addWidget(AddCtrl<QRadioButton>(IDC_AREA_INSIDE));
    kind->addWidget(AddCtrl<QRadioButton>(IDC_AREA_OUTSIDE));
    kind->addStretch(1);
    layout->addLayout(kind);

    auto* circle = AddCtrl<QGroupBox>(IDC_AREA_CIRCLE);
    auto* grid = new QGridLayout(circle);
    // Each row names its label, edit and unit, so the loop can lay out all three alike; the loop's
    // bound of 3 must follow this array's length.
    const struct {
        int label, edit, unit;
    } rows[] = {{IDC_AREA_LAT_LABEL, IDC_AREA_LAT, IDC_AREA_LAT_UNIT},
                {IDC_AREA_LONG_LABEL, IDC_AREA_LONG, IDC_AREA_LONG_UNIT},
                {IDC_AREA_RADIUS_LABEL, IDC_AREA_RADIUS, IDC_AREA_RADIUS_UNIT}};
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(AddCtrl<QLabel>(rows[r].label, circle), r, 0);
        grid->addWidget(AddCtrl<CCustomEdit>(rows[r].edit, circle), r, 1);
        grid->addWidget(AddCtrl<QLabel>(rows[r].unit, circle), r, 2);
        BindTemplateText(rows[r].unit);
    }
    grid->setColumnStretch(1, 1);
    layout->addWidget(circle);
    layout->addLayout(AddButtonRow(*this, {}, {IDOK, IDCANCEL}));
    Fields().Prepare(*this);
    BindTemplateText(IDC_AREA_CIRCLE);
    // OK goes to the accept defined below, not straight to the base class, so the check cannot be
    // skipped by this button.
    connect(Ctrl<QPushButton>(IDOK), &QPushButton::clicked, this, &CDialogGpsAeraConfig::accept);
    connect(Ctrl<QPushButton>(IDCANCEL), &QPushButton::clicked, this, &CDialogGpsAeraConfig::reject);
}

BOOL CDialogGpsAeraConfig::OnDialogInit() {
    Fields().Load(*this, m_area);
    return TRUE;
}

void CDialogGpsAeraConfig::accept() {
    // Starts as a copy of the current area, so a member without a row in the table keeps its
    // value.
    GpsAreaCfg typed = m_area;
    Fields().Save(*this, typed);
    const GpsAreaCheck check = CheckGpsArea(typed);
    // Stored even when the check reports an error, so m_area may differ from what SetArea gave
    // although the user then cancels. Callers must take Area only after IDOK.
    m_area = check.area;
    // An errorId of 0 means accepted. Otherwise the return skips the base accept, which is what
    // leaves the dialog open with the user's text still in it.
    if (check.errorId) {
        ShowPlainMessageById(this, check.errorId);
        return;
    }
    CBaseDlg::accept();
}
