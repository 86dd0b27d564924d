#pragma once
// Page 36: identifier-range receive filters of the classic network loggers.
// Per channel a switch, a list mode (white or black list) and the ranges in
// the order of entry.
#include "app/config/DeviceCfgDTUNet.h"
#include "app/pages/filter/IdRangeFilterPage.h"

class CCanFilterNetDev : public CIdRangeFilterPage {
    Q_OBJECT
public:
    explicit CCanFilterNetDev(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    // The rows of the selected channel.
    std::vector<FieldInfo> BoundFields() const override;
    static const CFieldTable<CanRangeFilterCfg>& Fields();  // in the shown channel's [CANn]

protected:
    void ShowChannel() override;

private:
    // The changed one of the switch and mode shown goes to the selected channel's slot.
    void KeepShownSwitch(std::int32_t CanRangeFilterCfg::*changed);
};
