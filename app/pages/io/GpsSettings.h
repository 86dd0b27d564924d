#pragma once
// Page 24: GPS recording on or off, the positioning system, the interval of
// the recorded positions and two options of the GPS records. Switching GPS
// tells the storage pages whether the GPS share counts.
#include "app/config/CANFDCfg.h"
#include "app/config/IniIoSections.h"
#include "app/kit/ComboTable.h"
#include "app/kit/FormPage.h"

#include <span>
#include <vector>

class CGpsSettings : public CFormPage {
    Q_OBJECT
public:
    explicit CGpsSettings(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    void UpdateLanguage() override;
    std::vector<FieldInfo> BoundFields() const override;

    // The rows of a classic and of a CAN FD model: the interval counts in
    // steps of its unit, and the documents name the keys differently.
    static const CFieldTable<GpsCfg>& ClassicFields();
    static const CFieldTable<CANFDGpsCfg>& CanFdFields();
    static std::span<const FieldInfo> Fields(bool fd);

private:
    bool IsFd() const { return m_unit != 1; }
    void ApplyModel();
    void PublishSource();
    void UpdateUnitLabel();

    std::span<const ComboItem> m_types;
    int m_unit = 1;
};
