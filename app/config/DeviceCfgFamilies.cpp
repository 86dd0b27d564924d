#include "app/config/DeviceCfgFamilies.h"

#include "app/config/DeviceCfgFDJson.h"
#include "app/config/DeviceCfgMgr.h"

void RegisterDeviceCfgFamilies() {
    // Each configuration family adds its registration here.
    RegisterDeviceCfgFactory(DeviceCfgClass::FDJson, &CreateDeviceCfgFDJson);
}
