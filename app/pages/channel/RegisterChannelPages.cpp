#include "app/pages/PageGroups.h"

#include "app/PageManager.h"
#include "app/pages/channel/LowPowerSetting.h"

void RegisterChannelPages() {
    RegisterPageFactory(50, [](QWidget* p) { return new LowPowerSetting(p); });
}
