#include "app/PageModules.h"

#include "app/shell/navigation/PageManager.h"
#include "app/convert/ui/DataConverter.h"
#include "app/convert/ui/DataConverterIds.h"
#include "app/pages/PageGroups.h"
#include "app/signals/ui/SignalRecordDialogs.h"

void RegisterPageModules() {
    // Each page module adds its registration here.
    RegisterAllPages();
    RegisterPageFactory(IDD_DATACONVERTER_PAGE, [](QWidget* parent) { return new CDataConverter(parent); });
    // The signal record settings page takes one recording dialog per CAN channel.
    InstallSignalRecordDialogs();
}
