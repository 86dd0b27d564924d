// Network interfaces, DNS, WiFi module, mobile switch, time server,
// "Forwarder", "Cloud", "Mqtt" (described) and "StatUpload".
#include "foundation/Utility.h"
#include "app/config/CANFDJson.h"
#include "app/config/CANFDJsonValue.h"

#include <cjson/cJSON.h>

#include <algorithm>

namespace {

constexpr const char* kBand24 = "2.4G";
constexpr const char* kBand5 = "5G";
constexpr const char* kWpa2 = "wpa2";
constexpr const char* kOpen = "open";

}  // namespace

// Interfaces -------------------------------------------------------------------------------------

cJSON* JsonWriteNic(const CANFDNicCfg& nic, bool withBridge, bool withMac) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    if (withMac) JsonAddText(obj, "MAC", nic.MAC);
    JsonAddText(obj, "IP", nic.IP);
    JsonAddText(obj, "Mask", nic.Mask);
    JsonAddText(obj, "Gateway", nic.Gateway);
    JsonAddI32(obj, "DHCP", nic.DHCP);
    if (withBridge || nic.Kind == NicBridge) {
        JsonAddI32(obj, "IsMaster", nic.IsMaster);
        JsonAddI32(obj, "BridgeEnable", nic.BridgeEnable);
    }
    return obj;
}

void JsonReadNic(const cJSON* obj, CANFDNicCfg& nic, bool withBridge) {
    if (!obj) return;
    nic.MAC = JsonReadText(obj, "MAC");
    nic.IP = JsonReadText(obj, "IP");
    nic.Mask = JsonReadText(obj, "Mask");
    nic.Gateway = JsonReadText(obj, "Gateway");
    nic.DHCP = JsonReadI32(obj, "DHCP");
    nic.Kind = NicPlain;
    if (withBridge) {
        nic.Kind = NicBridge;
        nic.IsMaster = JsonReadI32(obj, "IsMaster");
        nic.BridgeEnable = JsonReadI32(obj, "BridgeEnable");
    }
}

cJSON* JsonWriteDns(const CANFDDnsCfg& dns) {
    cJSON* obj = cJSON_CreateObject();
    JsonAddText(obj, "DNS0", dns.DNS0);
    JsonAddText(obj, "DNS1", dns.DNS1);
    return obj;
}

void JsonReadDns(const cJSON* obj, CANFDDnsCfg& dns) {
    if (!obj) return;
    dns.DNS0 = JsonReadText(obj, "DNS0");
    dns.DNS1 = JsonReadText(obj, "DNS1");
}

cJSON* JsonWriteWifiModule(const CANFDWifiModuleCfg& w) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    JsonAddI32(obj, "EnWlan", w.EnWlan);
    JsonAddText(obj, "Ssid", w.Ssid);
    JsonAddText(obj, "WpaPw", w.WpaPw);
    JsonAddText(obj, "Freq", w.Freq ? kBand5 : kBand24);
    JsonAddI32(obj, "Channel", w.Channel);
    // The device counts the radio mode the other way round.
    JsonAddI32(obj, "WlanMode", w.WlanMode == 1 ? 0 : 1);
    JsonAddI32(obj, "ProMode", w.ProMode);
    JsonAddText(obj, "WpaMode", w.WpaMode == 1 ? kWpa2 : kOpen);
    return obj;
}

void JsonReadWifiModule(const cJSON* obj, CANFDWifiModuleCfg& w) {
    if (!obj) return;
    w.EnWlan = JsonReadI32(obj, "EnWlan");
    w.Ssid = JsonReadText(obj, "Ssid");
    w.WpaPw = JsonReadText(obj, "WpaPw");
    w.Freq = JsonReadText(obj, "Freq") == kBand24 ? 0 : 1;
    w.Channel = JsonReadI32(obj, "Channel");
    w.WlanMode = JsonReadI32(obj, "WlanMode") == 0 ? 1 : 0;
    w.ProMode = JsonReadI32(obj, "ProMode");
    w.WpaMode = JsonReadText(obj, "WpaMode") == kWpa2 ? 1 : 0;
}

cJSON* JsonWriteMobile(std::int32_t enable) {
    cJSON* obj = cJSON_CreateObject();
    JsonAddI32(obj, "Enable", enable);
    return obj;
}

cJSON* JsonWriteNtp(const CANFDNtpCfg& ntp) {
    cJSON* obj = cJSON_CreateObject();
    JsonAddI32(obj, "Enable", ntp.Enable);
    JsonAddText(obj, "ServerAddr", ntp.ServerAddr);
    return obj;
}

void JsonReadNtp(const cJSON* obj, CANFDNtpCfg& ntp) {
    if (!obj) return;
    ntp.Enable = JsonReadI32(obj, "Enable");
    ntp.ServerAddr = JsonReadText(obj, "ServerAddr");
}

// Forwarding ---------------------------------------------------------------------------------------

cJSON* JsonWriteForwarder(const CANFDForwarderCfg& f) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    JsonAddI32(obj, "Enable", f.Enable);
    JsonAddI32(obj, "Protocol", f.Protocol);
    JsonAddI32(obj, "Mode", f.Mode);
    JsonAddI32(obj, "NICSel", f.NICSel);
    JsonAddI32(obj, "LocalPort", f.LocalPort);
    JsonAddI32(obj, "RemotePort", f.RemotePort);
    JsonAddI32(obj, "DCTimeout", f.DCTimeout);
    JsonAddU32(obj, "ChnFlag", f.ChnFlag);
    JsonAddU32(obj, "ErrFlag", f.ErrFlag);
    JsonAddI32(obj, "RcvBufMode", f.RcvBufMode);
    JsonAddI32(obj, "MutiEn", f.MutiEn);
    JsonAddI32(obj, "CompressEn", f.CompressEn);
    JsonAddI32(obj, "CompressSize", f.CompressSize);
    JsonAddI32(obj, "CompressTimeout", f.CompressTimeout);
    JsonAddText(obj, "RemoteIP", f.RemoteIP);
    JsonAddText(obj, "MutiAddr", f.MutiAddr);
    return obj;
}

void JsonReadForwarder(const cJSON* obj, CANFDForwarderCfg& f) {
    if (!obj) return;
    f.Enable = JsonReadI32(obj, "Enable");
    f.Protocol = JsonReadI32(obj, "Protocol");
    f.Mode = JsonReadI32(obj, "Mode");
    f.NICSel = JsonReadI32(obj, "NICSel");
    f.LocalPort = JsonReadI32(obj, "LocalPort");
    f.RemoteIP = JsonReadText(obj, "RemoteIP");
    f.RemotePort = JsonReadI32(obj, "RemotePort");
    f.DCTimeout = JsonReadI32(obj, "DCTimeout");
    f.ChnFlag = JsonReadU32(obj, "ChnFlag");
    f.ErrFlag = JsonReadU32(obj, "ErrFlag");
    f.RcvBufMode = JsonReadI32(obj, "RcvBufMode");
    f.MutiEn = JsonReadI32(obj, "MutiEn");
    f.MutiAddr = JsonReadText(obj, "MutiAddr");
    f.CompressEn = JsonReadI32(obj, "CompressEn");
    f.CompressSize = JsonReadI32(obj, "CompressSize");
    f.CompressTimeout = JsonReadI32(obj, "CompressTimeout");
}

cJSON* JsonWriteForwarderList(const std::vector<CANFDForwarderCfg>& list) {
    return JsonWriteNumbered(list, "Forwarder", kCanFdMaxForwarders, JsonWriteForwarder);
}

void JsonReadForwarderList(const cJSON* obj, std::vector<CANFDForwarderCfg>& list) {
    if (!obj) return;
    JsonReadNumberedUntilGap(obj, "Forwarder", kCanFdMaxForwarders, list, [](const cJSON* f) {
        CANFDForwarderCfg rule;  // all zero, not the values of a new rule
        JsonReadForwarder(f, rule);
        return rule;
    });
}

// Cloud, MQTT, status report ---------------------------------------------------------------------------

cJSON* JsonWriteStringList(const std::vector<std::string>& list) {
    cJSON* array = cJSON_CreateArray();
    if (!array) return nullptr;
    for (const std::string& s : list) {
        cJSON* item = cJSON_CreateString(s.c_str());
        if (!item || !cJSON_AddItemToArray(array, item)) cJSON_Delete(item);
    }
    return array;
}

void JsonReadStringList(const cJSON* array, std::vector<std::string>& list) {
    list.clear();
    if (!cJSON_IsArray(array)) return;
    for (const cJSON* el = array->child; el; el = el->next) list.push_back(JsonGetString(el));
}

cJSON* JsonWriteCloud(const CANFDCloudCfg& c, bool withEthName) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    JsonAddI32(obj, "Enable", c.Enable);
    JsonAddI32(obj, "CloudPort", c.CloudPort);
    JsonAddU32(obj, "DownEnable", static_cast<std::uint32_t>(c.DownEnable));
    JsonAddU32(obj, "UpEnable", c.UpEnable);
    JsonAddI32(obj, "UpMode", c.UpMode);
    JsonAddI32(obj, "CompressSize", c.CompressSize);
    JsonAddI32(obj, "CompressTimeout", c.CompressTimeout);
    JsonAddI32(obj, "GpsUpEnable", c.GpsUpEnable);
    JsonAddText(obj, "CloudURL", c.CloudURL);
    if (withEthName) JsonAddChild(obj, "EthName", JsonWriteStringList(c.EthName));
    return obj;
}

void JsonReadCloud(const cJSON* obj, CANFDCloudCfg& c) {
    if (!obj) return;
    c.Enable = JsonReadI32(obj, "Enable");
    c.CloudPort = JsonReadI32(obj, "CloudPort");
    c.DownEnable = static_cast<std::int32_t>(JsonReadU32(obj, "DownEnable"));
    c.UpEnable = JsonReadU32(obj, "UpEnable");
    c.UpMode = JsonReadI32(obj, "UpMode");
    c.CompressSize = JsonReadI32(obj, "CompressSize");
    c.CompressTimeout = JsonReadI32(obj, "CompressTimeout");
    c.GpsUpEnable = JsonReadI32(obj, "GpsUpEnable");
    c.CloudURL = JsonReadText(obj, "CloudURL");
    JsonReadStringList(JsonMember(obj, "EthName"), c.EthName);
}

const RecordDesc<CANFDMqttCfg>& MqttDesc() {
    using R = CANFDMqttCfg;
    static const auto d = RecordDesc<R>("Mqtt")
                              .Member("Enable", &R::Enable)
                              .Member("ServerPort", &R::ServerPort)
                              .Member("StatusUploadPeriod", &R::StatusUploadPeriod)
                              .Member("ServerAddr", &R::ServerAddr)
                              .Member("UserName", &R::UserName)
                              .Member("Password", &R::Password)
                              .Member("ClientId", &R::ClientId);
    return d;
}

void JsonReadStatUpload(const cJSON* obj, CANFDStatUploadCfg& s) {
    if (!obj) return;
    s.Enable = JsonReadI32(obj, "Enable");
    s.Port = JsonReadI32(obj, "Port");
    s.Period = JsonReadI32(obj, "Period");
    s.StatType = static_cast<std::int32_t>(JsonReadU32(obj, "StatType"));
    s.IP = AnsiToWide(JsonReadText(obj, "IP"));
    s.EthName = JsonReadText(obj, "EthName");
}
