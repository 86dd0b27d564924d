#include "app/PageModules.h"

#include "app/PageManager.h"
#include "app/pages/PageGroups.h"

void RegisterPageModules() {
    // Each page module adds its registration here.
    RegisterAllPages();
}
