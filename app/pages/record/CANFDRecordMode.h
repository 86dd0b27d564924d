#pragma once
// Page 52: how a CAN FD logger records. Not at all, continuously, between a
// start and a stop condition, around a trigger (frames or seconds before it,
// a time after it, triggered by messages or the key) or only frames whose
// data changed; the conditions are rule sets edited in the rule-set dialog.
// The page edits a copy of the record-mode block between load and save.
#include "app/config/CANFDCfg.h"
#include "app/kit/FormPage.h"

class CCANFDRecordMode : public CFormPage {
    Q_OBJECT
public:
    explicit CCANFDRecordMode(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<std::string> KeysChangedOnLoad() const override;
    std::vector<FieldInfo> BoundFields() const override;
    static const CFieldTable<CANFDRecordModeCfg>& Fields();

    const CANFDRecordModeCfg& Record() const { return m_record; }

private:
    void ApplyModeEnabling();
    void ApplyBasisControls();
    void EditRuleSet(int button);
    int SelectedMode() const;

    CANFDRecordModeCfg m_record;
};
