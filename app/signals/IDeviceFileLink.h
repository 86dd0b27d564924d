#pragma once
// The two exchanges of the TERVIXFD network protocol that move files to and from the
// current device. The program's link goes through the device manager's current device;
// tests give a fake.
#include <cstdint>
#include <vector>

class IDeviceFileLink {
public:
    virtual ~IDeviceFileLink() = default;
    // True when the current device takes files through this exchange (its
    // connection's DeviceFiles: the TERVIXFD network protocol).
    virtual bool DeviceTakesFiles() = 0;
    // One request session that expects no answer payload.
    virtual bool SendRequest(std::uint8_t cmd, std::uint8_t sub, const std::uint8_t* payload, int length) = 0;
    // One request session; true when it succeeded with a non-empty joined answer.
    virtual bool RequestWithResponse(std::uint8_t cmd, std::uint8_t sub, const std::uint8_t* payload, int length,
                                     std::vector<std::uint8_t>& answer) = 0;
};
