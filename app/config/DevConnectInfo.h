#pragma once
// Who a connected or found device is and how it is reached, and the network
// interface settings of a network logger, which always travel together with
// the device they belong to. Plain records: construction, copy and destruction
// only.
#include "app/config/DeviceModelInfo.h"  // DevConnKind

#include <cstdint>
#include <string>

struct DevConnectInfo {
    std::int32_t Model = -1;          // model-table index 0..24; -1: none
    std::int32_t ConnKind = DevConnNone;
    std::wstring Mac;                 // kinds 2 and 3: six hex pairs joined by ':'
    std::wstring Ip;                  // kinds 2 and 3
    std::wstring SerialNo;            // kinds 2 and 3
    std::wstring CloudId;             // kind 4: the device's id in the cloud account
    std::wstring DevName;             // name from the search answer (kinds 2 and 3)
};

// Whether two records name one device: the same model reached the same way at
// the same address (network) or under the same id (cloud).
inline bool IsSameDevice(const DevConnectInfo& a, const DevConnectInfo& b) {
    return a.Model == b.Model && a.ConnKind == b.ConnKind && a.Mac == b.Mac && a.CloudId == b.CloudId;
}

// The device a model's own entry of the device menu chooses: that model over USB.
inline DevConnectInfo UsbDevice(int model) {
    DevConnectInfo device;
    device.Model = model;
    device.ConnKind = DevConnUsb;
    return device;
}

// The [NetInfo] settings of a network logger. The texts are plain in memory;
// the section writer encodes SSID, password and NTP server.
struct NetInfoRecord {
    DevConnectInfo Device;            // not part of [NetInfo]
    std::int32_t DhcpOff = 0;         // non-zero: fixed address (DHCP written as 1 when 0)
    std::wstring Ip;
    std::wstring Mask;
    std::wstring Gateway;
    std::wstring Dns;
    std::int32_t WifiDhcpOff = 0;     // non-zero: fixed WiFi address
    std::wstring WifiIp;
    std::wstring WifiMask;
    std::wstring WifiGateway;
    std::wstring WifiDns;
    std::int32_t WifiEnable = 0;
    std::int32_t WifiMode = 0;
    std::wstring WifiSsid;
    std::int32_t WifiEncrypt = 0;
    std::wstring WifiPasswd;
    std::int32_t WifiChnl = 0;
    std::int32_t WifiFreq = 0;        // band
    std::int32_t NtpEnable = 0;
    std::wstring NtpServer;
    std::int32_t LteEnable = 0;
    std::int32_t Iface = 0;
};
