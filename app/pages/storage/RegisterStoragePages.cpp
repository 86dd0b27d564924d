/*
 * Ties two page ids to lambdas that each create a new storage page under the given parent; a
 * page's constructor runs when its lambda is called.
 */
#include "app/pages/PageGroups.h"

#include "app/shell/navigation/PageManager.h"
#include "app/pages/storage/CANFDRecorder.h"
#include "app/pages/storage/CANFDRecorderIds.h"
#include "app/pages/storage/StorageUseConfig.h"
#include "app/pages/storage/StorageUseConfigIds.h"

void RegisterStoragePages() {
    RegisterPageFactory(IDD_CANFD_RECORDER_PAGE, [](QWidget* parent) { return new CCANFDRecorder(parent); });
    RegisterPageFactory(IDD_STORAGE_USE_PAGE, [](QWidget* parent) { return new CStorageUseConfig(parent); });
}
