// How tolerant the CAN FD document reader is: wrong member types, members
// missing inside a present section, unused criteria, list caps, gaps in
// numbered lists and the WiFi texts.
#include "app/config/CANFDJson.h"
#include "app/config/DeviceCfgFDJson.h"
#include "app/config/JsonParseLock.h"
#include "testkit/fakes/FakeDeviceManager.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::string Rewrite(CDeviceCfgFDJson& cfg) {
    std::string text;
    EXPECT_EQ(cfg.ToJson(text), 1);
    return text;
}

// The member path a/b/c of the rewritten document, printed unformatted; "" when missing.
std::string Written(CDeviceCfgFDJson& cfg, const std::vector<std::string>& path) {
    JsonDocPtr doc = ParseJsonLocked(Rewrite(cfg));
    const cJSON* item = doc.get();
    for (const std::string& name : path) item = item ? cJSON_GetObjectItemCaseSensitive(item, name.c_str()) : nullptr;
    if (!item) return "";
    char* text = cJSON_PrintUnformatted(item);
    std::string out = text ? text : "";
    cJSON_free(text);
    return out;
}

std::string Repeat(const std::string& prefix, int from, int to, const std::string& body) {
    std::string out;
    for (int i = from; i < to; ++i) out += (out.empty() ? "" : ",") + ("\"" + prefix + std::to_string(i) + "\":" + body);
    return out;
}

std::string Numbers(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? "," : "") + std::to_string(i);
    return out;
}

// Nine more actions after the first, so that the list runs past the cap of 8.
std::string NineKeyActions() {
    std::string out;
    for (int i = 0; i < 9; ++i) out += R"(,{"Type": 3})";
    return out;
}

struct ReaderCase {
    const char* what;
    int index;
    std::string doc;
    std::function<void(CDeviceCfgFDJson&)> check;
};

class CANFDJsonReaderTest : public ::testing::Test {
protected:
    testkit::FakeDeviceManager fake;
    testkit::ScopedDeviceMgr scoped{&fake};
};

TEST_F(CANFDJsonReaderTest, ReaderTolerance) {
    const std::vector<ReaderCase> cases = {
        // Wrong member types ----------------------------------------------------------------
        {"DevType as text reads 0, a fraction truncates", 15, R"({"DevType": "107", "DevName": 5})",
         [](CDeviceCfgFDJson& c) {
             CANFDDeviceCfg h;
             c.GetDevInfo(&h, nullptr);
             EXPECT_EQ(h.DevType, 0);
             EXPECT_EQ(h.DevName, "");
             EXPECT_EQ(c.FromJson(R"({"DevType": 107.9})"), 1);
             c.GetDevInfo(&h, nullptr);
             EXPECT_EQ(h.DevType, 107);
         }},
        {"FtpUser as a number empties the user", 15, R"({"Recorder": {"FtpUser": 5}})",
         [](CDeviceCfgFDJson& c) {
             FtpAccountCfg a;
             c.GetFtpAccount(&a);
             EXPECT_EQ(a.User, "");
             EXPECT_EQ(a.Pw, "vorpa");
         }},
        {"EthName as text empties the list", 15, R"({"Cloud": {"EthName": "eth0"}})",
         [](CDeviceCfgFDJson& c) {
             CANFDCloudCfg cl;
             c.GetCloud(&cl);
             EXPECT_TRUE(cl.EthName.empty());
             EXPECT_EQ(cl.UpEnable, 0u);
         }},
        {"MsgData that is no array gives no data; elements are cut to bytes", 15,
         R"({"CAN": {"CAN0": {"PSend": {"Table": {"Msg0": {"MsgData": 7}, "Msg1": {"MsgData": [1, 2, 300, "x"]}}}}}})",
         [](CDeviceCfgFDJson& c) {
             CANFDPeriodSendCfg ps;
             c.GetCanPSend(0, &ps);
             ASSERT_EQ(ps.Table.size(), 2u);
             EXPECT_EQ(ps.Table[0].DataLen, 0);
             EXPECT_EQ(ps.Table[1].DataLen, 4);
             EXPECT_EQ(std::vector<int>(ps.Table[1].Data, ps.Table[1].Data + 4), (std::vector<int>{1, 2, 44, 0}));
         }},
        {"Actions as an object gives no actions", 15,
         R"({"Trigger": {"Trigger0": {"Enable": 1, "Actions": {"a": {"Type": 3}}}}})",
         [](CDeviceCfgFDJson& c) {
             std::vector<CANFDTriggerCfg> t;
             c.GetTrigger(t);
             ASSERT_EQ(t.size(), 1u);
             EXPECT_TRUE(t[0].Actions.empty());
         }},
        {"Space as text empties the share list; Merge alone empties Format", 15,
         R"({"Recorder": {"DataType": {"CAN": {"Space": "x"}, "GPS": {"Merge": 1}}}})",
         [](CDeviceCfgFDJson& c) {
             CANFDRecorderCfg r;
             c.GetRecorder(&r);
             EXPECT_TRUE(r.CAN.Space.empty());
             EXPECT_EQ(r.GPS.Merge, 1);
             EXPECT_EQ(r.GPS.Format, "");
             EXPECT_EQ(r.GPS.Space, std::vector<std::int32_t>{0});  // the factory share: GPS is off
         }},
        {"a section of the wrong type counts as missing", 15, R"({"Filter": 5, "GPS": [1]})",
         [](CDeviceCfgFDJson& c) {
             CANFDFilterCfg f;
             c.GetFilter(&f);
             EXPECT_EQ(f.Whitelist, 1);
             EXPECT_EQ(c.GetGpsPeriod(), 200);  // the factory interval
         }},
        // Missing members inside a present section -----------------------------------------
        {"Filter with Enable only", 15, R"({"Filter": {"Enable": 1}})",
         [](CDeviceCfgFDJson& c) {
             CANFDFilterCfg f;
             c.GetFilter(&f);
             EXPECT_EQ(f.Enable, 1);
             EXPECT_EQ(f.Whitelist, 0);
             EXPECT_TRUE(f.Rules.empty());
         }},
        {"channel without Echo and SndCfg; a short bit timing", 15,
         R"({"CAN": {"CAN1": {"Enable": 1, "NominalBaud": {"TSEG1": 300}}}})",
         [](CDeviceCfgFDJson& c) {
             CANFDChannelCfg ch;
             c.GetCanChn(1, &ch);
             EXPECT_EQ(ch.Clk, 0);
             EXPECT_EQ(ch.NominalBaud, (CANFDBitTiming{44, 0, 0, 0}));
             EXPECT_EQ(ch.DataBaud, (CANFDBitTiming{5, 2, 2, 1}));
             CANFDTxOptions tx;
             c.GetCanTxCfg(1, &tx);
             EXPECT_EQ(tx.TxTimeout, 0);
             CANFDSndCfg snd;
             c.GetCanSndCfg(1, &snd);
             EXPECT_EQ(snd, (CANFDSndCfg{10, 100, 0}));
         }},
        {"forwarding rule starts from zero, not from a new rule", 15,
         R"({"Forwarder": {"Forwarder0": {"Enable": 1}}})",
         [](CDeviceCfgFDJson& c) {
             std::vector<CANFDForwarderCfg> f;
             c.GetForwarder(f);
             ASSERT_EQ(f.size(), 1u);
             CANFDForwarderCfg want;
             want.Enable = 1;
             EXPECT_EQ(f[0], want);
         }},
        {"StatUpload read, then never written", 15, R"({"StatUpload": {"Enable": 1, "IP": "10.1.1.1"}})",
         [](CDeviceCfgFDJson& c) {
             CANFDStatUploadCfg s;
             c.GetStateReport(&s);
             EXPECT_EQ(s.Enable, 1);
             EXPECT_EQ(s.IP, L"10.1.1.1");
             EXPECT_EQ(s.Port, 0);
             EXPECT_EQ(s.EthName, "");
             EXPECT_EQ(Written(c, {"StatUpload"}), "");
         }},
        {"FileTransfer {} zeroes the transfer, naming and FTP options", 15, R"({"FileTransfer": {}})",
         [](CDeviceCfgFDJson& c) {
             FileTransferCfg ft;
             c.GetParam(IDeviceCfg::ParamFileTransfer, &ft, sizeof(ft));
             EXPECT_EQ(ft.NicSel, 0);
             EXPECT_EQ(ft.Port, 0);
             CANFDFtpOptions fo;
             c.GetParam(IDeviceCfg::ParamFtpMode, &fo, sizeof(fo));
             EXPECT_EQ(fo, (CANFDFtpOptions{0, 0, 0, 0, 0, 0}));
         }},
        {"UDS {} empties the diagnostics", 15, R"({"UDS": {}})",
         [](CDeviceCfgFDJson& c) {
             CANFDUdsCfg u;
             c.GetUds(&u);
             EXPECT_EQ(u, CANFDUdsCfg{});
         }},
        {"RecordMode with an empty Flip", 15, R"({"RecordMode": {"Flip": {}}})",
         [](CDeviceCfgFDJson& c) {
             CANFDRecordModeCfg rm;
             c.GetRecordMode(&rm);
             EXPECT_EQ(rm.Mode, 0);
             EXPECT_EQ(rm.Flip.IsAnd, 0);
             EXPECT_EQ(rm.Flip.Whitelist, 1);
             EXPECT_EQ(rm.StartCond.Whitelist, 1);
             EXPECT_EQ(rm.TrgTime, 1000u);
         }},
        {"Buzzer {} switches the buzzer off", 15, R"({"Buzzer": {}})",
         [](CDeviceCfgFDJson& c) { EXPECT_EQ(c.GetBuzzer(), 0); }},
        {"Video with Chn2 only; Eth of a six-port model with Eth0 only", 19,
         R"({"Recorder": {"Video": {"Chn2": {"Enable": 1, "Space": 5, "Src": "cam"}}, "Eth": {"Eth0": {"Enable": 1}}}})",
         [](CDeviceCfgFDJson& c) {
             CANFDRecorderCfg r;
             c.GetRecorder(&r);
             ASSERT_EQ(r.Video.size(), 4u);
             EXPECT_EQ(r.Video[2].Src, L"cam");
             EXPECT_EQ(r.Video[1], CANFDVideoCfg{});
             ASSERT_EQ(r.Eth.size(), 12u);
             EXPECT_EQ(r.Eth[0].Enable, 1);
             EXPECT_EQ(r.Eth[5], CANFDEthStorageCfg{});
         }},
        {"DBC with CAN1 only on a four-channel model", 16, R"({"DBC": {"CAN1": {"Enable": 1, "Type": 2}}})",
         [](CDeviceCfgFDJson& c) {
             std::vector<CANFDDbcChannelCfg> d;
             c.GetParam(IDeviceCfg::ParamDbcList, &d, 0);
             EXPECT_EQ(d, (std::vector<CANFDDbcChannelCfg>{{0, 0}, {1, 2}, {0, 0}, {0, 0}}));
         }},
        {"LIN entries count the members whatever their names", 15, R"({"LIN": {"LIN1": {"Enable": 1}, "x": {}}})",
         [](CDeviceCfgFDJson& c) {
             std::vector<CANFDLinChannelCfg> l;
             c.GetParam(IDeviceCfg::ParamLinList, &l, sizeof(l));
             ASSERT_EQ(l.size(), 2u);
             EXPECT_EQ(l[0].Baudrate, 20000);
             EXPECT_EQ(l[1].Enable, 1);
             EXPECT_EQ(l[1].Baudrate, 0);
         }},
        // Criteria marked unused, incomplete ranges and patterns ------------------------------
        {"-1, half ranges and an empty pattern leave their bits clear", 15,
         R"({"Filter": {"Rules": {"Rule0": {"Chn": -1, "Ext": 1, "BeginTime": 5, "BeginID": 1, "EndID": -1,
             "FilterData": [], "MaskData": [255]}}}})",
         [](CDeviceCfgFDJson& c) {
             CANFDFilterCfg f;
             c.GetFilter(&f);
             ASSERT_EQ(f.Rules.size(), 1u);
             EXPECT_EQ(f.Rules[0].Criteria, RuleExt);
             EXPECT_EQ(f.Rules[0].Chn, -1);
             EXPECT_EQ(f.Rules[0].FilterDataCount, 8);
             EXPECT_EQ(Written(c, {"Filter", "Rules", "Rule0"}), R"({"Ext":1})");
         }},
        // List caps ---------------------------------------------------------------------------
        {"40 periodic messages are written as 32", 15,
         R"({"CAN": {"CAN0": {"PSend": {"Table": {)" + Repeat("Msg", 0, 40, "{}") + "}}}}}",
         [](CDeviceCfgFDJson& c) {
             CANFDPeriodSendCfg ps;
             c.GetCanPSend(0, &ps);
             EXPECT_EQ(ps.Table.size(), 32u);
             ps.Table.resize(40);
             c.SetCanPSend(0, &ps);
             JsonDocPtr doc = ParseJsonLocked(Written(c, {"CAN", "CAN0", "PSend", "Table"}));
             EXPECT_EQ(cJSON_GetArraySize(doc.get()), 32);
         }},
        {"10 actions read as 8; 70 data bytes as 64; a DID cut to 16 bits", 15,
         R"({"Trigger": {"Trigger0": {"Actions": [{"Type": 2, "Args": {"Msgs": [{"Data": [)" + Numbers(70) +
             "]}]}}" + NineKeyActions() + R"(]}}, "UDS": {"VIN": {"Targets": {)" +
             Repeat("Target", 0, 12, R"({"DID": 70000})") + "}}}}",
         [](CDeviceCfgFDJson& c) {
             std::vector<CANFDTriggerCfg> t;
             c.GetTrigger(t);
             ASSERT_EQ(t.size(), 1u);
             ASSERT_EQ(t[0].Actions.size(), 8u);
             ASSERT_EQ(t[0].Actions[0].Msgs.size(), 1u);
             EXPECT_EQ(t[0].Actions[0].Msgs[0].DataLen, 64);
             CANFDUdsCfg u;
             c.GetUds(&u);
             ASSERT_EQ(u.Targets.size(), 10u);
             EXPECT_EQ(u.Targets[0].DID, 4464);
         }},
        // Gaps in numbered lists -------------------------------------------------------------
        {"Trigger0, 2 and 31 give three triggers written as 0, 1, 2", 15,
         R"({"Trigger": {"Trigger0": {"Event": {"Type": 3}}, "Trigger2": {}, "Trigger31": {"Enable": 1}}})",
         [](CDeviceCfgFDJson& c) {
             std::vector<CANFDTriggerCfg> t;
             c.GetTrigger(t);
             ASSERT_EQ(t.size(), 3u);
             EXPECT_EQ(t[2].Enable, 1);
             JsonDocPtr doc = ParseJsonLocked(Written(c, {"Trigger"}));
             const cJSON* first = cJSON_GetObjectItemCaseSensitive(doc.get(), "Trigger0");
             EXPECT_TRUE(cJSON_HasObjectItem(doc.get(), "Trigger2"));
             EXPECT_FALSE(cJSON_HasObjectItem(doc.get(), "Trigger3"));
             // A key-press event carries no arguments.
             EXPECT_FALSE(cJSON_HasObjectItem(cJSON_GetObjectItemCaseSensitive(first, "Event"), "Args"));
         }},
        {"numbered lists end at the first gap", 15,
         R"({"Forwarder": {"Forwarder0": {}, "Forwarder1": {}, "Forwarder3": {}},
             "Filter": {"Rules": {"Rule0": {}, "Rule2": {}}},
             "CAN": {"CAN0": {"PSend": {"Table": {"Msg0": {}, "Msg1": {}, "Msg3": {}}}}}})",
         [](CDeviceCfgFDJson& c) {
             std::vector<CANFDForwarderCfg> f;
             c.GetForwarder(f);
             EXPECT_EQ(f.size(), 2u);
             CANFDFilterCfg fl;
             c.GetFilter(&fl);
             EXPECT_EQ(fl.Rules.size(), 1u);
             CANFDPeriodSendCfg ps;
             c.GetCanPSend(0, &ps);
             EXPECT_EQ(ps.Table.size(), 2u);
         }},
        // WiFi texts and the inverted radio mode --------------------------------------------------
        {"only the exact 2.4G and wpa2 texts select them", 15,
         R"({"NIC": {"WiFiModule": {"Freq": "2.4g", "WpaMode": "WPA2", "WlanMode": 0}}})",
         [](CDeviceCfgFDJson& c) {
             CANFDWifiModuleCfg w;
             c.GetParam(IDeviceCfg::ParamWiFiModule, &w, sizeof(w));
             EXPECT_EQ(w.Freq, 1);
             EXPECT_EQ(w.WpaMode, 0);
             EXPECT_EQ(w.WlanMode, 1);
             EXPECT_EQ(c.FromJson(R"({"NIC": {"WiFiModule": {"Freq": "2.4G", "WpaMode": "wpa2", "WlanMode": 1}}})"), 1);
             c.GetParam(IDeviceCfg::ParamWiFiModule, &w, sizeof(w));
             EXPECT_EQ(w.Freq, 0);
             EXPECT_EQ(w.WpaMode, 1);
             EXPECT_EQ(w.WlanMode, 0);
             EXPECT_EQ(c.FromJson(R"({"NIC": {"WiFiModule": {}}})"), 1);
             c.GetParam(IDeviceCfg::ParamWiFiModule, &w, sizeof(w));
             EXPECT_EQ(w.Freq, 1);
             EXPECT_EQ(w.WlanMode, 1);
         }},
        {"the radio mode is written inverted", 15, R"({"DevName": ""})",
         [](CDeviceCfgFDJson& c) {
             CANFDWifiModuleCfg w;
             w.SetDefaults();
             for (const auto& [mode, written, back] : {std::tuple{1, "0", 1}, std::tuple{2, "1", 0}}) {
                 w.WlanMode = mode;
                 c.SetParam(IDeviceCfg::ParamWiFiModule, &w, sizeof(w));
                 EXPECT_EQ(Written(c, {"NIC", "WiFiModule", "WlanMode"}), written);
                 CDeviceCfgFDJson again(15);
                 ASSERT_EQ(again.FromJson(Rewrite(c)), 1);
                 CANFDWifiModuleCfg got;
                 again.GetParam(IDeviceCfg::ParamWiFiModule, &got, sizeof(got));
                 EXPECT_EQ(got.WlanMode, back);
             }
         }},
        // Writer forms ---------------------------------------------------------------------------
        {"signal conditions carry limits or values by their type", 15,
         R"({"Trigger": {"Trigger0": {"Enable": 1, "Event": {"Type": 8, "Args": {"Signals": [
             {"Chn": 1, "Type": 1, "MinValue": -1.5, "MaxValue": 2, "Value": [9]},
             {"Chn": 2, "Type": 0, "Value": [0.25, "x"], "MinValue": 4}]}}}}})",
         [](CDeviceCfgFDJson& c) {
             std::vector<CANFDTriggerCfg> t;
             c.GetTrigger(t);
             ASSERT_EQ(t.size(), 1u);
             const auto& s = t[0].Event.Signals;
             ASSERT_EQ(s.size(), 2u);
             EXPECT_EQ(s[1].Value, (std::vector<double>{0.25, 0}));
             EXPECT_EQ(Written(c, {"Trigger", "Trigger0", "Event", "Args"}),
                       R"({"Signals":[{"Chn":1,"MsgID":0,"Ext":0,"StartBit":0,"SignalName":"","MultiType":0,)"
                       R"("MultiValue":0,"Type":1,"IsOut":0,"MinValue":-1.5,"MaxValue":2},{"Chn":2,"MsgID":0,"Ext":0,)"
                       R"("StartBit":0,"SignalName":"","MultiType":0,"MultiValue":0,"Type":0,"IsOut":0,)"
                       R"("Value":[0.25,0]}]})");
         }},
        {"a message without data is written with an empty Data", 15,
         R"({"Trigger": {"Trigger0": {"Actions": [{"Type": 2, "Args": {"Msgs": [{"Data": [1]}, {"MsgID": 4294967295}]}}]}}})",
         [](CDeviceCfgFDJson& c) {
             EXPECT_EQ(Written(c, {"Trigger", "Trigger0", "Actions"}),
                       R"([{"Type":2,"Args":{"Msgs":[{"Chn":0,"MsgID":0,"MsgFlag":0,"Data":[1]},)"
                       R"({"Chn":0,"MsgID":4294967295,"MsgFlag":0,"Data":[]}]}}])");
         }},
        {"FileTransfer naming objects are written only when used", 15,
         R"({"FileTransfer": {"DirInfo2": {"UseDate": 1}}})",
         [](CDeviceCfgFDJson& c) {
             EXPECT_EQ(Written(c, {"FileTransfer", "DirInfo1"}), "");
             EXPECT_EQ(Written(c, {"FileTransfer", "DirInfo2"}),
                       R"({"UseDevName":0,"UseDevSN":0,"UseCloudSN":0,"UseVINCode":0,"UseDate":1})");
         }},
        {"the cascade keeps a slave whose Forwarder is missing", 15,
         R"({"Cascade": {"Enable": 1, "SlaveAssign": {"Slave1": {"Enable": 1, "CanNum": 2, "Forwarder": {"CAN": 3}},
             "Slave2": {"Enable": 1}}}})",
         [](CDeviceCfgFDJson& c) {
             CANFDCascadeCfg k;
             c.GetCascade(&k);
             EXPECT_EQ(k.Slaves[1], (CANFDCascadeSlaveCfg{1, 2, 3}));
             EXPECT_EQ(k.Slaves[2], (CANFDCascadeSlaveCfg{1, 0, 0}));
         }},
    };
    for (const ReaderCase& rc : cases) {
        SCOPED_TRACE(rc.what);
        CDeviceCfgFDJson cfg(rc.index);
        ASSERT_EQ(cfg.FromJson(rc.doc), 1) << rc.doc;
        rc.check(cfg);
    }
}

TEST_F(CANFDJsonReaderTest, MissingSectionsKeepFactoryValues) {
    CDeviceCfgFDJson cfg(15);
    ASSERT_EQ(cfg.FromJson(R"({"DevName": "x"})"), 1);
    CDeviceCfgFDJson fresh(15);
    std::string a, b;
    cfg.ToJson(a);
    fresh.ToJson(b);
    // Only the name differs.
    EXPECT_EQ(a.replace(a.find("\"x\""), 3, "\"\""), b);
}

}  // namespace
