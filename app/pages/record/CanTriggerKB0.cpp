/*
 * Builds page 20 from CCanTrigger with the mini ids and flag.
 */
#include "app/pages/record/CanTriggerKB0.h"

#include "app/pages/record/CanTriggerIds.h"

CCanTriggerKB0::CCanTriggerKB0(QWidget* parent)
    : CCanTrigger({IDD_CAN_TRIGGER_KB0_PAGE, IDD_CAN_TRIGGER_KB0_TEMPLATE, true}, parent) {}
