/*
 * Adapts the shared time-out item dialog to classic rules: the constructor unpacks a rule into the
 * base's fields and Rule() packs them again.
 */
#include "app/pages/trigger/DialogTimeoutDetectItem.h"

#include "app/pages/trigger/DetectConfigIds.h"

CDialogTimeoutDetectItem::CDialogTimeoutDetectItem(const TimeoutDetectRule& rule, QWidget* parent)
    : CTimeoutDetectItemBase(IDD_TIMEOUT_DETECT_ITEM, false, {rule.Chn, rule.ID, rule.Ext != 0, false, rule.Period},
                             parent) {}

TimeoutDetectRule CDialogTimeoutDetectItem::Rule() const {
    const Watched& f = Edited();
    return {f.chn, f.id, f.ext ? 1u : 0u, f.period};
}
