// The default configuration files that ship beside the program, and the golden
// documents the configuration tests compare their output with, hold the
// factory values of their models. The files are read by outside readers (Python's
// configparser after iconv from CP936 for the INI family, jq for the JSON
// family) and every key is compared with the factory values the model
// tables give, in both directions: a missing key, a wrong value and a key no
// table knows all count.
#include "testkit/OutsideReaders.h"
#include "testkit/TestUtil.h"
#include "ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Key -> value; INI keys as "SECTION/key", JSON members as their path "a/b/0".
using Values = std::map<std::string, std::string>;

// Values the tables leave to the maker; only their form is checked.
const std::string kAnyNumber = "<number>";
const std::string kPhoneNumber = "<phone number>";
const std::string kHostName = "<host name>";
const std::string kAnyText = "<text>";

struct Model {
    int index;
    const char* file;
    int can, lin, di;
    bool positioning, mobile;
    const char* name = "";  // the model name (string of column 4)
};

// Rows of the device model table: CAN, LIN and DI counts, the positioning
// column above 0, the mobile column.
const Model kUsbModels[] = {
    {0, "defconfigkc1.dtu", 2, 1, 2, false, false, "TERVIX-KC1"},
    {2, "defconfigka1.dtu", 1, 0, 0, false, false, "TERVIX-KA1"},
    {3, "defconfigkd2.dtu", 2, 1, 1, true, true, "TERVIX-KD2"},
    {4, "defconfigkd4.dtu", 2, 1, 1, true, true, "TERVIX-KD1"},
    {6, "defconfigka2.dtu", 1, 0, 0, false, false, "TERVIX-KA2"},
    {7, "defconfigkd3.dtu", 2, 1, 0, true, true, "TERVIX-KD3"},
    {9, "defconfigkc2.dtu", 2, 1, 1, false, false, "TERVIX-KC2"},
};
const Model kMiniModels[] = {
    {1, "defconfigkb2.dtu", 2, 0, 1, false, false},
    {5, "defconfigkb1.dtu", 1, 0, 0, false, false},
};
const Model kNetModels[] = {
    {8, "defconfigke1.dtu", 4, 0, 0, false, false, "TERVIX-KE1"},
    {10, "defconfigkw.dtu", 2, 0, 0, false, false, "TERVIX-KW"},
    {11, "defconfigke3.dtu", 4, 1, 2, true, true, "TERVIX-KE3"},
    {12, "defconfigke2.dtu", 4, 0, 2, true, true, "TERVIX-KE2"},
};
const Model kFdModels[] = {
    {15, "defconfigfdpb2.json", 4, 4, 0, true, true},   {16, "defconfigfdpb1.json", 4, 0, 0, false, false},
    {17, "defconfigfdpc2.json", 6, 0, 0, true, true},   {18, "defconfigfdpd1.json", 8, 0, 0, false, false},
    {19, "defconfigfdpd2.json", 8, 4, 0, true, true},   {20, "defconfigfdpe2.json", 12, 4, 0, true, true},
    {21, "defconfigfdpf2.json", 24, 4, 0, true, true},  {22, "defconfigfdpa3.json", 2, 1, 1, true, true},
    {23, "defconfigfdpa2.json", 2, 1, 1, true, true},   {24, "defconfigfdpa1.json", 2, 1, 1, true, false},
};

std::string N(long long v) { return std::to_string(v); }

// Adds every key of one section.
void Section(Values& v, const std::string& section, std::initializer_list<std::pair<const char*, std::string>> keys) {
    for (const auto& [key, value] : keys) v[section + "/" + key] = value;
}

// ---- the outside readers ----------------------------------------------------------------

Values ReadIni(const std::string& path) {
    const testkit::IniAsRead ini = testkit::ReadIniWithConfigParser(path);
    EXPECT_TRUE(ini.ok) << path << ": " << ini.error;
    return ini.values;
}

// Every scalar and every empty object or array, by its path, as JSON text.
Values ReadJson(const std::string& path) {
    const auto r = testkit::RunJq(
        "paths(type != \"object\" and type != \"array\" or length == 0) as $p"
        " | \"\\($p | map(tostring) | join(\"/\"))\\t\\(getpath($p) | tojson)\"",
        path, testkit::JqOutput::Raw);
    EXPECT_EQ(r.exitCode, 0) << path << ": " << r.out;
    Values out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos) out[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return out;
}

// What differs between the file and the table, one line per key.
std::vector<std::string> Differences(const Values& file, const Values& expected) {
    std::vector<std::string> out;
    for (const auto& [key, want] : expected) {
        auto it = file.find(key);
        if (it == file.end()) {
            out.push_back("missing " + key);
            continue;
        }
        const std::string& got = it->second;
        bool ok = got == want;
        if (want == kAnyNumber) ok = std::regex_match(got, std::regex("-?[0-9]+"));
        if (want == kPhoneNumber) ok = std::regex_match(got, std::regex("[0-9]{11}"));
        if (want == kHostName) ok = std::regex_match(got, std::regex("\"?[A-Za-z0-9.-]+\"?"));
        if (want == kAnyText) ok = true;
        if (!ok) out.push_back(key + ": " + got + " (expected " + want + ")");
    }
    for (const auto& [key, got] : file)
        if (!expected.count(key)) out.push_back("not in the tables: " + key + "=" + got);
    return out;
}

// ---- the INI family -------------------------------------------------------------------------

void CanIdConditionValues(Values& v, const std::string& section, int idS) {
    Section(v, section, {{"Type", "0"}, {"Op", "0"}, {"IdS", N(idS)}, {"IdL", "3"}, {"Ext", "0"}, {"Chnl", "0"},
                         {"DataMask", "0"}, {"DataFilter", "0"}, {"DataLen", "8"}});
}

void GpsArea(Values& v, const std::string& section) {
    Section(v, section, {{"InnerOutter", "0"}, {"CircleCLong", "0.000000"}, {"CircleCLat", "0.000000"},
                         {"CircleRadius", "500.000000"}});
}

// fun: the first alarm cause the model offers (1 "bus error" where there is no
// storage alarm), not always 0: the DO page saves its first offered cause, and
// the factory values are what the pages save.
void Relays(Values& v, bool withArea, const char* fun = "0") {
    for (int i = 0; i < 2; ++i) {
        const std::string s = "DO" + N(i);
        Section(v, s, {{"Enable", "0"}, {"Type", "Relay"}, {"Fun", fun}, {"OutCls", "1"}, {"Chn", N(i)}});
        if (withArea) GpsArea(v, s);
    }
}

void DigitalInputs(Values& v, int count) {
    for (int i = 0; i < count; ++i) Section(v, "DI" + N(i), {{"Enable", "0"}, {"Fun", "0"}, {"Tmpd", "1"}});
}

// Storage shares of a fresh configuration: only its CAN channels are on and
// share 100 equally; the other sources the model has are off and hold 0; keys
// of sources the model lacks keep their stored value (slots). Not the fixed
// 30/30/10 shares: the storage-use page rescales those on its first save.
void FreshQuota(Values& v, const Model& m, const std::vector<std::string>& quotas) {
    for (std::size_t i = 0; i < quotas.size(); ++i)
        v["Quota/Can" + N(static_cast<long long>(i))] = static_cast<int>(i) < m.can ? N(100 / m.can) : quotas[i];
    v["Quota/Lin"] = m.lin > 0 ? "0" : "10";
    v["Quota/GPS"] = m.positioning ? "0" : "10";
    for (int i = 0; i < 2; ++i) v["Quota/Di" + N(i)] = i < m.di ? "0" : "10";
}

// The parts the USB and the network classes share.
void SharedClassicSections(Values& v, const Model& m) {
    DigitalInputs(v, 2);
    Relays(v, true, m.index == 4 ? "1" : "0");
    Section(v, "LIN0", {{"Enable", "0"}, {"Baud", "9600"}, {"DataLen", "8"}});
    for (const char* s : {"NET", "NET1", "NET2"})
        Section(v, s, {{"Enable", "0"}, {"Type", "1"}, {"LPort", "1080"}, {"RAddr", ""}, {"RPort", "8080"}});
    for (int j = 0; j < 6; ++j) {
        const std::string s = "DO" + N(j + 2);
        // No alarm causes: the empty list.
        Section(v, s, {{"Num", kPhoneNumber}, {"Enable", "0"}, {"Type", "SMS"}, {"Fun", ""}, {"Chn", N(j)}});
        GpsArea(v, s);
    }
    Section(v, "Firmware", {{"Path", ""}});
    Section(v, "CTN", {{"Enable", "0"}, {"Times", "1"}, {"Size", "1"}});
    // The cloud server and port of the program settings (port "8143").
    Section(v, "Iot", {{"Enable", "0"}, {"Url", kHostName}, {"Port", "8143"}, {"Iface", "0"}});
    for (int i = 0; i < m.can; ++i) v["Iot/CAN" + N(i)] = "0";
    if (m.lin > 0) v["Iot/LIN0"] = "0";
    for (int i = 0; i < m.di; ++i) v["Iot/DI" + N(i)] = "0";
    if (m.positioning) v["Iot/GPS"] = "0";
    // PostVal 10, not 1: the record-mode page shows it in tens of ms and saves
    // 1 as 10. DevName the model's name, not empty: the channel pages show
    // and save the model's name for an empty one.
    Section(v, "GEN", {{"RcMode", "1"}, {"RcErr", "1"}, {"CanMer", "0"}, {"FSize", "50"}, {"CfgType", "0"},
                       {"DevType", N(m.index)}, {"PreVal", "10"}, {"PostVal", "10"}, {"TmNDA", "1"},
                       {"TmNDAUD", "0001020304050607"}, {"DevName", m.name}, {"RecCFname", "0"}, {"EnCrypt", "0"},
                       {"IDSend", "0"}, {"Log", "0"}, {"NetFlt", "0"}, {"TrgMode", "0"}, {"TrgCnt", "1"},
                       {"TimerTrgCnt", "1"}, {"NetFltCnt", "0"}, {"CmpEn", "0"}, {"CmpTime", "1000"}});
    CanIdConditionValues(v, "TRGOFF", 1);
    CanIdConditionValues(v, "TRG0", 1);
    CanIdConditionValues(v, "TimerTrg0", 1);
}

Values UsbFactory(const Model& m) {
    Values v;
    SharedClassicSections(v, m);
    Section(v, "GEN", {{"NChan", "2"}, {"TmPd", "40"}});
    for (const char* s : {"CAN0", "CAN1"}) {
        Section(v, s, {{"Enable", "1"}, {"UseRes", "1"}, {"Mode", "128"}, {"BpsSeg1", "3"}, {"BpsSeg2", "1"},
                       {"BpsSWJ", "0"}, {"BpsSmp", "0"}, {"BpsBRP", "11"}, {"FltFmat", "0"}, {"FltCNT", "8"}});
        for (int i = 0; i < 8; ++i) Section(v, s, {{("FltT" + N(i)).c_str(), "0"}, {("FltM" + N(i)).c_str(), "0"}});
    }
    CanIdConditionValues(v, "TRGON", 0);
    Section(v, "GPS", {{"Enable", "0"}, {"Type", "0"}, {"Period", "1"}, {"IsRtc", "0"}, {"DataVer", "0"}});
    FreshQuota(v, m, {"30", "30"});
    Section(v, "NetFlt", {{"TmPd", "0"}, {"TmNDA", "0"}, {"TmNDAUD", "0000000000000000"}});
    Section(v, "Iot", {{"AutoSyncTime", "0"}, {"AutoSyncInterval", "30"}, {"AutoSyncTolerance", "0"},
                       {"UpMode", "0"}, {"CompressSize", "8192"}, {"CompressTimeout", "1000"}});
    Section(v, "PSend", {{"Enable", "0"}, {"Num", "0"}, {"Time", "0"}});
    Section(v, "DS", {{"Enable", "0"}, {"Num", "0"}, {"Mode", "0"}, {"StopCon", "3"}, {"TrgEdge", "1"}});
    Section(v, "DST",
            {{"Enable", "0"}, {"Num", "0"}, {"Mode", "0"}, {"StopCon", "3"}, {"TrgEdge", "1"}, {"Delay", "300"}});
    if (m.index == 7) {
        // Ssid and Key are the settings form of Base64 ('=' written as '-') of
        // "PHUUEY_EFIZ" and "90731546".
        Section(v, "WIFI", {{"Enable", "0"}, {"Dhcp", "0"}, {"Ip", "192.168.0.200"}, {"Netmask", "255.255.255.0"},
                            {"Gateway", "192.168.0.1"}, {"Dns", "192.168.0.1"}, {"Ap", "1"},
                            {"Ssid", "UEhVVUVZX0VGSVo-"}, {"Scrt", "1"}, {"Key", "OTA3MzE1NDY-"}, {"Channel", "3"}});
        v["GEN/Iface"] = "2";
    }
    if (m.index == 3 || m.index == 7) {
        Section(v, "P32960", {{"REn0", "0"}, {"RAddr0", ""}, {"RPort0", "8000"}, {"REn1", "0"}, {"RAddr1", ""},
                              {"RPort1", "8000"}, {"ICCID_Mode", "0"}, {"ICCID", ""}, {"VIN", ""},
                              {"StoragePeriod", "10000"}, {"UploadPeriod", "10"}, {"AlarmPeriod", "1000"},
                              {"HeartPeriod", "120"}, {"ReLoginInterval", "10"}, {"ToDev", ""}, {"FromDev", ""}});
    }
    if (m.index == 3 || m.index == 4 || m.index == 7) Section(v, "GEN", {{"APN", "cmnet"}, {"bAPN", "0"}});
    return v;
}

Values NetFactory(const Model& m) {
    Values v;
    SharedClassicSections(v, m);
    Section(v, "FTrans", {{"Enable", "0"}, {"Protocol", "0"}, {"NicSel", "1"}, {"RAddr", ""}, {"RPort", "23"},
                          {"RPath", ""}, {"UName", ""}, {"UPasswd", ""}, {"OBSAk", "0"}, {"OBSSk", "0"},
                          {"OBSEPoint", "0"}, {"OBSBucket", "0"}});
    Section(v, "GEN", {{"CanRcType", "0"}, {"RecCFnameSN", "0"}, {"RecCFnameCSN", "0"}, {"RecCFnameKW", ""},
                       {"FDuration", "10"}, {"NChan", N(m.can)}, {"TmPd", "50"}, {"Buzzer", "0"}, {"FltCNT", "0"}});
    for (int c = 0; c < m.can; ++c)
        Section(v, "CAN" + N(c), {{"Enable", "1"}, {"UseRes", "1"}, {"Mode", "128"}, {"BpsSeg1", "9"},
                                  {"BpsSeg2", "3"}, {"BpsSWJ", "0"}, {"BpsSmp", "0"}, {"BpsBRP", "0"},
                                  {"FltMode", "1"}, {"FltEn", "0"}});
    CanIdConditionValues(v, "TRGON", 1);
    Section(v, "GPS", {{"Enable", "0"}, {"Type", "0"}, {"Period", "1"}, {"IsRtc", "0"}, {"SyncTime", "0"}});
    FreshQuota(v, m, {"15", "15", "15", "15"});
    // The timer numbers and the time synchronisation have no factory value; the
    // timer data is eight zero bytes, as the transfer page writes it, not what
    // the object held before the reset.
    Section(v, "NetFlt", {{"TmPd", kAnyNumber}, {"TmNDA", kAnyNumber}, {"TmNDAUD", "0000000000000000"}});
    Section(v, "Iot",
            {{"AutoSyncTime", kAnyNumber}, {"AutoSyncInterval", kAnyNumber}, {"AutoSyncTolerance", kAnyNumber}});
    Section(v, "FlipOver", {{"Enable", "0"}, {"Count", "0"}});
    Section(v, "STATE", {{"Enable", "0"}, {"RAddr", ""}, {"RPort", "8000"}, {"Period", "30"}, {"Type", "0"}});
    // The interface record as constructed: texts empty, numbers 0; DHCP on is "DHCP-off 0".
    Section(v, "NetInfo", {{"DHCP", "1"}, {"IP", ""}, {"Mask", ""}, {"Gateway", ""}, {"DNS", ""},
                           {"WIFIDHCP", "1"}, {"WIFIIP", ""}, {"WIFIMask", ""}, {"WIFIGateway", ""},
                           {"WIFIDNS", ""}, {"WIFIEnable", "0"}, {"WIFIMode", "0"}, {"WIFISSID", ""},
                           {"WIFIEncrypt", "0"}, {"WIFIPasswd", ""}, {"WIFIChnl", "0"}, {"WIFIFreq", "0"},
                           {"NTPEnable", "0"}, {"NTPServer", ""}, {"LTEEnable", "0"}, {"Iface", "0"}});
    return v;
}

Values MiniFactory(const Model& m) {
    Values v;
    // CanMer 1, not 0: the mini loggers always record merged and their pages
    // save it so. PostVal 10, not 1: the trigger page shows tens of ms.
    Section(v, "GEN", {{"RcMode", "1"}, {"RcErr", "1"}, {"FSize", "50"}, {"CanMer", "1"}, {"EnLPW", "0"},
                       {"LPWMode", "0"}, {"LPWTime", "10"}, {"LPWExt", "0"}, {"LPWID", "1"}, {"StatRepEn", "0"},
                       {"StatRepChn", "0"}, {"StatRepCanExt", "0"}, {"StatRepCanID", "0"}, {"StatRepPeriod", "1"},
                       {"NChan", "2"}, {"CfgType", "0"}, {"DevType", N(m.index)}, {"TmPd", "40"}, {"TmNDA", "1"},
                       {"TmNDAUD", "0001020304050607"}, {"PreVal", "10"}, {"PostVal", "10"}, {"FltEn", "0"},
                       {"FltCNT", "0"}, {"TrgMode", "0"}, {"TimerTrgCnt", "1"}, {"TrgCnt", "1"}});
    for (const char* s : {"CAN0", "CAN1"})
        Section(v, s, {{"Enable", "1"}, {"UseRes", "1"}, {"Mode", "128"}, {"Baud", "3850242"}});
    CanIdConditionValues(v, "TRGON", 0);
    CanIdConditionValues(v, "TRGOFF", 1);
    CanIdConditionValues(v, "TimerTrg0", 1);
    CanIdConditionValues(v, "TRG0", 1);
    DigitalInputs(v, 1);
    Relays(v, false);
    Section(v, "Firmware", {{"Path", ""}});
    return v;
}

void ExpectFactoryIni(const Model& m, Values (*factory)(const Model&)) {
    SCOPED_TRACE(m.file);
    const Values file = ReadIni(kShippedDir + m.file);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(Differences(file, factory(m)), std::vector<std::string>{});
}

TEST(FactoryValues, UsbModelFiles) {
    for (const Model& m : kUsbModels) ExpectFactoryIni(m, UsbFactory);
}

TEST(FactoryValues, MiniModelFiles) {
    for (const Model& m : kMiniModels) ExpectFactoryIni(m, MiniFactory);
}

TEST(FactoryValues, NetworkModelFiles) {
    for (const Model& m : kNetModels) ExpectFactoryIni(m, NetFactory);
}

// ---- the JSON family ------------------------------------------------------------------------

std::string Q(const std::string& text) { return "\"" + text + "\""; }

void Members(Values& v, const std::string& object, std::initializer_list<std::pair<const char*, std::string>> members) {
    for (const auto& [name, value] : members) v[object + "/" + name] = value;
}

void Nic(Values& v, const std::string& name, bool bridge) {
    Members(v, "NIC/" + name,
            {{"IP", Q("192.168.0.178")}, {"Mask", Q("255.255.255.0")}, {"Gateway", Q("192.168.0.1")}, {"DHCP", "1"}});
    if (bridge) Members(v, "NIC/" + name, {{"IsMaster", "0"}, {"BridgeEnable", "0"}});
}

void RuleSet(Values& v, const std::string& path, bool whitelist) {
    if (whitelist) v[path + "/Whitelist"] = "1";
    Members(v, path, {{"IsAnd", "0"}, {"Rules", "{}"}});
}

void StorageBlock(Values& v, const std::string& path, const std::string& format, std::vector<int> space) {
    Members(v, path, {{"Merge", "0"}, {"Format", Q(format)}});
    if (space.empty()) v[path + "/Space"] = "[]";
    for (std::size_t i = 0; i < space.size(); ++i) v[path + "/Space/" + N(i)] = N(space[i]);
}

// The recorder's shares of a fresh configuration, as the recorder page saves them.
struct FreshShares {
    std::vector<int> can, uart;
    int mirror = 0;
};
const std::map<int, FreshShares> kFreshShares = {
    {15, {{25, 25, 25, 25}, {0, 0, 0, 0}}},
    {16, {{25, 25, 25, 25}, {}}},
    {17, {{15, 17, 17, 17, 17, 17}, {}}},
    {18, {{9, 13, 13, 13, 13, 13, 13, 13}, {}}},
    {19, {{9, 13, 13, 13, 13, 13, 13, 13}, {0, 0, 0, 0}}},
    {20, {{8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}, {0, 0, 0, 0}, 4}},
    {21, {std::vector<int>(24, 4), {0, 0, 0, 0}, 4}},
    {22, {{50, 50}, {0}}},
    {23, {{50, 50}, {0}}},
    {24, {{50, 50}, {0}}},
};

Values FdFactory(const Model& m, const std::string& passwordDigest) {
    const bool usb = m.index >= 22;
    const int channels = std::min(m.can, 24);
    Values v;
    // The USB models' documents were saved over a USB connection: they carry the digest.
    v["Password"] = Q(passwordDigest);
    v["DevName"] = Q("");
    const std::map<int, int> codes = {{15, 107}, {16, 108}, {17, 111}, {18, 113}, {19, 114},
                                      {20, 115}, {21, 116}, {22, 50},  {23, 52},  {24, 51}};
    v["DevType"] = N(codes.at(m.index));
    for (int c = 0; c < channels; ++c) {
        const std::string ch = "CAN/CAN" + N(c);
        // 1 Mbit/s and 5 Mbit/s at the clock the model runs: 80 MHz on the USB models, else 40 MHz.
        Members(v, ch, {{"Enable", "1"}, {"Type", "1"}, {"Mode", "0"}, {"Clk", usb ? "80" : "40"}, {"UseRes", "0"},
                        {"Echo", "0"}, {"TxAttempts", "0"}, {"TxTimeout", "1"}});
        if (usb) {
            Members(v, ch + "/NominalBaud", {{"TSEG1", "59"}, {"TSEG2", "20"}, {"SJW", "20"}, {"BRP", "1"}});
            Members(v, ch + "/DataBaud", {{"TSEG1", "11"}, {"TSEG2", "4"}, {"SJW", "4"}, {"BRP", "1"}});
        } else {
            Members(v, ch + "/NominalBaud", {{"TSEG1", "31"}, {"TSEG2", "8"}, {"SJW", "8"}, {"BRP", "1"}});
            Members(v, ch + "/DataBaud", {{"TSEG1", "5"}, {"TSEG2", "2"}, {"SJW", "2"}, {"BRP", "1"}});
        }
        Members(v, ch + "/PSend", {{"Enable", "0"}, {"Table", "{}"}});
        Members(v, ch + "/SndCfg", {{"Interval", "10"}, {"BufSize", "100"}, {"BufMode", "0"}});
        if (!usb) Members(v, ch + "/BusRatio", {{"Enable", "0"}, {"Period", "1000"}});
    }
    Members(v, "CAN/LowPower", {{"Enable", "0"}, {"CanIdleTimeout", "1000"}, {"CanIdleChnsWatched", "0"}});
    Members(v, "Filter", {{"Enable", "0"}, {"Whitelist", "1"}, {"Rules", "{}"}});

    const bool general = m.index >= 15 && m.index <= 21;
    if (general) {
        Nic(v, "GenNIC", false);
        Nic(v, "CarNIC", true);
    }
    if (m.index != 22 && m.index != 23)
        Members(v, "NIC/DNS", {{"DNS0", Q("192.168.0.1")}, {"DNS1", Q("192.168.1.1")}});
    if ((general && m.index != 16) || m.index == 24) {
        Nic(v, "WiFiNIC", false);
        // Freq 0 is "2.4G", WlanMode 1 is written 0, WpaMode 1 is "wpa2".
        Members(v, "NIC/WiFiModule", {{"EnWlan", "0"}, {"Ssid", Q("TERVIXFD-PB2")}, {"WpaPw", Q("90731546")},
                                      {"Freq", Q("2.4G")}, {"Channel", "7"}, {"WlanMode", "0"}, {"ProMode", "0"},
                                      {"WpaMode", Q("wpa2")}});
    }
    if ((general && m.index != 16) || m.index == 22 || m.index == 23) v["NIC/Mobile/Enable"] = "0";
    v["Forwarder"] = "{}";

    Members(v, "Cloud", {{"Enable", "0"}, {"CloudPort", "8143"}, {"DownEnable", "0"}, {"UpEnable", "4294967295"},
                         {"UpMode", "1"}, {"CompressSize", "8192"}, {"CompressTimeout", "1000"}, {"GpsUpEnable", "0"},
                         {"CloudURL", kHostName}});
    if (!usb) v["Cloud/EthName/0"] = Q("eth0");
    Members(v, "Mqtt", {{"Enable", "0"}, {"ServerPort", "1"}, {"StatusUploadPeriod", "0"}, {"ServerAddr", Q("0.0.0.0")},
                        {"UserName", Q("")}, {"Password", Q("")}, {"ClientId", Q("")}});

    Members(v, "Recorder", {{"StartupRecord", "1"}, {"FileSlipMode", "0"}, {"FileCycle", "360"},
                            {"FileSize", "20971520"}, {"FtpEnable", "1"}, {"Compress", "1"}, {"RecMode", "1"},
                            {"UseDevName", "0"}, {"UseVINCode", "0"}, {"UseDevSN", "0"}, {"UseCloudSN", "0"}});
    if (!usb) {
        for (int i = 0; i < 4; ++i)
            Members(v, "Recorder/Video/Chn" + N(i), {{"Enable", "0"}, {"Space", "0"}, {"Src", Q("")}});
        const int eth = m.index == 19 || m.index == 20 ? 6 : 2;
        for (int i = 0; i < eth; ++i)
            Members(v, "Recorder/Eth/Eth" + N(i),
                    {{"Enable", "0"}, {"Space", "0"}, {"Filter", Q("")}, {"Format", Q("BLF")}});
    }
    Members(v, "Recorder/Signal", {{"Enable", "0"}, {"Space", "0"}});
    // A fresh configuration records its CAN channels, sharing 100 as the
    // recorder page would share them; GPS, LIN and the UART channels (every
    // LIN channel is off) hold 0.
    const FreshShares& shares = kFreshShares.at(m.index);
    StorageBlock(v, "Recorder/DataType/CAN", "BLF", shares.can);
    StorageBlock(v, "Recorder/DataType/GPS", "GPX", {0});
    StorageBlock(v, "Recorder/DataType/LIN", "BLF", {0});
    v["Recorder/DataType/LIN/Merge"] = "1";
    StorageBlock(v, "Recorder/DataType/UART", "CSV", shares.uart);
    Members(v, "Recorder/DataType/BUSMIRROR", {{"Space/0", N(shares.mirror)}, {"Format", Q(usb ? "" : "BLF")}});

    v["RecordMode/Mode"] = "1";
    RuleSet(v, "RecordMode/CondTrg/StartCond", true);
    RuleSet(v, "RecordMode/CondTrg/EndCond", true);
    Members(v, "RecordMode/PreTrg", {{"PreTrgNum", "1"}, {"PreTrgTime", "0"}, {"TrgTime", "1000"}, {"KeyTrg", "0"},
                                     {"StartupDlyTrg", "0"}});
    RuleSet(v, "RecordMode/PreTrg/MsgTrg", true);
    RuleSet(v, "RecordMode/Flip", false);
    Members(v, "GPS", {{"Enable", "0"}, {"Period", "200"}, {"Mode", "0"}, {"IsRtc", "0"}});
    v["Buzzer/Enable"] = "0";
    if (!usb) {
        v["Trigger"] = "{}";
        for (int c = 0; c < m.can; ++c) Members(v, "DBC/CAN" + N(c), {{"Enable", "0"}, {"Type", "0"}});
    }
    for (int l = 0; l < std::min(m.lin, 4); ++l)
        Members(v, "LIN/LIN" + N(l),
                {{"Enable", "0"}, {"IsMaster", "0"}, {"Baudrate", "20000"}, {"Feature", "3"}, {"Mode", "0"},
                 {"UartBaudrate", "19200"}, {"UartDataBit", "8"}, {"UartStopBit", "0"}, {"UartParity", "0"},
                 {"UartPacketTimeout", "1000"}});
    if (m.lin < 1) v["LIN"] = "{}";
    Members(v, "FileTransfer",
            {{"Enable", "0"}, {"Protocol", "0"}, {"NICSel", "1"}, {"Host", Q("")}, {"Port", "23"}, {"Path", Q("")},
             {"User", Q("")}, {"Pwd", Q("")}, {"OBSAk", Q("")}, {"OBSBucket", Q("")}, {"OBSEPoint", Q("")},
             {"OBSSk", Q("")}, {"AutoMkdir", "0"}, {"FtpMode", "1"}, {"LogPutEnable", "0"}, {"LogPutPeriod", "0"},
             {"ErrDetectEn", "0"}, {"ErrDetectSpeedMin", "0"}, {"ErrDetectTimeout", "0"}});
    Members(v, "UDS/VIN", {{"VINCode", Q("")}, {"Mode", "0"}, {"Targets", "{}"}});
    Members(v, "UDS/VIN/DoipTarget", {{"Ip", Q("")}, {"SourceAddr", "0"}, {"TargetAddr", "0"}});
    if (!usb) {
        Members(v, "Cascade", {{"Enable", "0"}, {"IsSlave", "0"}, {"SlaveCanChnStart", "0"}});
        for (int s = 0; s < 4; ++s)
            Members(v, "Cascade/SlaveAssign/Slave" + N(s), {{"Enable", "0"}, {"CanNum", "0"}, {"Forwarder/CAN", "0"}});
    }
    return v;
}

TEST(FactoryValues, CanFdModelFiles) {
    // MD5 of the default device password, in upper-case hexadecimal digits.
    auto digest = testkit::RunCommand("printf %s 64029 | md5sum | cut -c1-32 | tr a-f A-F");
    ASSERT_EQ(digest.exitCode, 0);
    while (!digest.out.empty() && (digest.out.back() == '\n' || digest.out.back() == '\r')) digest.out.pop_back();
    ASSERT_EQ(digest.out.size(), 32u);
    ASSERT_EQ(testkit::RunCommand("command -v jq").exitCode, 0) << "jq is missing: scripts/setup.sh installs it";
    for (const Model& m : kFdModels) {
        SCOPED_TRACE(m.file);
        const Values file = ReadJson(kShippedDir + m.file);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(Differences(file, FdFactory(m, digest.out)), std::vector<std::string>{});
    }
}

// ---- the golden documents -------------------------------------------------------------------
// The configuration tests compare their output with these files byte by byte
// and rewrite them on request (LS_UPDATE_GOLDEN=1): read here by the same
// outside readers, they must hold the factory values of their models too.

const Model& FindModel(std::span<const Model> models, int index) {
    for (const Model& m : models)
        if (m.index == index) return m;
    return models.front();
}

// The device form leaves out what only the file has, says it is the device's
// and folds the triggers by the mode (mode 0: no rules).
std::vector<std::string> DeviceFormDifferences(const Values& file, Values expected) {
    expected["GEN/CfgType"] = "1";
    expected["GEN/TrgCnt"] = "0";
    std::vector<std::string> out;
    for (const std::string& line : Differences(file, expected))
        if (line.rfind("missing ", 0) != 0) out.push_back(line);
    return out;
}

TEST(FactoryValues, GoldenIniDocumentsHoldTheFactoryValues) {
    struct Golden {
        const char* name;
        const Model& model;
        Values (*factory)(const Model&);
    } const golden[] = {
        {"dtu_kd3", FindModel(kUsbModels, 7), UsbFactory},
        {"mini_kb2", FindModel(kMiniModels, 1), MiniFactory},
        {"net_ke3", FindModel(kNetModels, 11), NetFactory},
    };
    for (const Golden& g : golden) {
        SCOPED_TRACE(g.name);
        const Values file = ReadIni(kGoldenDir + g.name + "_file.dtu");
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(Differences(file, g.factory(g.model)), std::vector<std::string>{});
        const Values device = ReadIni(kGoldenDir + g.name + "_device.dtu");
        ASSERT_FALSE(device.empty());
        EXPECT_EQ(DeviceFormDifferences(device, g.factory(g.model)), std::vector<std::string>{});
    }
}

TEST(FactoryValues, GoldenJsonDocumentsHoldTheFactoryValues) {
    auto digest = testkit::RunCommand("printf %s 64029 | md5sum | cut -c1-32 | tr a-f A-F");
    ASSERT_EQ(digest.exitCode, 0);
    digest.out.resize(32);
    for (const int index : {16, 19, 23, 24}) {
        const std::string name = "fd" + N(index) + "_file.json";
        SCOPED_TRACE(name);
        const Values file = ReadJson(kGoldenDir + name);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(Differences(file, FdFactory(FindModel(kFdModels, index), digest.out)), std::vector<std::string>{});
    }
    // The device form carries the interfaces' MAC (none set at the factory).
    const Values device = ReadJson(kGoldenDir + "fd16_device.json");
    ASSERT_FALSE(device.empty());
    Values expected = FdFactory(FindModel(kFdModels, 16), digest.out);
    expected["NIC/GenNIC/MAC"] = expected["NIC/CarNIC/MAC"] = Q("");
    std::vector<std::string> wrong;
    for (const std::string& line : Differences(device, expected))
        if (line.rfind("missing ", 0) != 0) wrong.push_back(line);
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

}  // namespace
