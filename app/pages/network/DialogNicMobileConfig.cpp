#include "app/pages/network/DialogNicMobileConfig.h"

#include "app/pages/network/CANFDNetIds.h"
#include "app/pages/network/NicTabKeys.h"

#include <QCheckBox>
#include <QVBoxLayout>

CDialogNicMobileConfig::CDialogNicMobileConfig(QWidget* parent) : QWidget(parent), CCtrlHost(this, IDD_NIC_MOBILE) {
    auto* layout = new QVBoxLayout(this);
    auto* enable = AddCtrl<QCheckBox>(IDC_MOBILE_ENABLE);
    BindText(enable, 1297);
    layout->addWidget(enable);
    layout->addStretch(1);
}

int CDialogNicMobileConfig::MobileEnable() const { return Ctrl<QCheckBox>(IDC_MOBILE_ENABLE)->isChecked() ? 1 : 0; }

void CDialogNicMobileConfig::RefreshControls() {
    auto* enable = Ctrl<QCheckBox>(IDC_MOBILE_ENABLE);
    enable->setChecked(m_enable != 0);
    enable->setEnabled(!m_readOnly);
}

void CDialogNicMobileConfig::keyPressEvent(QKeyEvent* event) {
    if (!SwallowCloseKeys(event)) QWidget::keyPressEvent(event);
}
