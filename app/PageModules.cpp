#include "app/PageModules.h"

#include "app/PageManager.h"

void RegisterPageModules() {
    // Each page module adds its registration here.
}
