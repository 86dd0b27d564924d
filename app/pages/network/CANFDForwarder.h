#pragma once
// Page 47: the forwarding rules of a CAN FD logger (at most 16), each making
// the device serve or send its CAN traffic over TCP or UDP on one of its
// interfaces. Rules are edited in CDialogCANFDForwarder; the row check boxes
// switch rules on and off, the header box all of them.
#include "app/config/CANFDCfg.h"
#include "app/kit/FormPage.h"
#include "app/kit/ListEditor.h"

#include <vector>

class CCANFDForwarder : public CFormPage {
    Q_OBJECT
public:
    explicit CCANFDForwarder(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;

    const std::vector<CANFDForwarderCfg>& Rules() const { return m_rules; }
    void SetAllEnabled(bool on);

private:
    void SyncHeader();
    bool EditRule(CANFDForwarderCfg& rule, bool isNew);

    std::vector<CANFDForwarderCfg> m_rules;
    CListEditor<CANFDForwarderCfg> m_editor;
    int m_channels = 4;
};
