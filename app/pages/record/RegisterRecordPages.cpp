/*
 * Connects the record pages and the frame-ID dialog to the rest of the program: one call stores a
 * factory for each page id and fills the triggerId slot. No page or dialog is built until its
 * function is called.
 */
#include "app/pages/PageGroups.h"

#include "app/kit/MessageBoxHost.h"
#include "app/shell/navigation/PageManager.h"
#include "app/pages/PageDialogSlots.h"
#include "app/pages/record/CANFDRecordMode.h"
#include "app/pages/record/CANFDRecordModeIds.h"
#include "app/pages/record/CanTrigger.h"
#include "app/pages/record/CanTriggerIds.h"
#include "app/pages/record/CanTriggerKB0.h"
#include "app/pages/record/DialogTriggerID.h"
#include "app/pages/record/FlipOverRecordConfig.h"
#include "app/pages/record/FlipOverRecordConfigIds.h"

void RegisterRecordPages() {
    RegisterPageFactory(IDD_FLIPOVER_PAGE, [](QWidget* parent) { return new CFlipOverRecordConfig(parent); });
    RegisterPageFactory(IDD_CAN_TRIGGER_PAGE, [](QWidget* parent) { return new CCanTrigger(parent); });
    RegisterPageFactory(IDD_CAN_TRIGGER_KB0_PAGE, [](QWidget* parent) { return new CCanTriggerKB0(parent); });
    RegisterPageFactory(IDD_CANFD_RECORD_MODE_PAGE, [](QWidget* parent) { return new CCANFDRecordMode(parent); });

    // The dialog edits its own copy, so the request's condition changes only after OK. Offers and
    // ChannelChoice must be set before DoModal; DataFields keeps its default of false, so length,
    // code and mask stay unused through this slot.
    GetPageDialogs().triggerId = [](QWidget* parent, TriggerIdRequest& request) {
        CDialogTriggerID dlg(request.condition, request.title, request.channelCount, parent);
        dlg.Offers = request.offers;
        dlg.ChannelChoice = request.channelChoice;
        if (dlg.DoModal() != IDOK) return false;
        request.condition = dlg.Condition();
        return true;
    };
}
