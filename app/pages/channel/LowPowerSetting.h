#pragma once
// Page 50: the low-power mode of the CAN FD loggers (models 18, 19, 21): on
// or off, the CAN bus idle time before it starts, and the channels watched.
// Only the boxes of the model's channels are shown, and only they are saved.
#include "app/config/CANFDCfg.h"
#include "app/kit/FieldTable.h"
#include "app/kit/FormPage.h"

class LowPowerSetting : public CFormPage {
    Q_OBJECT
public:
    explicit LowPowerSetting(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    // A time-out outside 10..65535 and watched channels the model lacks are
    // corrected at the first load and save.
    std::vector<std::string> KeysChangedOnLoad() const override {
        return {"CAN/LowPower/CanIdleTimeout", "CAN/LowPower/CanIdleChnsWatched"};
    }
    std::vector<FieldInfo> BoundFields() const override;

    static const CFieldTable<CANFDLowPowerCfg>& Fields();
    int ShownChannels() const { return m_shown; }

private:
    int m_shown = 24;
};
