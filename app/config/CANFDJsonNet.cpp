// Network interfaces, DNS, WiFi module, mobile switch, time server,
// "Forwarder", "Cloud", "Mqtt" and "StatUpload".
#include "foundation/Utility.h"
#include "app/config/CANFDJson.h"
#include "app/config/CANFDJsonValue.h"
#include "app/config/CloudSettings.h"
#include "app/config/DeviceModelInfo.h"

#include <cjson/cJSON.h>

#include <algorithm>

namespace {

// These words are the document's spelling of the WiFi settings. The writers and readers below
// share them, so changing one also changes which existing documents are recognised.
constexpr const char* kBand24 = "2.4G";
constexpr const char* kBand5 = "5G";
constexpr const char* kWpa2 = "wpa2";
constexpr const char* kOpen = "open";

}  // namespace

// Interfaces -------------------------------------------------------------------------------------

namespace {

// The file form has no MAC: a saved file must not give its MAC to another device.
bool InDeviceForm(const CANFDNicCfg&, const DocContext& ctx) { return !ctx.fileForm; }

// Builds the members that all three interfaces have in common and returns the description by
// value, so that each caller can keep or extend its own copy. Only the home path differs between
// callers; a change to a factory address here reaches all of them.
RecordDesc<CANFDNicCfg> NicMembers(std::string home) {
    using R = CANFDNicCfg;
    return RecordDesc<R>(std::move(home))
        .Member("MAC", &R::MAC).WrittenIf(InDeviceForm)
        .Member("IP", &R::IP).Factory(L"192.168.0.178")
        .Member("Mask", &R::Mask).Factory(L"255.255.255.0")
        .Member("Gateway", &R::Gateway).Factory(L"192.168.0.1")
        .Member("DHCP", &R::DHCP).Factory(1);
}

// Adds the two bridge options to a description received by value, so the caller's original is not
// extended. CarNicDesc is the only one that uses it.
RecordDesc<CANFDNicCfg> BridgeMembers(RecordDesc<CANFDNicCfg> d) {
    using R = CANFDNicCfg;
    return d.Member("IsMaster", &R::IsMaster).Member("BridgeEnable", &R::BridgeEnable);
}

}  // namespace

const RecordDesc<CANFDNicCfg>& GenNicDesc() {
    // Plain members without bridge options. JsonWriteNic and JsonReadNic fall back to this
    // description whenever no bridge is asked for.
    static const auto d = NicMembers("NIC/GenNIC");
    return d;
}

const RecordDesc<CANFDNicCfg>& CarNicDesc() {
    // The common members plus the bridge options, which makes this a superset of GenNicDesc.
    // SetDefaults relies on that.
    static const auto d = BridgeMembers(NicMembers("NIC/CarNIC"));
    return d;
}

const RecordDesc<CANFDNicCfg>& WifiNicDesc() {
    // The same members as GenNicDesc under another home path.
    static const auto d = NicMembers("NIC/WiFiNIC");
    return d;
}

// Kind is not part of any description, so it has to be set here by hand. The factory values always
// come from CarNicDesc, also for a plain interface, because it covers the bridge members as well
// and none of them is passed over.
void CANFDNicCfg::SetDefaults(bool withBridge) {
    Kind = withBridge ? NicBridge : NicPlain;
    CarNicDesc().SetFactory(*this);
}

// Picks the bridge form if either the caller asks for it or the interface itself is marked
// NicBridge. Thus a NicBridge interface is written with its bridge options even when withBridge is
// false.
cJSON* JsonWriteNic(const CANFDNicCfg& nic, bool withBridge, bool withMac) {
    DocContext ctx;
    // The MAC depends on the form: withMac false makes this the file form, for which InDeviceForm
    // answers false and "MAC" is left out.
    ctx.fileForm = !withMac;
    return JsonWrite(withBridge || nic.Kind == NicBridge ? CarNicDesc() : GenNicDesc(), nic, ctx);
}

// Unlike JsonWriteNic, this goes by withBridge alone and does not look at the Kind the interface
// had before. A missing object changes nothing, Kind included.
void JsonReadNic(const cJSON* obj, CANFDNicCfg& nic, bool withBridge) {
    if (!obj) return;
    // Without bridge options the interface keeps the bridge values it had.
    JsonRead(obj, withBridge ? CarNicDesc() : GenNicDesc(), nic);
    // The document does not carry the kind, so it is recorded here from the argument; a later
    // JsonWriteNic then chooses the matching description by itself.
    nic.Kind = withBridge ? NicBridge : NicPlain;
}

const RecordDesc<CANFDDnsCfg>& DnsDesc() {
    using R = CANFDDnsCfg;
    // Each factory address belongs to the member just before it, so the two servers start with
    // different addresses.
    static const auto d = RecordDesc<R>("NIC/DNS")
                              .Member("DNS0", &R::DNS0).Factory(L"192.168.0.1")
                              .Member("DNS1", &R::DNS1).Factory(L"192.168.1.1");
    return d;
}

void CANFDDnsCfg::SetDefaults() { DnsDesc().SetFactory(*this); }

cJSON* JsonWriteDns(const CANFDDnsCfg& dns) { return JsonWrite(DnsDesc(), dns); }

void JsonReadDns(const cJSON* obj, CANFDDnsCfg& dns) { JsonRead(obj, DnsDesc(), dns); }

namespace {

// The band and the security travel as words; the device counts the radio mode
// the other way round (0: access point).
void WriteBand(cJSON* obj, const std::string& key, const CANFDWifiModuleCfg& w, const DocContext&) {
    // Any value other than 0 is written as "5G", so a Freq of 3 comes back from the document as 1.
    JsonAddText(obj, key.c_str(), w.Freq ? kBand5 : kBand24);
}
void ReadBand(const cJSON* obj, const std::string& key, CANFDWifiModuleCfg& w, const DocContext&) {
    // Only the exact text "2.4G" selects 0. Every other text, an unknown band included, selects 1.
    w.Freq = JsonReadText(obj, key.c_str()) == kBand24 ? 0 : 1;
}
void WriteRadioMode(cJSON* obj, const std::string& key, const CANFDWifiModuleCfg& w, const DocContext&) {
    // Swaps the two numbers: WlanMode 1 is written as 0, and every other value as 1. ReadRadioMode
    // undoes it, so the two must be changed together.
    JsonAddI32(obj, key.c_str(), w.WlanMode == 1 ? 0 : 1);
}
void ReadRadioMode(const cJSON* obj, const std::string& key, CANFDWifiModuleCfg& w, const DocContext&) {
    // The reverse swap: 0 in the document gives WlanMode 1, and any other number gives 0. A
    // WlanMode of 2, written as 1, therefore comes back as 0.
    w.WlanMode = JsonReadI32(obj, key.c_str()) == 0 ? 1 : 0;
}
void WriteSecurity(cJSON* obj, const std::string& key, const CANFDWifiModuleCfg& w, const DocContext&) {
    // Only WpaMode 1 is written as "wpa2"; every other value becomes "open".
    JsonAddText(obj, key.c_str(), w.WpaMode == 1 ? kWpa2 : kOpen);
}
void ReadSecurity(const cJSON* obj, const std::string& key, CANFDWifiModuleCfg& w, const DocContext&) {
    // The match is exact, and any text but "wpa2" gives 0. A new security word would need a case
    // of its own here as well as in WriteSecurity.
    w.WpaMode = JsonReadText(obj, key.c_str()) == kWpa2 ? 1 : 0;
}

}  // namespace

const RecordDesc<CANFDWifiModuleCfg>& WifiModuleDesc() {
    using R = CANFDWifiModuleCfg;
    // Factory values are those of the struct, not of the document: WlanMode starts at 1, which
    // WriteRadioMode puts into the document as 0, and Freq 0 appears there as "2.4G". WpaPw is
    // marked Secret, which a renamed or moved member must keep.
    static const auto d = RecordDesc<R>("NIC/WiFiModule")
                              .Member("EnWlan", &R::EnWlan)
                              .Member("Ssid", &R::Ssid).Factory(L"TERVIXFD-PB2")
                              .Member("WpaPw", &R::WpaPw).Secret().Factory(L"90731546")  // the devices' own default key
                              .JsonRule("Freq", &R::Freq, WriteBand, ReadBand).Factory(0)  // 2.4 GHz
                              .Member("Channel", &R::Channel).Factory(7)
                              .JsonRule("WlanMode", &R::WlanMode, WriteRadioMode, ReadRadioMode).Factory(1)  // access point
                              .Member("ProMode", &R::ProMode)
                              .JsonRule("WpaMode", &R::WpaMode, WriteSecurity, ReadSecurity).Factory(1);  // WPA2
    return d;
}

void CANFDWifiModuleCfg::SetDefaults() { WifiModuleDesc().SetFactory(*this); }

cJSON* JsonWriteWifiModule(const CANFDWifiModuleCfg& w) { return JsonWrite(WifiModuleDesc(), w); }

void JsonReadWifiModule(const cJSON* obj, CANFDWifiModuleCfg& w) { JsonRead(obj, WifiModuleDesc(), w); }

const RecordDesc<std::int32_t>& MobileDesc() {
    // The record is the bare number itself. There is no struct to point into, so the accessor
    // hands back the value it was given, and that one number is written as "Enable" inside
    // "NIC/Mobile".
    static const auto d = RecordDesc<std::int32_t>("NIC/Mobile").Member("Enable", [](auto& on) -> auto& { return on; });
    return d;
}

cJSON* JsonWriteMobile(std::int32_t enable) { return JsonWrite(MobileDesc(), enable); }

const RecordDesc<CANFDNtpCfg>& NtpDesc() {
    using R = CANFDNtpCfg;
    // Neither member has a factory value here, so no default server address is set by this
    // description.
    static const auto d = RecordDesc<R>("NIC/NTP").Member("Enable", &R::Enable).Member("ServerAddr", &R::ServerAddr);
    return d;
}

cJSON* JsonWriteNtp(const CANFDNtpCfg& ntp) { return JsonWrite(NtpDesc(), ntp); }

void JsonReadNtp(const cJSON* obj, CANFDNtpCfg& ntp) { JsonRead(obj, NtpDesc(), ntp); }

// Forwarding ---------------------------------------------------------------------------------------

const RecordDesc<CANFDForwarderCfg>& ForwarderDesc() {
    using R = CANFDForwarderCfg;
    // The factory values are those of a new rule; a rule read from a document starts from zeros.
    static const auto d = RecordDesc<R>()
                              .Member("Enable", &R::Enable).Factory(1)
                              .Member("Protocol", &R::Protocol)
                              .Member("Mode", &R::Mode).Factory(1)
                              .Member("NICSel", &R::NICSel).Factory(1)
                              .Member("LocalPort", &R::LocalPort).Factory(4001)
                              .Member("RemotePort", &R::RemotePort).Factory(8001)
                              .Member("DCTimeout", &R::DCTimeout)
                              .Member("ChnFlag", &R::ChnFlag).Factory(0xF)
                              .Member("ErrFlag", &R::ErrFlag)
                              .Member("RcvBufMode", &R::RcvBufMode)
                              .Member("MutiEn", &R::MutiEn)
                              .Member("CompressEn", &R::CompressEn)
                              .Member("CompressSize", &R::CompressSize).Factory(500)
                              .Member("CompressTimeout", &R::CompressTimeout).Factory(500)
                              .Member("RemoteIP", &R::RemoteIP)
                              .Member("MutiAddr", &R::MutiAddr).Factory(L"224.0.0.3");
    return d;
}

void CANFDForwarderCfg::SetDefaults() { ForwarderDesc().SetFactory(*this); }

// Treats the whole vector as one record, so the rules can be handled like any other section.
// Entries are named "Forwarder0", "Forwarder1" and so on inside the "Forwarder" object, with
// kCanFdMaxForwarders as the limit.
const RecordDesc<std::vector<CANFDForwarderCfg>>& ForwarderListDesc() {
    static const auto d = RecordDesc<std::vector<CANFDForwarderCfg>>("Forwarder")
                              .List("Forwarder%d", TheList, ForwarderDesc(), kCanFdMaxForwarders,
                                    ListRead::UntilGap);
    return d;
}

// Cloud, MQTT, status report ---------------------------------------------------------------------------

cJSON* JsonWriteStringList(const std::vector<std::string>& list) {
    cJSON* array = cJSON_CreateArray();
    // A null result means that there is no array to attach; an empty list still gives a valid
    // empty array.
    if (!array) return nullptr;
    for (const std::string& s : list) {
        cJSON* item = cJSON_CreateString(s.c_str());
        // Once added, an item belongs to the array and is freed with it. One that could not be
        // added still belongs to this loop and is deleted here; deleting null does nothing. The
        // entry is then left out and the later ones move up.
        if (!item || !cJSON_AddItemToArray(array, item)) cJSON_Delete(item);
    }
    return array;
}

void JsonReadStringList(const cJSON* array, std::vector<std::string>& list) {
    // The list is emptied before the input is checked, so a missing array, or a value that is no
    // array, leaves it empty and not as it was. ReadShares in the recorder section treats a
    // missing member differently.
    list.clear();
    JsonNoteKind(array, cJSON_IsArray(array));
    if (!cJSON_IsArray(array)) return;
    // Walks the elements in document order and adds one entry for each, whatever its kind, so
    // positions in the list match those in the array.
    for (const cJSON* el = array->child; el; el = el->next) list.push_back(JsonItemText(el));
}

namespace {

// The USB models' cloud connection has no interface list.
bool WithInterfaceNames(const CANFDCloudCfg&, const DocContext& ctx) { return !IsCanFdUsbModel(ctx.typeIndex); }

// Hands a new array to the parent object; the names keep the order they have in EthName.
void WriteInterfaceNames(cJSON* obj, const std::string& key, const CANFDCloudCfg& c, const DocContext&) {
    JsonAddChild(obj, key.c_str(), JsonWriteStringList(c.EthName));
}
// Passes the member on even when it is missing, so a document without "EthName" empties the list
// and does not bring back "eth0".
void ReadInterfaceNames(const cJSON* obj, const std::string& key, CANFDCloudCfg& c, const DocContext&) {
    JsonReadStringList(JsonMember(obj, key.c_str()), c.EthName);
}

}  // namespace

const RecordDesc<CANFDCloudCfg>& CloudDesc() {
    using R = CANFDCloudCfg;
    // EthName is a JsonRule without a factory value, which is why SetDefaults fills it separately.
    // The 0xFFFFFFFFu for UpEnable has all 32 bits set, whereas DownEnable is given no factory
    // value.
    static const auto d = RecordDesc<R>("Cloud")
                              .Member("Enable", &R::Enable)
                              .Member("CloudPort", &R::CloudPort).Factory(8143)
                              .Member("DownEnable", &R::DownEnable).Unsigned()
                              .Member("UpEnable", &R::UpEnable).Factory(0xFFFFFFFFu)
                              .Member("UpMode", &R::UpMode).Factory(1)
                              .Member("CompressSize", &R::CompressSize).Factory(8192)
                              .Member("CompressTimeout", &R::CompressTimeout).Factory(1000)
                              .Member("GpsUpEnable", &R::GpsUpEnable)
                              .Member("CloudURL", &R::CloudURL).Factory(kCloudHost)
                              .JsonRule("EthName", &R::EthName, WriteInterfaceNames, ReadInterfaceNames)
                              .WrittenIf(WithInterfaceNames);
    return d;
}

void CANFDCloudCfg::SetDefaults() {
    // Sets the described members first; the interface list is then replaced by exactly one name,
    // whatever it held before.
    CloudDesc().SetFactory(*this);
    EthName.assign(1, "eth0");  // the list is a rule of its own
}

const RecordDesc<CANFDMqttCfg>& MqttDesc() {
    using R = CANFDMqttCfg;
    // Password is marked Secret and none of the others is. No member has a factory value, the port
    // included.
    static const auto d = RecordDesc<R>("Mqtt")
                              .Member("Enable", &R::Enable)
                              .Member("ServerPort", &R::ServerPort)
                              .Member("StatusUploadPeriod", &R::StatusUploadPeriod)
                              .Member("ServerAddr", &R::ServerAddr)
                              .Member("UserName", &R::UserName)
                              .Member("Password", &R::Password).Secret()
                              .Member("ClientId", &R::ClientId);
    return d;
}

const RecordDesc<CANFDStatUploadCfg>& StatUploadDesc() {
    using R = CANFDStatUploadCfg;
    // EthName is a single text here, unlike the list of the same name in CANFDCloudCfg, so it can
    // take its factory value directly.
    static const auto d = RecordDesc<R>("StatUpload")
                              .Member("Enable", &R::Enable)
                              .Member("Port", &R::Port).Factory(8000)
                              .Member("Period", &R::Period).Factory(30)
                              .Member("StatType", &R::StatType).Unsigned()
                              .Member("IP", &R::IP)
                              .Member("EthName", &R::EthName).Factory(L"eth0");
    return d;
}

void CANFDStatUploadCfg::SetDefaults() { StatUploadDesc().SetFactory(*this); }
