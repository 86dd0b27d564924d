#pragma once
// Small helpers of the network protocols, the cloud device manager and the
// network dialogs: the computer's adapters, IPv4/MAC/time texts, the model
// lookups by device-type code, serial number and model name, version texts and
// the status bytes of a TERVIXFD status document.
#include "app/config/IDeviceMgr.h"
#include "app/config/CANFDDeviceStatus.h"
#include "platform/SystemTime.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// One local network adapter.
struct NetAdapterInfo {
    std::wstring Name;
    std::wstring Description;
    std::wstring Mac;                     // "%.2X" per byte, no separators
    std::wstring Ip;                      // first IPv4 address
    std::vector<std::wstring> Addresses;  // every IPv4 address, the first included
    unsigned IfIndex = 0;                 // interface index of the system
};

// Adapters -------------------------------------------------------------------------------
// The computer's adapters with at least one IPv4 address, in the system's order.
// When at least one is found the list replaces `out` and the result is true;
// otherwise `out` is left as it was.
bool GetLocalAdapters(std::vector<NetAdapterInfo>& out);
// Tests replace the system's adapter list; an empty function restores it.
using AdapterSource = std::function<std::vector<NetAdapterInfo>()>;
void SetAdapterSource(AdapterSource source);

// First IPv4 address of the host's own name, "0.0.0.0" when there is none.
std::wstring GetLocalHostIp();
// {found, position}: whether an adapter holds exactly that address text; the
// position is the adapter's index (the vector's size when not found).
std::pair<bool, size_t> IsOwnAddress(const std::vector<NetAdapterInfo>& adapters, const std::wstring& ip);

// IPv4, MAC and time texts -----------------------------------------------------------------
// 0 unless the text has exactly three dots; otherwise the four numbers (each
// cut to its low byte; one that does not read keeps 192, 168, 0, 1 in turn) and 1.
int ParseIpv4Text(const std::wstring& text, BYTE out[4]);
int ParseIpv4TextA(const std::string& text, BYTE out[4]);
std::wstring FormatIpv4(const BYTE ip[4]);
std::string FormatIpv4A(const BYTE ip[4]);
// a.b.c.d -> a<<24 | b<<16 | c<<8 | d; 0 without three dots.
std::uint32_t Ipv4TextToU32(const std::wstring& text);

// Reads "%02X:%02X:%02X:%02X:%02X:%02X"; false when not even the first pair
// reads (bytes not read are 0).
bool ParseMacText(const std::wstring& text, BYTE mac[6]);
// Strict form the protocols use before they address a device: six hex pairs
// joined by ':' and nothing else.
bool ParseMacTextStrict(const std::wstring& text, BYTE mac[6]);
// Twelve hex digits (spaces and ':' around them stripped) as six pairs joined by ':'.
std::wstring FormatMacText(const std::wstring& text);
// Six bytes as "%02X:%02X:%02X:%02X:%02X:%02X".
std::wstring MacBytesToText(const BYTE mac[6]);
// The device manager's address text: `text` in upper case when it is a strict
// MAC text, else the current device's MAC text unchanged.
std::wstring AddressTextOr(const std::wstring& text, const std::wstring& currentMac);

// "%4d-%02d-%02dT%02d:%02d:%02d.%03d"
std::wstring FormatIsoTime(const SYSTEMTIME& st);
// Reads the same form into the seven fields (weekday untouched); true when at
// least one field was read.
bool ParseIsoTime(const std::wstring& text, SYSTEMTIME* st);

// Model lookups (GetModelByCloudTypeCode lives with the model table) -------------------------
// Characters 3 and 4 of the serial number as a hex code -> its cloud group;
// "can-common" when no row has it.
std::wstring GetCloudGroupBySerial(const std::wstring& serial);
// Model index of the row whose name equals the text exactly; -1 when none.
int GetModelByCloudModelName(const std::string& name);

// Version words -------------------------------------------------------------------------------
// "V1.23" -> 0x0123: major and minor, each cut to two digits, one per nibble.
std::uint16_t VersionTextToBcd(const std::string& text);
// The third dotted part as a number; 0 when there are fewer than three.
std::uint16_t GetVersionTextPart3(const std::string& text);
// "V2.1.18" -> 0x8000 | (a & 7) << 12 | (b & 15) << 8 | (c & 255).
std::uint16_t VersionTextToWord(const std::string& text);

// Status bytes of a TERVIXFD status record: record state, storage state
// (0->2, 1->1, 2->3, 3->0, else 255), 0, cloud connected, GPS state, satellites.
int StatusInfoToBytes(const CANFDDeviceStatus& info, DevStatusBytes* out);
