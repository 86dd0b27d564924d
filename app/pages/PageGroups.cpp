#include "app/pages/PageGroups.h"

void RegisterAllPages() {
    RegisterDevicePages();
    RegisterChannelPages();
    RegisterFilterPages();
    RegisterSendPages();
    RegisterTriggerPages();
    RegisterRecordPages();
    RegisterStoragePages();
    RegisterIoPages();
    RegisterNetworkPages();
}
