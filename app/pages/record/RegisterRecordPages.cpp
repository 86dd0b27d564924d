#include "app/pages/PageGroups.h"

#include "app/PageManager.h"
#include "app/pages/record/FlipOverRecordConfig.h"
#include "app/pages/record/FlipOverRecordConfigIds.h"

void RegisterRecordPages() {
    RegisterPageFactory(IDD_FLIPOVER_PAGE, [](QWidget* parent) { return new CFlipOverRecordConfig(parent); });
}
