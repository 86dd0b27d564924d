#include "app/pages/PageGroups.h"

#include "app/PageManager.h"
#include "app/pages/channel/CanSettings.h"
#include "app/pages/channel/CanSettingsIds.h"
#include "app/pages/channel/CanSettingsKB0.h"
#include "app/pages/channel/CanSettingsKB0Ids.h"

void RegisterChannelPages() {
    RegisterPageFactory(IDD_CAN_SETTINGS_PAGE, [](QWidget* parent) { return new CCanSettings(parent); });
    RegisterPageFactory(IDD_CAN_KB0_PAGE, [](QWidget* parent) { return new CCanSettingsKB0(parent); });
}
