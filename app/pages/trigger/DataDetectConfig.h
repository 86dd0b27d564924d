#pragma once
// Page 38: data-content detection alarm of the classic USB loggers. Up to 16
// rules, each matching frames of one channel by ID code and mask and by data
// code and mask, edited in the data detection item dialog.
#include "app/config/IniTriggerSections.h"
#include "app/pages/trigger/DetectConfigPage.h"

class CDataDetectConfig : public CDetectConfigPage {
    Q_OBJECT
public:
    explicit CDataDetectConfig(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;

    const DataDetectCfg& Block() const { return m_cfg; }

protected:
    int RuleCount() const override;
    QStringList RowTexts(int i) const override;
    bool AddRule() override;
    bool ModifyRule(int i) override;
    int RemoveRule(int i) override;
    int MoveRule(int i, bool up) override;
    void ClearRules() override;

private:
    bool EditRule(DataDetectRule& rule);

    DataDetectCfg m_cfg;
};
