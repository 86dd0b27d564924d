#pragma once
// The trigger list of a CAN FD network logger: one row per trigger with its
// enable box, repeat mode, event and actions; a trigger is edited in the
// trigger item dialog. Edits reach the configuration when the page saves.
#include "app/config/CANFDCfg.h"
#include "app/kit/FormPage.h"
#include "app/kit/ListEditor.h"

#include <vector>

class CCANFDTrigger : public CFormPage {
    Q_OBJECT
public:
    explicit CCANFDTrigger(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;

    const std::vector<CANFDTriggerCfg>& Triggers() const { return m_triggers; }
    int ChannelCount() const { return m_channelCount; }

private:
    int m_channelCount = 4;
    std::vector<CANFDTriggerCfg> m_triggers;
    CListEditor<CANFDTriggerCfg> m_editor;
};

// The texts of a trigger's row after its number: repeat, "事件:<name>", "动作:[0] <name>; ...".
QStringList TriggerRowTexts(const CANFDTriggerCfg& trigger);
