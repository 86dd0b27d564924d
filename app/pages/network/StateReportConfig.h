#pragma once
// Page 42: the periodic status report of a classic network logger to a
// remote host: on or off, address, port, period and the reported modules.
#include "app/config/IniUploadSections.h"
#include "app/kit/FormPage.h"

class CStateReportConfig : public CFormPage {
    Q_OBJECT
public:
    explicit CStateReportConfig(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<FieldInfo> BoundFields() const override;

    static const CFieldTable<StateReportCfg>& Fields();
};
