#pragma once
// Records the network protocols fill: the device information of a network
// device (search answers and the TERVIXFD device-information document) and
// the board information they report (the fields of the USB board record).
#include "app/config/DevConnectInfo.h"
// BoardInfoRecord
#include "usbvci/Vci.h"

#include <cstdint>
#include <string>

struct NetDevInfo {
    DevConnectInfo Device;           // model -1 by default
    std::int32_t DevTypeCode = 0;
    std::int32_t CanCount = 0;
    std::wstring DevName;
    std::wstring HwVersion;
    std::wstring FwVersion;
    std::wstring Model;
    std::wstring BootVersion;
    std::wstring KernelVersion;
    std::wstring RootfsVersion;
    std::wstring FpgaVersion;
    std::wstring CloudSN;
};

// Board information of a network device: the fields of the 80-byte board
// record, in natural types.
struct NetBoardInfo {
    std::uint16_t HwVersion = 0;
    std::uint16_t FwVersion = 0;
    std::uint8_t CanCount = 0;
    std::uint16_t VersionWords[2] = {};  // the further version words at offsets 4 and 6
    std::string SerialNo;    // legacy code page, at most 20 bytes
    std::string HwType;      // legacy code page, at most 40 bytes
    std::uint16_t Further[4] = {};  // [0] at offset 72, [1] at offset 74
    bool operator==(const NetBoardInfo&) const = default;
};

// The shell's view of the board information.
BoardInfoRecord ToBoardInfoRecord(const NetBoardInfo& info);
