/*
 * Connects page ids to the classes that implement them, so that a network page can be built from
 * its number alone. Running the function builds no page: it hands over small factories, and each
 * one creates its page when called with a parent widget. It also gives the shell a function that
 * opens the network device search.
 */
#include "app/pages/PageGroups.h"

#include "app/shell/navigation/PageManager.h"
#include "app/shell/frame/ShellDialogs.h"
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
#include "app/pages/network/NetDeviceData.h"
#include "app/pages/network/NetDeviceDataIds.h"
#include "app/pages/network/NetTransferConfig.h"
#include "app/pages/network/NetTransferConfigIds.h"
#include "app/pages/network/NetworkConfig.h"
#include "app/pages/network/NetworkConfigIds.h"
#include "app/pages/network/P32960Config.h"
#include "app/pages/network/P32960ConfigIds.h"
#include "app/pages/network/QvxCouldConfig.h"
#include "app/pages/network/QvxCouldConfigIds.h"
#include "app/pages/network/StateReportConfig.h"
#include "app/pages/network/StateReportConfigIds.h"
#include "app/pages/network/WIFIConfig.h"
#include "app/pages/network/WIFIConfigIds.h"

// Has to run before the shell calls searchNetDevices, which gets its function here.
void RegisterNetworkPages() {
    RegisterPageFactory(IDD_MQTT_PAGE, [](QWidget* parent) { return new MQTTSetting(parent); });
    RegisterPageFactory(IDD_NETWORK_CONFIG_PAGE, [](QWidget* parent) { return new CNetworkConfig(parent); });
    RegisterPageFactory(IDD_WIFI_CONFIG_PAGE, [](QWidget* parent) { return new CWIFIConfig(parent); });
    RegisterPageFactory(IDD_NET_TRANSFER_PAGE, [](QWidget* parent) { return new CNetTransferConfig(parent); });
    // The id given here has to match the one the class passes to its base: CStateReportConfig
    // hands IDD_STATE_REPORT_PAGE to CFormPage in its constructor. With a mismatch the page would
    // be registered under one number and built with another.
    RegisterPageFactory(IDD_STATE_REPORT_PAGE, [](QWidget* parent) { return new CStateReportConfig(parent); });
    RegisterPageFactory(IDD_QVX_CLOUD_PAGE, [](QWidget* parent) { return new CQvxCouldConfig(parent); });
    RegisterPageFactory(IDD_P32960_PAGE, [](QWidget* parent) { return new CP32960Config(parent); });
    RegisterPageFactory(IDD_NET_DEVICE_DATA_PAGE, [](QWidget* parent) { return new CNetDeviceData(parent); });
    RegisterPageFactory(IDD_CANFD_FORWARDER_PAGE, [](QWidget* parent) { return new CCANFDForwarder(parent); });
    RegisterPageFactory(IDD_CANFD_DEVICE_INFO_PAGE, [](QWidget* parent) { return new CCANFDDeviceInfo(parent); });
    RegisterPageFactory(IDD_CANFD_CLOUD_PAGE, [](QWidget* parent) { return new CCANFDCloud(parent); });
    RegisterPageFactory(IDD_CANFD_NET_PAGE, [](QWidget* parent) { return new CCANFDNet(parent); });
    RegisterPageFactory(IDD_FILE_TRANSFER_PAGE, [](QWidget* parent) { return new CFileTransferConfig(parent); });
    // The device argument carries data both ways: the entry to preselect on the way in, the user's
    // choice on the way out. The dialog lives on the stack and is gone when the call returns.
    GetShellDialogs().searchNetDevices = [](QWidget* parent, DevConnectInfo& device) {
        CDialogSearchNetDevices dlg(parent);
        dlg.SetSelectedDevice(device);
        // Leaves before device is written, so a cancelled search keeps the caller's value.
        if (dlg.DoModal() != IDOK) return false;
        device = dlg.GetSelectedDevice();
        return true;
    };
}
