#include "app/config/IniNetSections.h"

#include "foundation/Utility.h"

namespace {

const wchar_t kGen[] = L"GEN";
const wchar_t kWifi[] = L"WIFI";
const wchar_t kFtp[] = L"Ftp";
const wchar_t kNetInfo[] = L"NetInfo";

int AsFlag(int v) { return v != 0 ? 1 : 0; }

}  // namespace

const RecordDesc<NetTransChannelCfg>& NetTransChannelDesc() {
    using R = NetTransChannelCfg;
    static const auto d = RecordDesc<R>()
                              .Member("Enable", &R::Enable)
                              .Member("Type", &R::Type).Default(1)
                              .Member("LPort", &R::LPort).Default(1080).OnRead(ZeroReadsAsDefault)
                              .Member("RAddr", &R::RAddr)
                              .Member("RPort", &R::RPort).Default(8080).OnRead(ZeroReadsAsDefault);
    return d;
}

const RecordDesc<ApnCfg>& ApnDesc() {
    static const auto d = RecordDesc<ApnCfg>("GEN")
                              .Member("APN", &ApnCfg::APN).Default(L"cmnet")
                              .Member("bAPN", &ApnCfg::bAPN);
    return d;
}

void WifiCfg::SetDefaults() {
    Enable = 0;
    StaticIp = 1;
    Ip = L"192.168.0.200";
    Netmask = L"255.255.255.0";
    Gateway = L"192.168.0.1";
    Dns = L"192.168.0.1";
    Ap = 1;
    Ssid = kDefaultWifiSsid;
    Scrt = 1;
    Key = kDefaultWifiKey;
    Channel = 3;
    Freq = 0;
    Iface = 2;
}

std::wstring NetChannelSection(int channel) {
    return channel == 0 ? std::wstring(L"NET") : MakeIndexedSection(L"NET", channel);
}

void IniWriteWifi(IniDocument& doc, const WifiCfg& cfg, bool hasWifi) {
    if (!hasWifi) return;
    doc.SetDecimal(kWifi, L"Enable", cfg.Enable);
    doc.SetDecimal(kWifi, L"Dhcp", cfg.StaticIp == 0 ? 1 : 0);
    doc.SetValue(kWifi, L"Ip", cfg.Ip);
    doc.SetValue(kWifi, L"Netmask", cfg.Netmask);
    doc.SetValue(kWifi, L"Gateway", cfg.Gateway);
    doc.SetValue(kWifi, L"Dns", cfg.Dns);
    doc.SetDecimal(kWifi, L"Ap", cfg.Ap);
    doc.SetEncodedText(kWifi, L"Ssid", cfg.Ssid);
    doc.SetDecimal(kWifi, L"Scrt", cfg.Scrt);
    doc.SetEncodedText(kWifi, L"Key", cfg.Key);
    doc.SetDecimal(kWifi, L"Channel", cfg.Channel);
    doc.SetDecimal(kGen, L"Iface", cfg.Iface);
}

void IniReadWifi(const IniDocument& doc, WifiCfg& cfg, bool hasWifi) {
    if (!hasWifi) return;
    cfg.Enable = doc.GetDecimal(kWifi, L"Enable", 0) > 0 ? 1 : 0;
    cfg.StaticIp = doc.GetDecimal(kWifi, L"Dhcp", 0) == 0 ? 1 : 0;
    cfg.Ip = doc.GetValue(kWifi, L"Ip", L"192.168.0.200");
    cfg.Netmask = doc.GetValue(kWifi, L"Netmask", L"255.255.255.0");
    cfg.Gateway = doc.GetValue(kWifi, L"Gateway", L"192.168.0.1");
    cfg.Dns = doc.GetValue(kWifi, L"Dns", L"192.168.0.1");
    cfg.Ap = doc.GetDecimal(kWifi, L"Ap", 0);
    cfg.Ssid = doc.GetEncodedText(kWifi, L"Ssid", kDefaultWifiSsid);
    cfg.Scrt = doc.GetDecimal(kWifi, L"Scrt", 0);
    cfg.Key = doc.GetEncodedText(kWifi, L"Key", kDefaultWifiKey);
    cfg.Channel = doc.GetDecimal(kWifi, L"Channel", 3);
    // The band is chosen by the device; the file does not carry it.
    cfg.Freq = 0;
    cfg.Iface = doc.GetDecimal(kGen, L"Iface", 2);
}

void IniWriteFtpAccount(IniDocument& doc, const FtpAccountCfg& cfg) {
    if (cfg.UserSet) doc.SetValue(kFtp, L"FtpUser", AnsiToWide(cfg.User));
    if (cfg.PwSet) doc.SetValue(kFtp, L"FtpPw", AnsiToWide(cfg.Pw));
}

void IniReadFtpAccount(const IniDocument& doc, FtpAccountCfg& cfg) {
    cfg.User = WideToAnsi(doc.GetValue(kFtp, L"FtpUser", kDefaultFtpAccount));
    cfg.Pw = WideToAnsi(doc.GetValue(kFtp, L"FtpPw", kDefaultFtpAccount));
    // A text the file carries was set by the user: keep it marked so that the
    // next save writes it again instead of dropping the account.
    if (doc.GetValue(kFtp, L"FtpUser", L"\n") != L"\n") cfg.UserSet = 1;
    if (doc.GetValue(kFtp, L"FtpPw", L"\n") != L"\n") cfg.PwSet = 1;
}

void IniWriteNetInfo(IniDocument& doc, const NetInfoRecord& info) {
    doc.SetDecimal(kNetInfo, L"DHCP", info.DhcpOff == 0 ? 1 : 0);
    doc.SetValue(kNetInfo, L"IP", info.Ip);
    doc.SetValue(kNetInfo, L"Mask", info.Mask);
    doc.SetValue(kNetInfo, L"Gateway", info.Gateway);
    doc.SetValue(kNetInfo, L"DNS", info.Dns);
    doc.SetDecimal(kNetInfo, L"WIFIDHCP", info.WifiDhcpOff == 0 ? 1 : 0);
    doc.SetValue(kNetInfo, L"WIFIIP", info.WifiIp);
    doc.SetValue(kNetInfo, L"WIFIMask", info.WifiMask);
    doc.SetValue(kNetInfo, L"WIFIGateway", info.WifiGateway);
    doc.SetValue(kNetInfo, L"WIFIDNS", info.WifiDns);
    doc.SetDecimal(kNetInfo, L"WIFIEnable", AsFlag(info.WifiEnable));
    doc.SetDecimal(kNetInfo, L"WIFIMode", AsFlag(info.WifiMode));
    doc.SetEncodedText(kNetInfo, L"WIFISSID", info.WifiSsid);
    doc.SetDecimal(kNetInfo, L"WIFIEncrypt", info.WifiEncrypt);
    doc.SetEncodedText(kNetInfo, L"WIFIPasswd", info.WifiPasswd);
    doc.SetDecimal(kNetInfo, L"WIFIChnl", info.WifiChnl);
    doc.SetDecimal(kNetInfo, L"WIFIFreq", info.WifiFreq);
    doc.SetDecimal(kNetInfo, L"NTPEnable", AsFlag(info.NtpEnable));
    doc.SetEncodedText(kNetInfo, L"NTPServer", info.NtpServer);
    doc.SetDecimal(kNetInfo, L"LTEEnable", info.LteEnable);
    doc.SetDecimal(kNetInfo, L"Iface", info.Iface);
}

void IniReadNetInfo(const IniDocument& doc, NetInfoRecord& info) {
    // Every key defaults to the empty text, which reads as the number 0.
    auto number = [&](const wchar_t* key) { return doc.GetDecimal(kNetInfo, key, 0); };
    auto text = [&](const wchar_t* key) { return doc.GetValue(kNetInfo, key, L""); };
    auto encoded = [&](const wchar_t* key) { return doc.GetEncodedText(kNetInfo, key, L""); };
    info.DhcpOff = number(L"DHCP") <= 0 ? 1 : 0;
    info.Ip = text(L"IP");
    info.Mask = text(L"Mask");
    info.Gateway = text(L"Gateway");
    info.Dns = text(L"DNS");
    info.WifiDhcpOff = number(L"WIFIDHCP") <= 0 ? 1 : 0;
    info.WifiIp = text(L"WIFIIP");
    info.WifiMask = text(L"WIFIMask");
    info.WifiGateway = text(L"WIFIGateway");
    info.WifiDns = text(L"WIFIDNS");
    info.WifiEnable = number(L"WIFIEnable") > 0 ? 1 : 0;
    info.WifiMode = number(L"WIFIMode");
    info.WifiSsid = encoded(L"WIFISSID");
    info.WifiEncrypt = number(L"WIFIEncrypt");
    info.WifiPasswd = encoded(L"WIFIPasswd");
    info.WifiChnl = number(L"WIFIChnl");
    info.WifiFreq = number(L"WIFIFreq");
    info.NtpEnable = number(L"NTPEnable") > 0 ? 1 : 0;
    info.NtpServer = encoded(L"NTPServer");
    info.LteEnable = number(L"LTEEnable") > 0 ? 1 : 0;
    info.Iface = number(L"Iface");
}
