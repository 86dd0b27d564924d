#pragma once
// Page 56: cascading of the TERVIXFD network loggers. A master numbers the CAN
// channels of up to four slaves after its own (how many slaves and where their
// numbers start depends on the model); a slave takes its first channel number.
#include "app/config/CANFDCfg.h"
#include "app/kit/FormPage.h"

class CCANFDCascadeSettings : public CFormPage {
    Q_OBJECT
public:
    explicit CCANFDCascadeSettings(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<FieldInfo> BoundFields() const override;
    static const CFieldTable<CANFDCascadeCfg>& Fields();

private:
    void RoleLayout(bool master);
    void OnRoleClicked();
    void RefreshRanges();
    // The counts in the edits, over the record read last.
    CANFDCascadeCfg WithShownCounts() const;

    CANFDCascadeCfg m_loaded;
};
