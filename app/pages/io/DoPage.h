#pragma once
// Page 17: the alarm outputs DO0 and DO1 of the classic loggers: enable,
// cause, output state while alarming and, for the GPS-area cause, the area.
#include "app/config/IniIoSections.h"
#include "app/kit/ComboTable.h"
#include "app/kit/FormPage.h"

#include <array>
#include <span>
#include <vector>

class CDoPage : public CFormPage {
    Q_OBJECT
public:
    explicit CDoPage(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    void UpdateLanguage() override;
    std::vector<FieldInfo> BoundFields() const override;

    // The rows of DO0 and of DO1.
    static const CFieldTable<RelayOutputCfg>& Fields(int out);

    const GpsAreaCfg& Area(int out) const { return m_areas[static_cast<size_t>(out)]; }

private:
    void FillCauses();
    void ApplyCauseRule(int out);
    void EditArea(int out);
    void ShowAreaText(int out);

    std::array<GpsAreaCfg, 2> m_areas;
    std::span<const ComboItem> m_causes;
    bool m_do1Shown = true;
    bool m_areasKept = false;  // whether the model's configuration keeps the outputs' GPS areas
};
