#pragma once
// Page 15: the one LIN channel of the classic loggers (enable, bit rate, data
// length). Switching it tells the other pages whether LIN is a source.
#include "app/config/IniChannelSections.h"
#include "app/kit/FormPage.h"

class CLinPage : public CFormPage {
    Q_OBJECT
public:
    explicit CLinPage(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<FieldInfo> BoundFields() const override { return Fields().Rows(); }

    // Channel 0 of the configuration.
    static const CFieldTable<LinChannelCfg>& Fields();

private:
    void PublishSource();
};
