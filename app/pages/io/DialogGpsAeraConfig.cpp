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
    const struct {
        int label, edit, unit;
        const wchar_t* allowed;
    } rows[] = {{IDC_AREA_LAT_LABEL, IDC_AREA_LAT, IDC_AREA_LAT_UNIT, L"0123456789.-"},
                {IDC_AREA_LONG_LABEL, IDC_AREA_LONG, IDC_AREA_LONG_UNIT, L"0123456789.-"},
                {IDC_AREA_RADIUS_LABEL, IDC_AREA_RADIUS, IDC_AREA_RADIUS_UNIT, L"0123456789."}};
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(AddCtrl<QLabel>(rows[r].label, circle), r, 0);
        auto* edit = AddCtrl<CCustomEdit>(rows[r].edit, circle);
        edit->AddAllowedChars(rows[r].allowed);
        grid->addWidget(edit, r, 1);
        grid->addWidget(AddCtrl<QLabel>(rows[r].unit, circle), r, 2);
        for (int id : {rows[r].label, rows[r].unit}) BindTemplateText(id);
    }
    grid->setColumnStretch(1, 1);
    layout->addWidget(circle);
    layout->addLayout(AddButtonRow(*this, {}, {IDOK, IDCANCEL}));
    for (int id : {IDC_AREA_KIND_LABEL, IDC_AREA_INSIDE, IDC_AREA_OUTSIDE, IDC_AREA_CIRCLE}) BindTemplateText(id);
    connect(Ctrl<QPushButton>(IDOK), &QPushButton::clicked, this, &CDialogGpsAeraConfig::accept);
    connect(Ctrl<QPushButton>(IDCANCEL), &QPushButton::clicked, this, &CDialogGpsAeraConfig::reject);
}

BOOL CDialogGpsAeraConfig::OnDialogInit() {
    (m_area.InnerOutter == 0 ? Ctrl<QRadioButton>(IDC_AREA_INSIDE) : Ctrl<QRadioButton>(IDC_AREA_OUTSIDE))->setChecked(true);
    Ctrl<QLineEdit>(IDC_AREA_LAT)->setText(QString::fromStdWString(m_area.CircleCLat));
    Ctrl<QLineEdit>(IDC_AREA_LONG)->setText(QString::fromStdWString(m_area.CircleCLong));
    Ctrl<QLineEdit>(IDC_AREA_RADIUS)->setText(QString::fromStdWString(m_area.CircleRadius));
    return TRUE;
}

void CDialogGpsAeraConfig::accept() {
    GpsAreaCfg typed = m_area;
    typed.InnerOutter = Ctrl<QRadioButton>(IDC_AREA_OUTSIDE)->isChecked() ? 1 : 0;
    typed.CircleCLat = Ctrl<QLineEdit>(IDC_AREA_LAT)->text().toStdWString();
    typed.CircleCLong = Ctrl<QLineEdit>(IDC_AREA_LONG)->text().toStdWString();
    typed.CircleRadius = Ctrl<QLineEdit>(IDC_AREA_RADIUS)->text().toStdWString();
    const GpsAreaCheck check = CheckGpsArea(typed);
    m_area = check.area;
    if (check.errorId) {
        ShowPlainMessageById(this, check.errorId);
        return;
    }
    CBaseDlg::accept();
}
