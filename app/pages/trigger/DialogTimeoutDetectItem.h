#pragma once
// Editor of one watched message of the time-out detection page: channel,
// identifier, frame format and period. Works on its own copy; the caller
// takes Rule() after OK.
#include "app/config/IniTriggerSections.h"
#include "app/pages/trigger/TimeoutDetectItemBase.h"

class CDialogTimeoutDetectItem : public CTimeoutDetectItemBase {
    Q_OBJECT
public:
    explicit CDialogTimeoutDetectItem(const TimeoutDetectRule& rule, QWidget* parent = nullptr);

    TimeoutDetectRule Rule() const;
};
