#pragma once
// Page 49: the MQTT broker of the user's own that a CAN FD network logger
// reports to (on or off, address and port, client id, user, password,
// status report period). Edits the CANFDMqttCfg of the current configuration.
#include "app/config/CANFDCfg.h"
#include "app/kit/FieldTable.h"
#include "app/kit/FormPage.h"

class MQTTSetting : public CFormPage {
    Q_OBJECT
public:
    explicit MQTTSetting(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<FieldInfo> BoundFields() const override;

    // A port of 0 (the shipped files hold it) shows, and is saved, as 1: the clamp of its row.
    static const CFieldTable<CANFDMqttCfg>& Fields();
};
