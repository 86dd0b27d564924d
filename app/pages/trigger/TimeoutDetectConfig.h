#pragma once
// Page 39: message time-out detection alarm of the classic USB loggers. Up
// to 16 watched messages (channel, ID, frame format, period) and the delay
// after power-on before detection starts.
#include "app/config/IniTriggerSections.h"
#include "app/pages/trigger/DetectConfigPage.h"
#include "app/pages/trigger/DialogTimeoutDetectItem.h"

class CTimeoutDetectConfig : public CDetectRulePage<TimeoutDetectCfg, TimeoutDetectRule, CDialogTimeoutDetectItem> {
public:
    explicit CTimeoutDetectConfig(QWidget* parent = nullptr);

    static const CFieldTable<TimeoutDetectCfg>& Fields();

protected:
    QStringList RowTexts(int i) const override;
};
