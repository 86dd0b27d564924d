#pragma once
// Page 24: GPS recording on or off, the positioning system, the interval of
// the recorded positions and two options of the GPS records. Switching GPS
// tells the storage pages whether the GPS share counts.
#include "app/kit/ComboTable.h"
#include "app/kit/FormPage.h"

#include <vector>

class CGpsSettings : public CFormPage {
    Q_OBJECT
public:
    explicit CGpsSettings(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    void UpdateLanguage() override;
    std::vector<FieldInfo> BoundFields() const override;

private:
    void ApplyModel();
    void ApplyEnableRule();
    void UpdateUnitLabel();

    std::vector<ComboItem> m_types;
    int m_unit = 1;
    int m_max = 1800;
};
