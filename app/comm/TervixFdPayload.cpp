/*
 * Translates between the FD devices' JSON documents and the program's records. Incoming bytes are
 * parsed under the JSON lock and copied field by field into NetDevInfo or NetInfoRecord; outgoing
 * settings pass through the CANFD configuration structures, whose writers build the JSON objects.
 * Records hold wide text and the documents code-page text, so strings are converted at this
 * border. The records store DHCP as an "off" switch while the JSON stores it as "on", so both
 * directions invert it.
 */
#include "app/comm/TervixFdPayload.h"

#include "app/config/JsonParseLock.h"

#include "foundation/Md5.h"
#include "foundation/Utility.h"
#include "app/device/NetAddressHelpers.h"
#include "app/config/CANFDJson.h"
#include "app/config/CANFDJsonValue.h"
#include "app/config/DeviceModelInfo.h"
#include "platform/NumText.h"
#include "platform/TextPages.h"

#include <cjson/cJSON.h>

#include <memory>

namespace {

std::wstring Text(const cJSON* obj, const char* key) { return AnsiToWide(JsonReadText(obj, key)); }

// Both adapters must be present: a model with WiFi alone or mobile alone gets none of the wireless
// objects.
bool HasWirelessObjects(int model) { return GetModelTraits(model).NicWifi && GetModelTraits(model).NicMobile; }

}  // namespace

// The old document is dropped first, so after a failed parse FillNetDevInfo returns 0 instead of
// filling from an earlier answer. Valid JSON that is no object, such as an array or a number,
// fails too.
bool TervixFdDevInfoDoc::Parse(const std::uint8_t* data, size_t size) {
    m_doc.reset();
    if (!data || size == 0) return false;
    JsonDocPtr doc = ParseJsonLocked(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!cJSON_IsObject(doc.get())) return false;
    m_doc = std::move(doc);
    return true;
}

// Needs a successful Parse before it; without one it returns 0 and leaves the record untouched.
int TervixFdDevInfoDoc::FillNetDevInfo(NetDevInfo& out) const {
    const cJSON* d = m_doc.get();
    if (!d) return 0;
    // The model stays -1 until the type code is recognised, so a caller that ignores the result
    // still sees an unknown model.
    out.Device.Model = -1;
    out.Device.ConnKind = DevConnTervixFdNet;
    out.DevTypeCode = JsonReadI32(d, "DevType");
    out.Device.Ip = Text(d, "IP");
    out.Device.SerialNo = Text(d, "SN");
    out.Device.Mac = Text(d, "MAC");
    out.Device.DevName = Text(d, "DevName");
    out.DevName = out.Device.DevName;
    out.HwVersion = Text(d, "Hardware");
    out.FwVersion = Text(d, "Firmware");
    out.Model = Text(d, "Model");
    out.BootVersion = Text(d, "Uboot");
    out.KernelVersion = Text(d, "Kernel");
    out.RootfsVersion = Text(d, "Rootfs");
    out.FpgaVersion = Text(d, "Fpga");
    out.CloudSN = Text(d, "CloudSN");
    int model = -1;
    // This check comes after the texts are read, so a device of unknown type can still be shown
    // with its name, serial number and address.
    if (!GetModelByCloudTypeCode(out.DevTypeCode, &model)) return 0;
    out.Device.Model = model;
    ModelChannelCounts counts;
    // A known model without channel counts is taken to have 4 CAN channels.
    out.CanCount = GetModelChannelCounts(model, &counts) ? counts.NChan : 4;
    return 1;
}

// The result speaks only for the wired part. With "NIC" present but "DNS" missing, the wired and
// WiFi address fields keep the caller's values, the module, mobile and time-server fields are
// still filled, and false is returned.
bool ParseNicJson(const std::uint8_t* data, size_t size, NetInfoRecord& out) {
    if (!data || size == 0) return false;
    const JsonDocPtr doc = ParseJsonLocked(std::string_view(reinterpret_cast<const char*>(data), size));
    const cJSON* nic = JsonSection(doc.get(), "NIC");
    if (!nic) return false;
    bool wired = false;
    const cJSON* gen = JsonSection(nic, "GenNIC");
    const cJSON* dnsObj = JsonSection(nic, "DNS");
    if (gen && dnsObj) {
        CANFDNicCfg g;
        JsonReadNic(gen, g, false);
        CANFDDnsCfg dns;
        JsonReadDns(dnsObj, dns);
        out.WifiEnable = out.LteEnable = out.NtpEnable = 0;
        // Only the value 1 means DHCP is on: DHCP 1 gives DhcpOff 0, while 0 or any other number
        // gives 1.
        out.DhcpOff = g.DHCP == 1 ? 0 : 1;
        out.Ip = AnsiToWide(g.IP);
        out.Mask = AnsiToWide(g.Mask);
        out.Gateway = AnsiToWide(g.Gateway);
        out.Dns = AnsiToWide(dns.DNS0);
        CANFDNicCfg w;
        // Defaults go in before the read, ready for a document that has no "WiFiNIC" object.
        w.SetDefaults(false);
        JsonReadNic(JsonSection(nic, "WiFiNIC"), w, false);
        out.WifiDhcpOff = w.DHCP == 1 ? 0 : 1;
        out.WifiIp = AnsiToWide(w.IP);
        out.WifiMask = AnsiToWide(w.Mask);
        out.WifiGateway = AnsiToWide(w.Gateway);
        // The document has one "DNS" object for both adapters, so the WiFi server is the same DNS0
        // as the wired one.
        out.WifiDns = AnsiToWide(dns.DNS0);
        wired = true;
    }
    CANFDWifiModuleCfg m;
    m.SetDefaults();
    JsonReadWifiModule(JsonSection(nic, "WiFiModule"), m);
    out.WifiEnable = m.EnWlan;
    out.WifiSsid = AnsiToWide(m.Ssid);
    out.WifiPasswd = AnsiToWide(m.WpaPw);
    out.WifiChnl = m.Channel;
    out.WifiMode = m.WlanMode;
    out.WifiEncrypt = m.WpaMode;
    out.WifiFreq = 0;
    const cJSON* mobile = JsonSection(nic, "Mobile");
    // A document without "Mobile" reads as mobile switched off.
    out.LteEnable = mobile ? JsonReadI32(mobile, "Enable") : 0;
    CANFDNtpCfg ntp;
    JsonReadNtp(JsonSection(nic, "NTP"), ntp);
    out.NtpEnable = ntp.Enable;
    out.NtpServer = AnsiToWide(ntp.ServerAddr);
    return wired;
}

// The reverse of ParseNicJson. The structures are filled for every model, and the model in
// info.Device decides which of them are written, so it must be set before the call.
std::string BuildNicJson(const NetInfoRecord& info) {
    CANFDNicCfg gen;
    gen.Kind = NicPlain;
    gen.MAC = WideToAnsi(info.Device.Mac);
    gen.DHCP = info.DhcpOff == 0 ? 1 : 0;
    gen.IP = WideToAnsi(info.Ip);
    gen.Mask = WideToAnsi(info.Mask);
    gen.Gateway = WideToAnsi(info.Gateway);
    CANFDNicCfg wifi;
    wifi.Kind = NicPlain;
    wifi.DHCP = info.WifiDhcpOff == 0 ? 1 : 0;
    wifi.IP = WideToAnsi(info.WifiIp);
    wifi.Mask = WideToAnsi(info.WifiMask);
    wifi.Gateway = WideToAnsi(info.WifiGateway);
    CANFDDnsCfg dns;
    // The record has one wired DNS server, which fills both server entries. WifiDns is not
    // written.
    dns.DNS0 = dns.DNS1 = WideToAnsi(info.Dns);
    CANFDWifiModuleCfg module;
    module.EnWlan = info.WifiEnable;
    module.Ssid = WideToAnsi(info.WifiSsid);
    module.WpaPw = WideToAnsi(info.WifiPasswd);
    module.Freq = 0;
    module.Channel = info.WifiChnl;
    module.WlanMode = info.WifiMode;
    module.WpaMode = info.WifiEncrypt;
    CANFDNtpCfg ntp;
    ntp.Enable = info.NtpEnable;
    ntp.ServerAddr = WideToAnsi(info.NtpServer);

    JsonDocPtr doc(cJSON_CreateObject());
    cJSON* nic = cJSON_AddObjectToObject(doc.get(), "NIC");
    // An empty string tells the caller that the document could not be created. From here on the
    // items hang in the tree that doc owns and are freed with it.
    if (!nic) return {};
    cJSON_AddItemToObject(nic, "GenNIC", JsonWriteNic(gen, false));
    if (HasWirelessObjects(info.Device.Model)) {
        cJSON_AddItemToObject(nic, "WiFiNIC", JsonWriteNic(wifi, false));
        cJSON_AddItemToObject(nic, "WiFiModule", JsonWriteWifiModule(module));
        cJSON_AddItemToObject(nic, "Mobile", JsonWriteMobile(info.LteEnable));
        cJSON_AddItemToObject(nic, "NTP", JsonWriteNtp(ntp));
    }
    cJSON_AddItemToObject(nic, "DNS", JsonWriteDns(dns));
    return PrintJson(doc.get());
}

// The record is cleared before filling, so no field keeps an older value. Further[0] belongs to
// the hardware version and Further[1] to the firmware version.
int DevInfoToBoardInfo(const NetDevInfo& info, NetBoardInfo* out) {
    if (!out) return 0;
    *out = NetBoardInfo{};
    const std::string hw = WideToAnsi(info.HwVersion), fw = WideToAnsi(info.FwVersion);
    out->HwVersion = VersionTextToBcd(hw);
    out->Further[0] = GetVersionTextPart3(hw);
    out->FwVersion = VersionTextToBcd(fw);
    out->Further[1] = GetVersionTextPart3(fw);
    out->SerialNo = plat::LegacyTextWithin(WideToAnsi(info.Device.SerialNo), 20);
    out->HwType = plat::LegacyTextWithin(WideToAnsi(info.Model), 40);
    out->CanCount = static_cast<std::uint8_t>(info.CanCount);
    return 1;
}

// Month to second are padded to two digits and milliseconds to three: month 3 becomes 03 and 7
// milliseconds become 007. The year is padded with blanks, not zeros.
std::string FormatFdTimeText(const SYSTEMTIME& st) {
    return plat::Format("%4d-%02d-%02dT%02d:%02d:%02d.%03d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                        st.wSecond, st.wMilliseconds);
}

// The password is handed over as a C string, so the digest ends at the first zero character.
std::string PasswordToMd5Hex(const std::wstring& password) { return Md5StringHex(WideToAnsi(password).c_str()); }

// Both values are written as they come, so the caller must have turned the passwords into digests
// with PasswordToMd5Hex.
std::string BuildPasswordChangeJson(const std::string& oldDigest, const std::string& newDigest) {
    JsonDocPtr doc(cJSON_CreateObject());
    cJSON_AddStringToObject(doc.get(), "Password", oldDigest.c_str());
    cJSON_AddStringToObject(doc.get(), "NewPassword", newDigest.c_str());
    return PrintJson(doc.get());
}
