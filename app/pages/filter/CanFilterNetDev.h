#pragma once
// Page 36: identifier-range receive filters of the classic network loggers.
// Per channel a switch, a list mode (white or black list) and the ranges in
// the order of entry.
#include "app/pages/filter/IdRangeFilterPage.h"

class CCanFilterNetDev : public CIdRangeFilterPage {
    Q_OBJECT
public:
    explicit CCanFilterNetDev(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;

protected:
    void ShowChannel() override;
};
