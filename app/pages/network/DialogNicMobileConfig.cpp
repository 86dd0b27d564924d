/*
 * Shows one switch, the mobile network on or off, through a field table bound to a plain int
 * instead of a record. The setters only store their values; RefreshControls brings them to the
 * check box, so it must be called after them.
 */
#include "app/pages/network/DialogNicMobileConfig.h"

#include "app/config/CANFDJson.h"
#include "app/pages/network/CANFDNetIds.h"
#include "app/pages/network/NicTabKeys.h"

#include <QCheckBox>
#include <QVBoxLayout>

const CFieldTable<int>& CDialogNicMobileConfig::Fields() {
    static const auto table =
        CFieldTable<int>(MobileDesc()).Check(IDC_MOBILE_ENABLE, [](auto& on) -> auto& { return on; });
    return table;
}

CDialogNicMobileConfig::CDialogNicMobileConfig(QWidget* parent) : QWidget(parent), CCtrlHost(this, IDD_NIC_MOBILE) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddCtrl<QCheckBox>(IDC_MOBILE_ENABLE));
    layout->addStretch(1);
    Fields().Prepare(*this);
    BindText(IDC_MOBILE_ENABLE, 1297);
}

int CDialogNicMobileConfig::MobileEnable() {
    // Reading leaves m_enable alone, so a later RefreshControls shows the value last set, not the
    // user's tick.
    int on = 0;
    Fields().Save(*this, on);
    return on;
}

void CDialogNicMobileConfig::RefreshControls() {
    Fields().Load(*this, m_enable);
    GetDlgItem(IDC_MOBILE_ENABLE)->setEnabled(!m_readOnly);
}

void CDialogNicMobileConfig::keyPressEvent(QKeyEvent* event) {
    if (!SwallowCloseKeys(event)) QWidget::keyPressEvent(event);
}
