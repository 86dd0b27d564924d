#include "app/device/DeviceWaitDlg.h"

#include "app/kit/ButtonRow.h"
#include "app/kit/MessageBoxHost.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

CDeviceWaitDlg::CDeviceWaitDlg(QWidget* parent) : CBaseDlg(IDD, parent) {}

void CDeviceWaitDlg::BuildDialog() {
    auto* text = AddCtrl<QLabel>(IDC_TEXT);
    text->setWordWrap(true);
    text->setMinimumWidth(280);
    auto* busy = AddCtrl<QProgressBar>(IDC_BUSY);
    busy->setRange(0, 0);  // no end to show: the bar runs by itself
    busy->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(busy);
    // A taller window keeps the text on its bar and the button at the bottom.
    layout->addStretch(1);
    layout->addLayout(AddButtonRow(*this, {}, {IDCANCEL}));
    BindTemplateText(IDC_TEXT);
    connect(Ctrl<QPushButton>(IDCANCEL), &QPushButton::clicked, this, &CDeviceWaitDlg::reject);
}
