/*
 * Lists the page groups in one constant table and registers them in its order; RegisterAllPages
 * reaches a group only through its row there.
 */
#include "app/pages/PageGroups.h"

std::span<const PageGroup> PageGroupTable() {
    static constexpr PageGroup kGroups[] = {
        {"device", RegisterDevicePages},   {"channel", RegisterChannelPages}, {"filter", RegisterFilterPages},
        {"send", RegisterSendPages},       {"trigger", RegisterTriggerPages}, {"record", RegisterRecordPages},
        {"storage", RegisterStoragePages}, {"io", RegisterIoPages},           {"network", RegisterNetworkPages},
    };
    return kGroups;
}

void RegisterAllPages() {
    for (const PageGroup& g : PageGroupTable()) g.registerPages();
}
