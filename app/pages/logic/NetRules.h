#pragma once
// Network settings of the loggers: what the set-up dialog offers per model,
// WiFi channels, address checks before a write, and the forwarding rules of
// the CAN FD models (their offers, clamps, checks and list texts).
#include "app/config/CANFDCfg.h"
#include "app/config/DevConnectInfo.h"
#include "foundation/ComboItem.h"
#include "platform/WinTypes.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Network device set-up -----------------------------------------------------------------------
// What the set-up dialog offers for a model index.
struct NetSetupCaps {
    bool wifi = true;
    bool band5g = true;
    bool lte = true;
    bool ntp = true;
};
// Model 8: NTP only; 12: LTE and NTP; 16: nothing; 15, 17..21: all but 5 GHz; any other: all.
NetSetupCaps GetNetSetupCaps(int model);
// Channels of a band: 1..13 on 2.4 GHz; 36, 40, 44, 48, 149, 153, 157, 161, 165 on 5 GHz.
std::span<const int> WifiChannels(bool band5g);
// Channels the CAN FD network page offers on a configuration type: as above,
// but type 24 has only 40, 149, 153 and 161 on 5 GHz.
std::span<const int> WifiChannelsOfType(bool band5g, int type);
// Channel chosen when the band is switched: 5 on 2.4 GHz, 153 on 5 GHz.
int DefaultWifiChannel(bool band5g);
// Encryption: 0 "不加密" (673), 1 "WPA/WPA2" (674).
std::span<const ComboItem> WifiEncryptOptions();
// Default interface: 1 "以太网" (831), 2 "LTE" (832), 3 "WIFI" (851).
std::span<const ComboItem> DefaultIfaceOptions();
// A subnet mask (first field in the high byte): non-zero, a run of ones followed only by zeros.
bool IsValidSubnetMask(std::uint32_t mask);
// First field of a host address as typed (-1 when empty): above 223 -> 223; 0, empty
// or 127 -> 1 (127 only while refuseLoopback). corrected tells the dialog to show 1153.
struct FirstOctetFix {
    int value;
    bool corrected;
};
FirstOctetFix FixFirstOctet(int typed, bool refuseLoopback = true);
// SSID as stored: '=', ';' and '\' trimmed at both ends, at most 31 characters.
std::wstring TrimSsid(const std::wstring& ssid);
// Checks of a record before it is written, in order: 748 (WiFi on, WPA/WPA2, password
// below 8 characters); static WiFi: mask 1255, IP 1256, gateway 1257, DNS 1258 as
// "WIFI " + text; static wired: the same as "LAN " + text. id 0 and no text when fine.
struct NetInfoCheck {
    UINT id = 0;
    std::wstring message;
};
NetInfoCheck CheckNetInfo(const NetInfoRecord& record);

// Forwarding rules ------------------------------------------------------------------------------
constexpr int kMaxForwarders = 16;
enum ForwardMode : int { ForwardTcpServer = 0, ForwardTcpClient = 1, ForwardUdp = 2 };

// Four decimal fields 0..255 joined by '.', nothing else, as a number with the
// first field in the high byte; 0xFFFFFFFF for any other text.
std::uint32_t ParseDottedIpv4(const std::wstring& text);
std::uint32_t ParseDottedIpv4(const std::string& text);
// A multicast group: 1039 outside 224.0.0.0..239.255.255.255 (or no address),
// 1083 for the reserved 224.0.0.0..224.0.0.2, else 0.
UINT CheckMulticast(const std::wstring& text);
// OK checks of a rule: 1038 without a target address (not TCP server), then the
// multicast check for UDP with multicast on; 0 when fine.
UINT CheckForwarder(const CANFDForwarderCfg& rule);
// Disconnect time-out in 10 ms units: 0 stays (no time-out), else limited to 100..65535.
int ClampForwardTimeout(std::int64_t typed);
// The time-out hint: string 965 with the time-out in ms (value x 10).
std::wstring ForwardTimeoutHint(int timeout);
// Lowest local port of a mode: 0 (any port) for TCP client, else 1.
int ForwardLocalPortMin(int mode);
// Interfaces the rule dialog offers on a device type: "以太网" (1, string 1077) when
// adding, or when modifying on a model with Ethernet (column 18); "4G" (2, 1073) on a
// model with a modem (column 10); "WIFI" (3, 1293) with WiFi (column 17). A type
// without a row offers all three.
std::vector<ComboItem> ForwarderInterfaces(int type, bool modify);
// Protocols: types 22..24 offer 0 "NETRIX协议" (130) and 2 "NETRIX_SN协议" (172); others also 1 "LANRIX协议" (131).
std::vector<ComboItem> ForwarderProtocols(int type);
// Buffered data on connect: 0 "不清空缓存" (921), 1 "清空缓存" (922).
std::span<const ComboItem> ForwarderBufferOptions();
// Mode cell: 0 "TCP服务器" (1024), 1 "TCP客户端" (1025), 2 "UDP"; empty for other values.
std::wstring ForwarderModeText(int mode);
// Interface cell: 1 "以太网" (1077), 2 "4G" (1073), 3 "WIFI" (1293), 10 "车载以太网" (920), any other 1077.
std::wstring ForwarderNicText(int nic);
// The six cells of a rule's row: position (from 1), mode, interface, local port,
// and target address and port (empty for TCP server).
std::array<std::wstring, 6> ForwarderRowTexts(int position, const CANFDForwarderCfg& rule);
// Whether every rule is enabled (true for no rules): the header box shows ticked.
bool AllForwardersEnabled(const std::vector<CANFDForwarderCfg>& rules);
