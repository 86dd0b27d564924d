#include "app/pages/PageGroups.h"

#include "app/kit/MessageBoxHost.h"
#include "app/PageManager.h"
#include "app/pages/PageDialogSlots.h"
#include "app/pages/record/DialogTriggerID.h"
#include "app/pages/record/FlipOverRecordConfig.h"
#include "app/pages/record/FlipOverRecordConfigIds.h"

void RegisterRecordPages() {
    RegisterPageFactory(IDD_FLIPOVER_PAGE, [](QWidget* parent) { return new CFlipOverRecordConfig(parent); });

    GetPageDialogs().triggerId = [](QWidget* parent, TriggerIdRequest& request) {
        CDialogTriggerID dlg(request.condition, request.title, request.channelCount, parent);
        dlg.Offers = request.offers;
        dlg.ChannelChoice = request.channelChoice;
        if (dlg.DoModal() != IDOK) return false;
        request.condition = dlg.Condition();
        return true;
    };
}
