#pragma once
// Page 39: message time-out detection alarm of the classic USB loggers. Up
// to 16 watched messages (channel, ID, frame format, period) and the delay
// after power-on before detection starts.
#include "app/config/IniTriggerSections.h"
#include "app/pages/trigger/DetectConfigPage.h"

class CTimeoutDetectConfig : public CDetectConfigPage {
    Q_OBJECT
public:
    explicit CTimeoutDetectConfig(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;

    const TimeoutDetectCfg& Block() const { return m_cfg; }

protected:
    int RuleCount() const override;
    QStringList RowTexts(int i) const override;
    bool AddRule() override;
    bool ModifyRule(int i) override;
    int RemoveRule(int i) override;
    int MoveRule(int i, bool up) override;
    void ClearRules() override;

private:
    bool EditRule(TimeoutDetectRule& rule);

    TimeoutDetectCfg m_cfg{};
};
