/*
 * Builds the record descriptors that carry a logger's network settings to and from INI text. Each
 * accessor fills one static descriptor on its first call and returns a reference to it, so later
 * reads, writes and factory resets work from the same key table. Keys whose number in the file
 * differs from the one in memory go through NumberForm, which pairs a conversion for writing with
 * one for reading. The FTP account has its own rule that ties each text to a set flag. Records may
 * share a section, as the WiFi interface and the access point do in GEN, because their keys
 * differ.
 */
#include "app/config/IniNetSections.h"

#include "app/config/DeviceCfgIni.h"
#include "foundation/Utility.h"

namespace {

// Numbers the file holds in a form of their own: out(member) is written, in(number) read back.
int OffAsOne(int v) { return v == 0 ? 1 : 0; }
// Differs from OffAsOne for negative numbers only: -1 gives 1 here and 0 there. As the reading
// half of a DHCP key it treats any value that isn't positive as DHCP off.
int AtMostZeroAsOne(int v) { return v <= 0 ? 1 : 0; }
int NonZeroAsOne(int v) { return v != 0 ? 1 : 0; }
int AboveZeroAsOne(int v) { return v > 0 ? 1 : 0; }
int AsItIs(int v) { return v; }

// Takes the two conversions as plain function pointers and captures them by value, so the rules
// stay valid for as long as the static descriptor that holds them. A missing key reaches the in
// conversion as 0, so in(0) decides what an absent key means. The descriptor is returned so that a
// call such as Factory can follow.
template <class R>
RecordDesc<R>& NumberForm(RecordDesc<R>& d, std::string key, std::int32_t R::*member, int (*out)(int), int (*in)(int)) {
    return d.IniRule(
        std::move(key), member,
        [member, out](IniDocument& doc, const std::wstring& sec, const std::string& k, const R& r, const DocContext&) {
            doc.SetDecimal(sec, recorddesc::Widen(k), out(r.*member));
        },
        [member, in](const IniDocument& doc, const std::wstring& sec, const std::string& k, R& r, const DocContext&) {
            r.*member = in(doc.GetDecimal(sec, recorddesc::Widen(k), 0));
        });
}

// An account text written only while its set flag is on; a text the file
// carries was set by the user, so reading it turns the flag on and the next
// save writes it again instead of dropping the account.
void AccountText(RecordDesc<FtpAccountCfg>& d, std::string key, std::string FtpAccountCfg::*text,
                 std::uint8_t FtpAccountCfg::*set) {
    using R = FtpAccountCfg;
    // The set flag guards writing only; the text itself is replaced on every read, by the file's
    // value or by kDefaultFtpAccount.
    d.IniRule(
        std::move(key), text,
        [text, set](IniDocument& doc, const std::wstring& sec, const std::string& k, const R& r, const DocContext&) {
            if (r.*set) doc.SetValue(sec, recorddesc::Widen(k), AnsiToWideText(r.*text));
        },
        [text, set](const IniDocument& doc, const std::wstring& sec, const std::string& k, R& r, const DocContext&) {
            r.*text = WideToAnsiText(doc.GetValue(sec, recorddesc::Widen(k), kDefaultFtpAccount));
            // Asks a second time with a line break as the fallback, which a value held on one INI
            // line can't contain, so getting it back means the key is absent. Comparing with
            // kDefaultFtpAccount instead would take a user who really entered that text for a
            // missing key. The flag is only ever turned on here, so a flag already set by the
            // caller survives a missing key.
            if (doc.GetValue(sec, recorddesc::Widen(k), L"\n") != L"\n") r.*set = 1;
        });
}

// The logger has one band: the key is never written, and whatever a file holds reads as 2.4 GHz.
void AlwaysTheLowBand(const IniDocument&, const std::wstring&, const std::string&, WifiCfg& r, const DocContext&) {
    r.Freq = 0;
}

}  // namespace

const RecordDesc<NetTransChannelCfg>& NetTransChannelDesc() {
    using R = NetTransChannelCfg;
    // Both ports treat a stored 0 like a missing key: LPort becomes 1080 and RPort becomes 8080.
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
    *this = WifiCfg{};
    // Iface lives in GEN and so has a descriptor of its own. Both must be applied after the reset
    // above, or Iface would stay at 0 instead of its factory value 2.
    WifiDesc().SetFactory(*this);
    WifiIfaceDesc().SetFactory(*this);
}

std::wstring NetChannelSection(int channel) {
    return channel == 0 ? std::wstring(L"NET") : MakeIndexedSection(L"NET", channel);
}

const RecordDesc<WifiCfg>& WifiDesc() {
    using R = WifiCfg;
    // Built inside a lambda because NumberForm is a free function that needs a named descriptor to
    // add to, which a single chain of member calls can't offer. The inner d is a local that
    // becomes the static one.
    static const auto d = [] {
        RecordDesc<R> d("WIFI");
        d.Member("Enable", &R::Enable).Flag();
        // The key says DHCP on while the member says fixed address, so both directions invert:
        // StaticIp 1 is written as Dhcp=0, and Dhcp=1 reads as StaticIp 0. A missing key reads as
        // 0 and therefore gives a fixed address, the same as the factory value.
        NumberForm(d, "Dhcp", &R::StaticIp, OffAsOne, OffAsOne).Factory(1);  // a fixed address
        d.Member("Ip", &R::Ip).Default(L"192.168.0.200")
            .Member("Netmask", &R::Netmask).Default(L"255.255.255.0")
            .Member("Gateway", &R::Gateway).Default(L"192.168.0.1")
            .Member("Dns", &R::Dns).Default(L"192.168.0.1")
            .Member("Ap", &R::Ap).Factory(1)
            .Member("Ssid", &R::Ssid).Encoded().Default(kDefaultWifiSsid)
            .Member("Scrt", &R::Scrt).Factory(1)
            .Member("Key", &R::Key).Encoded().Secret().Default(kDefaultWifiKey)
            .Member("Channel", &R::Channel).Default(3)
            .IniRule("Freq", &R::Freq, nullptr, AlwaysTheLowBand).Factory(0);
        return d;
    }();
    return d;
}

const RecordDesc<WifiCfg>& WifiIfaceDesc() {
    static const auto d = RecordDesc<WifiCfg>("GEN").Member("Iface", &WifiCfg::Iface).Default(2);
    return d;
}

const RecordDesc<FtpAccountCfg>& FtpAccountDesc() {
    static const auto d = [] {
        RecordDesc<FtpAccountCfg> d("Ftp");
        AccountText(d, "FtpUser", &FtpAccountCfg::User, &FtpAccountCfg::UserSet);
        AccountText(d, "FtpPw", &FtpAccountCfg::Pw, &FtpAccountCfg::PwSet);
        return d;
    }();
    return d;
}

const RecordDesc<NetInfoRecord>& NetInfoDesc() {
    using R = NetInfoRecord;
    static const auto d = [] {
        // Every key reads as the empty text when missing, which is the number 0.
        RecordDesc<R> d("NetInfo");
        // DhcpOff 0 is written as 1 and reads back as 0; a missing key counts as 0 and reads as
        // DhcpOff 1. The WiFi pair below follows the same rule.
        NumberForm(d, "DHCP", &R::DhcpOff, OffAsOne, AtMostZeroAsOne);
        d.Member("IP", &R::Ip).Member("Mask", &R::Mask).Member("Gateway", &R::Gateway).Member("DNS", &R::Dns);
        NumberForm(d, "WIFIDHCP", &R::WifiDhcpOff, OffAsOne, AtMostZeroAsOne);
        d.Member("WIFIIP", &R::WifiIp)
            .Member("WIFIMask", &R::WifiMask)
            .Member("WIFIGateway", &R::WifiGateway)
            .Member("WIFIDNS", &R::WifiDns);
        // Writing turns any nonzero value into 1, while reading accepts only positive numbers as
        // on, so WIFIEnable=-1 in a file reads as 0.
        NumberForm(d, "WIFIEnable", &R::WifiEnable, NonZeroAsOne, AboveZeroAsOne);
        // Only writing narrows the mode to 0 or 1. A file with WIFIMode=2 reads as 2 and is saved
        // again as 1.
        NumberForm(d, "WIFIMode", &R::WifiMode, NonZeroAsOne, AsItIs);
        d.Member("WIFISSID", &R::WifiSsid).Encoded()
            .Member("WIFIEncrypt", &R::WifiEncrypt)
            .Member("WIFIPasswd", &R::WifiPasswd).Encoded().Secret()
            .Member("WIFIChnl", &R::WifiChnl)
            .Member("WIFIFreq", &R::WifiFreq);
        NumberForm(d, "NTPEnable", &R::NtpEnable, NonZeroAsOne, AboveZeroAsOne);
        d.Member("NTPServer", &R::NtpServer).Encoded().Member("LTEEnable", &R::LteEnable).Flag().Member("Iface", &R::Iface);
        return d;
    }();
    return d;
}

const RecordDesc<FileTransferCfg>& FileTransferIniDesc() {
    using R = FileTransferCfg;
    static const auto d = RecordDesc<R>("FTrans")
                              .Member("Enable", &R::Enable)
                              .Member("Protocol", &R::Protocol)
                              .Member("NicSel", &R::NicSel).Factory(1)
                              .Member("RAddr", &R::Host).Missing(kDefaultFileServer)
                              .Member("RPort", &R::Port).Missing(22).Factory(23)
                              .Member("RPath", &R::Path).Missing(L"/shared/")
                              .Member("UName", &R::User).Missing(L"tervix")
                              .Member("UPasswd", &R::Pwd).Secret().Missing(L"570294");
    return d;
}

const RecordDesc<ObsStorageCfg>& ObsStorageIniDesc() {
    using R = ObsStorageCfg;
    // Shares the section FTrans with the file-transfer record. The OBS prefix keeps the keys
    // apart, so a new key in either descriptor must not reuse a name from the other.
    static const auto d = RecordDesc<R>("FTrans")
                              .Member("OBSAk", &R::AccessKey).Factory(L"0")
                              .Member("OBSSk", &R::SecretKey).Secret().Factory(L"0")
                              .Member("OBSEPoint", &R::EndPoint).Factory(L"0")
                              .Member("OBSBucket", &R::Bucket).Factory(L"0");
    return d;
}
