#pragma once
// Page 50: the low-power mode of the CAN FD loggers (models 18, 19, 21): on
// or off, the CAN bus idle time before it starts, and the channels watched.
// Only the boxes of the model's channels are shown, and only they are saved.
#include "app/config/CANFDCfg.h"
#include "app/kit/FieldTable.h"
#include "app/kit/FormPage.h"

#include <cstdint>

class LowPowerSetting : public CFormPage {
    Q_OBJECT
public:
    explicit LowPowerSetting(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    // Watched channels the model lacks are dropped at the first save.
    std::vector<std::string> KeysChangedOnLoad() const override;
    std::vector<FieldInfo> BoundFields() const override;

    static const CFieldTable<CANFDLowPowerCfg>& Fields();
    int ShownChannels() const { return m_shown; }

private:
    std::uint32_t WatchedOfShownBoxes(std::uint32_t watched) const;

    int m_shown = 24;
    bool m_dropsChannels = false;
};
