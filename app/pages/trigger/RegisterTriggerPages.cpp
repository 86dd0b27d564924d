/*
 * Ties three trigger page ids to factories that create the matching page widget under a given
 * parent, so a page can be made by its id without the caller naming its class.
 */
#include "app/pages/PageGroups.h"

#include "app/shell/navigation/PageManager.h"
#include "app/pages/trigger/CANFDTrigger.h"
#include "app/pages/trigger/CANFDTriggerIds.h"
#include "app/pages/trigger/DataDetectConfig.h"
#include "app/pages/trigger/DetectConfigIds.h"
#include "app/pages/trigger/TimeoutDetectConfig.h"

void RegisterTriggerPages() {
    RegisterPageFactory(IDD_DATA_DETECT_PAGE, [](QWidget* parent) { return new CDataDetectConfig(parent); });
    RegisterPageFactory(IDD_TIMEOUT_DETECT_PAGE, [](QWidget* parent) { return new CTimeoutDetectConfig(parent); });
    RegisterPageFactory(kCanFdTriggerPageId, [](QWidget* p) { return new CCANFDTrigger(p); });
}
