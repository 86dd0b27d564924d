#include "app/pages/PageGroups.h"

#include "app/PageManager.h"
#include "app/ShellDialogs.h"
#include "app/kit/MessageBoxHost.h"
#include "app/pages/network/DialogSearchNetDevices.h"
#include "app/pages/network/MQTTSetting.h"
#include "app/pages/network/MQTTSettingIds.h"

void RegisterNetworkPages() {
    RegisterPageFactory(IDD_MQTT_PAGE, [](QWidget* parent) { return new MQTTSetting(parent); });
    GetShellDialogs().searchNetDevices = [](QWidget* parent, DevConnectInfo& device) {
        CDialogSearchNetDevices dlg(parent);
        dlg.SetSelectedDevice(device);
        if (dlg.DoModal() != IDOK) return false;
        device = dlg.GetSelectedDevice();
        return true;
    };
}
