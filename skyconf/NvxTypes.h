#pragma once
// Records the cloud library shares with its callers. They keep the byte layout
// the callers were written against: packed, no alignment gaps.
#include <cstddef>
#include <cstdint>

using NVX_DeviceHandle = std::uint32_t;

#pragma pack(push, 1)
// One device of the account. Texts are fixed-width: shorter texts are padded with
// zero bytes, a text of the full width has no terminating zero.
struct NVX_DeviceInfo {
    std::int32_t index;  // position among the entries kept, in reply order
    char devtype[64];
    char devid[64];
    char owner[64];
    char model[64];
    char FwVer[16];
    char HwVer[16];
    char Serial[64];
    char devname[64];
    std::uint8_t canCount;
    std::int32_t status;  // 0 online, anything else offline
    std::uint8_t canIotEn[16];
    std::uint8_t gpsIotEn;
};

inline constexpr int kNvxMaxDevices = 100;

struct NVX_UserData {
    char username[64];
    char mobile[64];
    NVX_DeviceInfo devices[kNvxMaxDevices];
    std::uint32_t deviceCount;
};
#pragma pack(pop)

static_assert(sizeof(NVX_DeviceInfo) == 442);
static_assert(offsetof(NVX_DeviceInfo, canCount) == 420);
static_assert(offsetof(NVX_DeviceInfo, status) == 421);
static_assert(offsetof(NVX_DeviceInfo, gpsIotEn) == 441);
static_assert(sizeof(NVX_UserData) == 44332);

// Progress of a transfer in percent; returning 0 asks the transfer to stop.
using NVX_ProgressCallback = int (*)(void* context, float percent);
