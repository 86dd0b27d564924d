#pragma once
// One forwarding rule of a CAN FD logger: protocol, TCP server / TCP client /
// UDP, bound interface, ports, target, disconnect time-out, forwarded
// channels, multicast and compression. Works on a copy; the rule is handed
// back only on OK, after the target and multicast checks passed.
//   CDialogCANFDForwarder dlg(channels, type, rule, /*modify*/ true, this);
//   if (dlg.DoModal() == IDOK) rule = dlg.GetRule();
#include "app/config/CANFDCfg.h"
#include "app/kit/BaseDlg.h"
#include "app/kit/ComboTable.h"
#include "app/kit/FieldTable.h"

#include <vector>

class CDialogCANFDForwarder : public CBaseDlg {
    Q_OBJECT
public:
    // interfaces: the interface choices offered (ForwarderInterfaces).
    CDialogCANFDForwarder(int channelCount, int deviceType, const CANFDForwarderCfg& rule,
                          std::vector<ComboItem> interfaces, QWidget* parent = nullptr);
    const CANFDForwarderCfg& GetRule() const { return m_rule; }
    // The values of a new rule.
    static CANFDForwarderCfg NewRule();
    static const CFieldTable<CANFDForwarderCfg>& Fields();

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    void UpdateLanguage() override;

private:
    int Mode() const;
    void SetForwarderCfg();
    void GetForwarderCfg();
    void UpdateProtocolEnable();
    void UpdateModeEnable();
    void UpdateMulticastEnable();
    void UpdateCompressEnable();
    void UpdateTimeoutHint();
    void FillProtocols();
    void PickChannels(bool errors);
    void ClampLocalPort();
    void OnOK();

    int m_channels;
    int m_type;
    CANFDForwarderCfg m_rule;
    std::vector<ComboItem> m_interfaces;
    std::vector<ComboItem> m_protocols;
};
