#pragma once
// Page 19: identifier-range receive filter of the mini loggers. One switch and
// one list for all channels; on save each channel's ranges are sorted by
// identifier (standard before extended) and stored in channel order.
#include "app/config/DeviceCfgDTUMini.h"
#include "app/pages/filter/IdRangeFilterPage.h"

class CCanFilterKB0 : public CIdRangeFilterPage {
    Q_OBJECT
public:
    explicit CCanFilterKB0(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<FieldInfo> BoundFields() const override;
    static const CFieldTable<MiniGenCfg>& Fields();
};
