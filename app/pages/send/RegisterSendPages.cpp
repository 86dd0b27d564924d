/*
 * Registers the factory that builds the send page under number 37.
 */
#include "app/pages/PageGroups.h"

#include "app/shell/navigation/PageManager.h"
#include "app/pages/send/AutoSendConfig.h"

void RegisterSendPages() {
    RegisterPageFactory(37, [](QWidget* p) { return new CAutoSendConfig(p); });
}
