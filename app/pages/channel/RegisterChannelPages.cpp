/*
 * Ties the ids of the channel pages to functions that build them. RegisterChannelPages creates no
 * widget itself: a page is constructed when its stored lambda is called, with the parent handed to
 * that call, so the registration has to run before one of these ids is asked for.
 */
#include "app/pages/PageGroups.h"

#include "app/shell/navigation/PageManager.h"
#include "app/pages/channel/CanSettings.h"
#include "app/pages/channel/CanSettingsIds.h"
#include "app/pages/channel/CanSettingsKB0.h"
#include "app/pages/channel/CanSettingsKB0Ids.h"
#include "app/pages/channel/CANSettingsNet.h"
#include "app/pages/channel/CANSettingsNetIds.h"
#include "app/pages/channel/CANFDCanSettings.h"
#include "app/pages/channel/CANFDCanSettingsIds.h"
#include "app/pages/channel/CANFDCascadeSettings.h"
#include "app/pages/channel/CANFDCascadeSettingsIds.h"
#include "app/pages/channel/LowPowerSetting.h"

void RegisterChannelPages() {
    RegisterPageFactory(IDD_CAN_SETTINGS_PAGE, [](QWidget* parent) { return new CCanSettings(parent); });
    RegisterPageFactory(IDD_CAN_KB0_PAGE, [](QWidget* parent) { return new CCanSettingsKB0(parent); });
    RegisterPageFactory(IDD_CAN_NET_PAGE, [](QWidget* parent) { return new CCANSettingsNet(parent); });
    RegisterPageFactory(IDD_CANFD_PAGE, [](QWidget* parent) { return new CCANFDCanSettings(parent); });
    RegisterPageFactory(IDD_CASCADE_PAGE, [](QWidget* parent) { return new CCANFDCascadeSettings(parent); });
    // 50 is the value of IDD_LOWPOWER_PAGE in LowPowerSettingIds.h; the two have to change
    // together.
    RegisterPageFactory(50, [](QWidget* parent) { return new LowPowerSetting(parent); });
}
