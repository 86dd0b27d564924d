#pragma once
// The running state a TERVIXFD device reports as a small JSON document
// (fetched over the network protocol or from the cloud). Read only: nothing
// in the program writes this document.
#include <cstdint>
#include <string>
#include <string_view>

struct cJSON;

struct CANFDDeviceStatus {
    std::string DateTime;        // as the device formats it
    std::uint32_t RunTime = 0;
    std::int32_t Connected = 0;  // "Cloud"
    std::int32_t UploadNum = 0;
    std::int32_t RcvNum = 0;
    std::int32_t RecordState = 0;   // "Recorder"
    std::int32_t StorageState = 0;
    std::int32_t MobileState = 0;   // "NIC"
    std::int32_t MobileSignal = 0;
    std::string MAC;
    std::string IP;
    std::int32_t GpsState = 0;      // "GPS" "State"
    std::int32_t NumSat = 0;        // satellites
    bool operator==(const CANFDDeviceStatus&) const = default;
};

// Fills the record from a parsed status object; nothing for null. An inner
// object that is missing leaves its fields as they were.
void JsonReadDeviceStatus(const cJSON* obj, CANFDDeviceStatus& status);

// Parses the device's bytes (no terminator needed) under the process-wide
// parse lock and fills the record; false, record untouched, when the text is
// not a JSON object.
bool ParseDeviceStatus(std::string_view text, CANFDDeviceStatus& status);
