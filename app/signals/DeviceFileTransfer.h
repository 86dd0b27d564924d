#pragma once
// One file get or put with a TERVIXFD device (file command 12): a JSON request, then
// the content, both checked by length and MD5.
#include "app/signals/IDeviceFileLink.h"

#include <cstdint>
#include <string>
#include <vector>

struct DeviceFileTransfer {
    std::int32_t Size = 0;           // content length
    std::string MD5;                 // 32 hexadecimal digits
    std::string Path;                // path on the device
    std::vector<std::uint8_t> Data;  // the content
};

// Folder of the recording files on the device.
inline constexpr const char* kSignalRecordFolder = "/etc/signal_record/";
inline constexpr std::uint8_t kDeviceFileCommand = 12;

// Sends the request {"IsGet": 0, "Path", "MD5", "Size"} and then the content. False
// without a TERVIXFD network device, on a failed exchange and for empty content.
bool PutDeviceFile(IDeviceFileLink& link, const DeviceFileTransfer& file);
// Asks for file.Path; on success Data, Size and MD5 hold the device's file. A reply of
// size 0 is an empty file; otherwise the content must have that size and an MD5 equal to
// the reply's (any case).
bool GetDeviceFile(IDeviceFileLink& link, DeviceFileTransfer& file);
// A transfer of these bytes to that path, with size and MD5 filled in.
DeviceFileTransfer MakeDeviceFile(const std::string& path, std::string_view bytes);
