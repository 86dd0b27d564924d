#pragma once
// Page 20: record mode and triggers of the mini loggers (types 1 and 5): the
// classic page without key triggers, file duration and data fields, with
// fixed ranges and a 64-ID timer limit per channel.
#include "app/pages/record/CanTrigger.h"

class CCanTriggerKB0 : public CCanTrigger {
    Q_OBJECT
public:
    explicit CCanTriggerKB0(QWidget* parent = nullptr);
};
