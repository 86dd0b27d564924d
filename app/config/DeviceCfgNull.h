#pragma once
// The configuration of the device-type indexes without a model (the network-
// and cloud-device menu entries, and any index outside the table): it holds
// nothing, and every operation gives the interface's "not supported" answer.
#include "app/config/IDeviceCfg.h"

class CDeviceCfgNull final : public IDeviceCfg {
public:
    ~CDeviceCfgNull() override = default;
};
