#include "app/pages/PageGroups.h"

#include "app/PageManager.h"
#include "app/pages/network/MQTTSetting.h"
#include "app/pages/network/MQTTSettingIds.h"

void RegisterNetworkPages() {
    RegisterPageFactory(IDD_MQTT_PAGE, [](QWidget* parent) { return new MQTTSetting(parent); });
}
