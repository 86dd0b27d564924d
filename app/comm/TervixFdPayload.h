#pragma once
// Payload documents of the TERVIXFD network protocol: the device-information
// JSON (search and (1, 1) answers), the "NIC" part of the device's
// configuration JSON, the clock text, the password digest and the
// password-change document. The status JSON is read by ParseDeviceStatus of
// the configuration model. JSON text is legacy code-page bytes; every parse
// holds the process-wide JSON lock.
#include "app/config/NetDevInfo.h"
#include "app/config/JsonParseLock.h"
#include "platform/SystemTime.h"

#include <cstdint>
#include <string>

class TervixFdDevInfoDoc {
public:
    // False when the bytes are not a JSON object.
    bool Parse(const std::uint8_t* data, size_t size);
    // Fills the record (connection kind 3); 1 when "DevType" is a known
    // device-type code, else 0 with model -1 and the texts read so far.
    int FillNetDevInfo(NetDevInfo& out) const;

private:
    JsonDocPtr m_doc;
};

// The wired settings ("GenNIC" and "DNS") and the WiFi module, mobile and
// time-server settings of a configuration JSON; true only when both "GenNIC"
// and "DNS" were there (the rest is filled whenever "NIC" exists).
bool ParseNicJson(const std::uint8_t* data, size_t size, NetInfoRecord& out);
// The {"NIC": {...}} document of the settings; the WiFi, mobile and time
// server objects only for the models that have them.
std::string BuildNicJson(const NetInfoRecord& info);
// Board information from the device information: BCD versions, the third
// version parts, serial number, model text and CAN count.
int DevInfoToBoardInfo(const NetDevInfo& info, NetBoardInfo* out);
// "%4d-%02d-%02dT%02d:%02d:%02d.%03d"
std::string FormatFdTimeText(const SYSTEMTIME& st);
// MD5 of the password's legacy code-page bytes, 32 upper-case hex digits.
std::string PasswordToMd5Hex(const std::wstring& password);
// {"Password": old, "NewPassword": new}, formatted.
std::string BuildPasswordChangeJson(const std::string& oldDigest, const std::string& newDigest);
