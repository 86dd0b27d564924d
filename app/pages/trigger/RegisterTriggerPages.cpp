#include "app/pages/PageGroups.h"

#include "app/PageManager.h"
#include "app/pages/trigger/CANFDTrigger.h"
#include "app/pages/trigger/CANFDTriggerIds.h"

void RegisterTriggerPages() {
    RegisterPageFactory(kCanFdTriggerPageId, [](QWidget* p) { return new CCANFDTrigger(p); });
}
