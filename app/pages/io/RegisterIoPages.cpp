/*
 * Ties each input/output page id to a lambda that builds the page class for it, so the shell can
 * open a page by number without knowing its class. Registering builds no page; a widget comes into
 * being when the page's lambda is called, under the parent passed to it.
 */
#include "app/pages/PageGroups.h"

#include "app/shell/navigation/PageManager.h"
#include "app/pages/io/CANFDLINSettings.h"
#include "app/pages/io/DiPage.h"
#include "app/pages/io/DiPageIds.h"
#include "app/pages/io/DoPage.h"
#include "app/pages/io/DoPageIds.h"
#include "app/pages/io/GPSTrackOnline.h"
#include "app/pages/io/GPSTrackOnlineIds.h"
#include "app/pages/io/GpsSettings.h"
#include "app/pages/io/GpsSettingsIds.h"
#include "app/pages/io/LinPage.h"
#include "app/pages/io/LinPageIds.h"
#include "app/pages/io/SmsConfig.h"
#include "app/pages/io/SmsConfigIds.h"

// The lambdas capture nothing, so they stay valid after this function returns, and each call gives
// a new page.
void RegisterIoPages() {
    RegisterPageFactory(IDD_LIN_PAGE, [](QWidget* parent) { return new CLinPage(parent); });
    RegisterPageFactory(IDD_DI_PAGE, [](QWidget* parent) { return new CDiPage(parent); });
    RegisterPageFactory(IDD_DO_PAGE, [](QWidget* parent) { return new CDoPage(parent); });
    RegisterPageFactory(IDD_DI_KB0_PAGE, [](QWidget* parent) { return new CDiPageKB0(parent); });
    RegisterPageFactory(IDD_SMS_PAGE, [](QWidget* parent) { return new CSmsConfig(parent); });
    RegisterPageFactory(IDD_GPS_PAGE, [](QWidget* parent) { return new CGpsSettings(parent); });
    RegisterPageFactory(IDD_GPS_TRACK_PAGE, [](QWidget* parent) { return new CGPSTrackOnline(parent); });
    RegisterPageFactory(IDD_CANFD_LIN_PAGE, [](QWidget* parent) { return new CCANFDLINSettings(parent); });
}
