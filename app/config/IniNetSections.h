#pragma once
// How a TERVIX logger reaches the network, in INI form: the network-transfer
// channels, the WiFi interface of the USB WiFi model, the mobile access point,
// the FTP account of the network model and the network-interface record.
// Names, keys and passwords that may hold '=' use the encoded-text form
// (Base64, '=' written as '-'); the FTP account stays plain. These values are
// part of the formats and are never logged.
#include "app/config/DevConnectInfo.h"
#include "app/config/FileTransferCfg.h"
#include "app/config/IniDocument.h"
#include "app/config/RecordDesc.h"

#include <cstdint>
#include <string>

// Factory WiFi network of the USB WiFi model.
inline constexpr const wchar_t* kDefaultWifiSsid = L"PHUUEY_EFIZ";
inline constexpr const wchar_t* kDefaultWifiKey = L"90731546";
// What a missing FTP user or password reads as.
inline constexpr const wchar_t* kDefaultFtpAccount = L"vorpa";

struct NetTransChannelCfg {
    std::int32_t Enable = 0;
    std::int32_t Type = 0;   // transfer protocol
    std::int32_t LPort = 0;  // local port
    std::wstring RAddr;      // remote address
    std::int32_t RPort = 0;  // remote port
};

struct WifiCfg {
    std::int32_t Enable = 0;
    std::int32_t StaticIp = 0;  // 1 fixed address, 0 DHCP
    std::wstring Ip;
    std::wstring Netmask;
    std::wstring Gateway;
    std::wstring Dns;
    std::int32_t Ap = 0;  // access-point mode
    std::wstring Ssid;
    std::int32_t Scrt = 0;  // security
    std::wstring Key;
    std::int32_t Channel = 0;
    std::int32_t Freq = 0;   // band
    std::int32_t Iface = 0;  // interface used for transfers

    void SetDefaults();
};

struct ApnCfg {
    std::int32_t bAPN = 0;  // custom APN on
    std::wstring APN;
};

// Section "NET" for channel 0 and "NET1", "NET2" for the others.
std::wstring NetChannelSection(int channel);

// One network-transfer channel, in its NetChannelSection.
const RecordDesc<NetTransChannelCfg>& NetTransChannelDesc();

// [WIFI] and GEN Iface; nothing at all without hasWifi.
void IniWriteWifi(IniDocument& doc, const WifiCfg& cfg, bool hasWifi);
void IniReadWifi(const IniDocument& doc, WifiCfg& cfg, bool hasWifi);

// GEN APN and bAPN, of the models with a mobile network only.
const RecordDesc<ApnCfg>& ApnDesc();

// [Ftp]: each text only when its set flag is on. The reader turns on the set
// flag of a text the section carries and leaves the other flag alone.
void IniWriteFtpAccount(IniDocument& doc, const FtpAccountCfg& cfg);
void IniReadFtpAccount(const IniDocument& doc, FtpAccountCfg& cfg);

// [NetInfo]: all 21 keys; the device head of the record is not part of it.
void IniWriteNetInfo(IniDocument& doc, const NetInfoRecord& info);
void IniReadNetInfo(const IniDocument& doc, NetInfoRecord& info);
