#pragma once
// The file link of the program: the current device of the device manager, over the
// process's TERVIXFD protocol object, addressed by the device's MAC text.
#include "app/signals/IDeviceFileLink.h"

class CTervixFdFileLink : public IDeviceFileLink {
public:
    bool DeviceTakesFiles() override;
    bool SendRequest(std::uint8_t cmd, std::uint8_t sub, const std::uint8_t* payload, int length) override;
    bool RequestWithResponse(std::uint8_t cmd, std::uint8_t sub, const std::uint8_t* payload, int length,
                             std::vector<std::uint8_t>& answer) override;
};
