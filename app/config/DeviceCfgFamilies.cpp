/*
 * Binds four configuration classes to their registry keys by passing creation functions, so
 * nothing is constructed here.
 */
#include "app/config/DeviceCfgFamilies.h"

#include "app/config/DeviceCfgFDJson.h"
#include "app/config/DeviceCfgDTU.h"
#include "app/config/DeviceCfgDTUMini.h"
#include "app/config/DeviceCfgDTUNet.h"
#include "app/config/DeviceCfgMgr.h"

void RegisterDeviceCfgFamilies() {
    // Each configuration family adds its registration here.
    RegisterDeviceCfgFactory(DeviceCfgClass::DTU, &CDeviceCfgDTU::Create);
    RegisterDeviceCfgFactory(DeviceCfgClass::DTUMini, &CDeviceCfgDTUMini::Create);
    RegisterDeviceCfgFactory(DeviceCfgClass::DTUNet, &CDeviceCfgDTUNet::Create);
    // This family passes a free function declared in its header, not a Create member of the class.
    RegisterDeviceCfgFactory(DeviceCfgClass::FDJson, &CreateDeviceCfgFDJson);
}
