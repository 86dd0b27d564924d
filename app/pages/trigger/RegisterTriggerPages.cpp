#include "app/pages/PageGroups.h"

#include "app/PageManager.h"

void RegisterTriggerPages() {
}
