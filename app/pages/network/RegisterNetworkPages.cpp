#include "app/pages/PageGroups.h"

#include "app/PageManager.h"
#include "app/ShellDialogs.h"
#include "app/kit/MessageBoxHost.h"
#include "app/pages/network/CANFDCloud.h"
#include "app/pages/network/CANFDCloudIds.h"
#include "app/pages/network/CANFDDeviceInfo.h"
#include "app/pages/network/CANFDDeviceInfoIds.h"
#include "app/pages/network/CANFDForwarder.h"
#include "app/pages/network/CANFDForwarderIds.h"
#include "app/pages/network/CANFDNet.h"
#include "app/pages/network/CANFDNetIds.h"
#include "app/pages/network/DialogSearchNetDevices.h"
#include "app/pages/network/FileTransferConfig.h"
#include "app/pages/network/FileTransferConfigIds.h"
#include "app/pages/network/MQTTSetting.h"
#include "app/pages/network/MQTTSettingIds.h"

void RegisterNetworkPages() {
    RegisterPageFactory(IDD_MQTT_PAGE, [](QWidget* parent) { return new MQTTSetting(parent); });
    RegisterPageFactory(IDD_CANFD_FORWARDER_PAGE, [](QWidget* parent) { return new CCANFDForwarder(parent); });
    RegisterPageFactory(IDD_CANFD_DEVICE_INFO_PAGE, [](QWidget* parent) { return new CCANFDDeviceInfo(parent); });
    RegisterPageFactory(IDD_CANFD_CLOUD_PAGE, [](QWidget* parent) { return new CCANFDCloud(parent); });
    RegisterPageFactory(IDD_CANFD_NET_PAGE, [](QWidget* parent) { return new CCANFDNet(parent); });
    RegisterPageFactory(IDD_FILE_TRANSFER_PAGE, [](QWidget* parent) { return new CFileTransferConfig(parent); });
    GetShellDialogs().searchNetDevices = [](QWidget* parent, DevConnectInfo& device) {
        CDialogSearchNetDevices dlg(parent);
        dlg.SetSelectedDevice(device);
        if (dlg.DoModal() != IDOK) return false;
        device = dlg.GetSelectedDevice();
        return true;
    };
}
