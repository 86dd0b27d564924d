#pragma once
// Page 38: data-content detection alarm of the classic USB loggers. Up to 16
// rules, each matching frames of one channel by ID code and mask and by data
// code and mask, edited in the data detection item dialog.
#include "app/config/IniTriggerSections.h"
#include "app/pages/trigger/DetectConfigPage.h"
#include "app/pages/trigger/DialogDataDetectItem.h"

class CDataDetectConfig : public CDetectRulePage<DataDetectCfg, DataDetectRule, CDialogDataDetectItem> {
public:
    explicit CDataDetectConfig(QWidget* parent = nullptr);

    static const CFieldTable<DataDetectCfg>& Fields();

protected:
    QStringList RowTexts(int i) const override;
};
