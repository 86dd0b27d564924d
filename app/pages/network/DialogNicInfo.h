#pragma once
// The addresses of one network interface of a CAN FD logger, as a tab of the
// network page: MAC (changed only on request), DHCP, address, mask and
// gateway, and for the automotive port master/slave and bridging. The
// automotive port's addresses are the device's business: only its
// master/slave and bridging choices can be edited.
#include "app/config/CANFDCfg.h"
#include "app/kit/CtrlHost.h"
#include "app/kit/FieldTable.h"

#include <QWidget>

class CDialogNicInfo : public QWidget, public CCtrlHost {
    Q_OBJECT
public:
    explicit CDialogNicInfo(QWidget* parent = nullptr);

    // The interface's rows; "%s" in a key names the interface's object.
    static const CFieldTable<CANFDNicCfg>& Fields();

    void SetAutomotive(bool on) { m_automotive = on; }
    void SetReadOnly(bool on) { m_readOnly = on; }
    // While set (station mode of the WiFi module), DHCP on locks the address.
    void SetDhcpGovernsAddress(bool on) { m_dhcpGovernsAddress = on; }
    bool DhcpGovernsAddress() const { return m_dhcpGovernsAddress; }

    // Record into controls.
    void SetNicCfg(const CANFDNicCfg& cfg);
    // Controls into the record. The MAC is taken only while "修改MAC" is
    // ticked; for the general port a shown MAC (a strict MAC text) also
    // becomes the address the device manager reaches the device by.
    void GetNicCfg(CANFDNicCfg& out, bool general);
    void UpdateControlsEnable();
    void UpdateAddressEnable();
    void UpdateLanguage() { ApplyTexts(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool DhcpOn() const;

    CANFDNicCfg m_cfg;
    bool m_automotive = false;
    bool m_readOnly = false;
    bool m_dhcpGovernsAddress = true;
};
