// The three INI configurations of the TERVIX family: golden bytes of the
// factory configuration in both forms, round trips, the device-form folding
// of triggers and filters, transfers through the device manager and the
// default files that ship beside the program.
//
// LS_UPDATE_GOLDEN=1 rewrites the golden files and the shipped default files
// from the code (review the diff before keeping it).
#include "foundation/Utility.h"
#include "app/config/DeviceCfgDTU.h"
#include "app/config/DeviceCfgDTUMini.h"
#include "app/config/DeviceCfgDTUNet.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/IniChannelSections.h"
#include "platform/CodePage.h"
#include "testkit/TestUtil.h"
#include "testkit/fakes/FakeDeviceManager.h"
#include "ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool UpdateGolden() {
    const char* v = std::getenv("LS_UPDATE_GOLDEN");
    return v && std::string(v) == "1";
}

std::unique_ptr<CDeviceCfgIni> MakeIni(int index) {
    switch (GetDeviceCfgClass(index)) {
        case DeviceCfgClass::DTU: return std::make_unique<CDeviceCfgDTU>(index);
        case DeviceCfgClass::DTUMini: return std::make_unique<CDeviceCfgDTUMini>(index);
        case DeviceCfgClass::DTUNet: return std::make_unique<CDeviceCfgDTUNet>(index);
        default: return nullptr;
    }
}

std::string FileForm(CDeviceCfgIni& cfg) {
    IniDocument doc;
    cfg.WriteFileIni(doc);
    return IniToLegacyBytes(doc);
}

IniDocument Parsed(const std::string& bytes) {
    IniDocument doc;
    IniFromLegacyBytes(bytes, doc);
    return doc;
}

// Compares bytes with a checked-in file (or rewrites it on request).
void ExpectFileBytes(const std::string& path, const std::string& bytes) {
    if (UpdateGolden()) {
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_TRUE(testkit::WriteFile(path, bytes)) << path;
        return;
    }
    ASSERT_TRUE(fs::exists(path)) << path << " is missing; run with LS_UPDATE_GOLDEN=1";
    const std::string expected = testkit::ReadFile(path);
    EXPECT_TRUE(expected == bytes) << path << " " << FirstDifference(expected, bytes);
}

// Golden bytes ------------------------------------------------------------------------------

struct IniGoldenCase {
    int index;
    const char* name;
};

class GoldenForms : public ::testing::TestWithParam<IniGoldenCase> {};

TEST_P(GoldenForms, FactoryFileAndDeviceFormsAreTheGoldenBytes) {
    const IniGoldenCase& c = GetParam();
    auto cfg = MakeIni(c.index);
    ExpectFileBytes(kGoldenDir + c.name + "_file.dtu", FileForm(*cfg));
    ExpectFileBytes(kGoldenDir + c.name + "_device.dtu", cfg->BuildDeviceImage());
}

INSTANTIATE_TEST_SUITE_P(OneModelPerClass, GoldenForms,
                         ::testing::Values(IniGoldenCase{7, "dtu_kd3"}, IniGoldenCase{1, "mini_kb2"},
                                           IniGoldenCase{11, "net_ke3"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceCfgIniFamily, GoldenTextIsLegacyCodePageWithCrLfInDocumentOrder) {
    const std::string bytes = testkit::ReadFile(kGoldenDir + "dtu_kd3_file.dtu");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_EQ(bytes.find("\n\n"), std::string::npos);
    // Sections in ordinal order: the network channels before the network filter.
    const size_t net1 = bytes.find("[NET1]\r\n");
    const size_t netFlt = bytes.find("[NetFlt]\r\n");
    ASSERT_NE(net1, std::string::npos);
    ASSERT_NE(netFlt, std::string::npos);
    EXPECT_LT(net1, netFlt);
    EXPECT_LT(bytes.find("[CAN0]"), bytes.find("[CTN]"));
    // A non-ASCII device name leaves as legacy code-page bytes.
    CDeviceCfgDTU cfg(7);
    cfg.SetDevName(L"\u6d4b\u8bd5");
    EXPECT_NE(FileForm(cfg).find("DevName=\xB2\xE2\xCA\xD4\r\n"), std::string::npos);
}

// Sections per model ----------------------------------------------------------------------------

TEST(DeviceCfgIniFamily, OptionalSectionsFollowTheModel) {
    struct Row {
        int index;
        bool wifi, p32960, apn;
    } rows[] = {{2, false, false, false}, {4, false, false, true}, {7, true, true, true}, {3, false, true, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        CDeviceCfgDTU cfg(r.index);
        const IniDocument doc = Parsed(FileForm(cfg));
        EXPECT_EQ(doc.Sections().count(L"WIFI") == 1, r.wifi);
        EXPECT_EQ(doc.GetValue(L"GEN", L"Iface", L"-") != L"-", r.wifi);
        EXPECT_EQ(doc.Sections().count(L"P32960") == 1, r.p32960);
        EXPECT_EQ(doc.GetValue(L"GEN", L"APN", L"-") != L"-", r.apn);
        EXPECT_EQ(doc.GetValue(L"GEN", L"bAPN", L"-") != L"-", r.apn);
    }
}

TEST(DeviceCfgIniFamily, FormsDifferInTheirOwnKeys) {
    CDeviceCfgDTU dtu(7);
    const IniDocument file = Parsed(FileForm(dtu));
    const IniDocument device = Parsed(dtu.BuildDeviceImage());
    EXPECT_EQ(file.GetValue(L"GEN", L"CfgType", L""), L"0");
    EXPECT_EQ(device.GetValue(L"GEN", L"CfgType", L""), L"1");
    EXPECT_EQ(file.GetValue(L"P32960", L"ToDev", L"-"), L"");
    EXPECT_EQ(device.GetValue(L"P32960", L"ToDev", L"-"), L"-");
    for (const wchar_t* sec : {L"TRGON", L"TRGOFF", L"TimerTrg0", L"Firmware"}) {
        EXPECT_EQ(file.Sections().count(sec), 1u) << sec;
        EXPECT_EQ(device.Sections().count(sec), 0u) << sec;
    }
    EXPECT_EQ(device.GetValue(L"GEN", L"TimerTrgCnt", L"-"), L"-");
    // Receivers 0..5 in DO2..DO7, numbered by receiver; the first network channel has no index.
    EXPECT_EQ(file.GetValue(L"DO2", L"Chn", L""), L"0");
    EXPECT_EQ(file.GetValue(L"DO7", L"Type", L""), L"SMS");
    EXPECT_EQ(file.Sections().count(L"NET"), 1u);
    EXPECT_EQ(file.Sections().count(L"NET0"), 0u);

    CDeviceCfgDTUNet net(11);
    const IniDocument netFile = Parsed(FileForm(net));
    const IniDocument netDevice = Parsed(net.BuildDeviceImage());
    EXPECT_EQ(netFile.Sections().count(L"NetInfo"), 1u);
    EXPECT_EQ(netDevice.Sections().count(L"NetInfo"), 0u);
    EXPECT_EQ(netDevice.Sections().count(L"Firmware"), 0u);
}

// Round trips --------------------------------------------------------------------------------------

// A configuration with something set in every section it has.
void Populate(CDeviceCfgIni& cfg) {
    cfg.SetRcMode(3);
    cfg.SetFSize(500);
    cfg.SetDevName(L"\u524d\u8f66 A1");
    cfg.SetCanEnable(1, 0);
    cfg.SetCanMode(0, 2);
    cfg.SetTrgMode(3);
    CanIdCondition frame;
    frame.Op = 6;
    frame.IdS = 0x100;
    frame.IdL = 0x1FF;
    frame.Ext = 1;
    frame.DataLen = 8;
    frame.DataMask = ~std::uint64_t{0};
    frame.DataFilter = 0x8000000000000001ull;
    CanIdCondition di;
    di.Type = CondDigitalInput;
    di.Op = 1;
    di.IdS = 1;
    cfg.SetTrgList({frame, di});
    cfg.SetTimerTrgList({di, frame, frame});
    cfg.SetTrgOnOff(0, &frame);
    cfg.SetTmNDAUD(L"A1B2C3D4E5F60718");
    cfg.SetDoFun(1, 9);
    cfg.SetDiTmpd(0, 250);
    cfg.SetFirmwarePath(L"/opt/fw/\u56fa\u4ef6.bin");
    cfg.SetNetRAddr(2, L"10.0.0.9");
    cfg.SetSmsFun(5, {1, 10, 11, 2});
    cfg.SetQuota(IDeviceCfg::SrcCan, 1, 44);
    cfg.SetNetFltList({frame});
    cfg.SetIotSource(IDeviceCfg::SrcCan, 0, 1);
    GpsAreaCfg area;
    area.InnerOutter = 1;
    area.CircleCLat = L"31.230416";
    area.CircleCLong = L"121.473701";
    area.CircleRadius = L"1200.500000";
    cfg.SetGeoFence(7, &area);
    if (auto* dtu = dynamic_cast<CDeviceCfgDTU*>(&cfg)) {
        AccFilterCfg f;
        f.FltT[0] = 0x80000000u;
        f.FltM[7] = 0xFFFFFFFFu;
        dtu->SetAccFilter(0, &f, 3);
        AutoSendCfg send;
        dtu->GetPSend(&send);
        send.Num = 2;
        send.Msgs[1].DataLen = 3;
        send.Msgs[1].Data[2] = 0xAB;
        dtu->SetPSend(&send);
        WifiCfg wifi;
        dtu->GetWifi(&wifi);
        wifi.Ssid = L"shop=net";
        wifi.Key = L"k==ey";
        dtu->SetWifi(&wifi);
    }
    if (auto* net = dynamic_cast<CDeviceCfgDTUNet*>(&cfg)) {
        net->SetFltList(1, {{1, 0, 5, 9}, {1, 1, 0x100, 0x200}}, 1, 0);
        net->SetFlipOverList({{0, 0, 1, 2}});
        FtpAccountCfg ftp{1, "user", 1, "pass"};
        net->SetFtpAccount(&ftp);
        NetInfoRecord info;
        info.WifiSsid = L"a=b";
        info.WifiPasswd = L"secret";
        info.NtpServer = L"ntp.example";
        net->SetNetInfo(&info);
        FileTransferCfg ft;
        ft.Host = "files.example";
        ft.Port = 2222;
        net->SetParam(IDeviceCfg::ParamFileTransfer, &ft, sizeof ft);
    }
    if (auto* mini = dynamic_cast<CDeviceCfgDTUMini*>(&cfg)) {
        mini->SetFltList(0, {{0, 1, 7, 8}}, 1, 1);
        LowPowerCfg lpw{1, 2, 30, 1, 0x18FF0000};
        mini->SetLpw(&lpw);
    }
}

class RoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(RoundTrip, SaveLoadSaveGivesIdenticalBytes) {
    testkit::TempDir dir;
    const std::wstring first = PathFromNative(dir.file("first.dtu"));
    const std::wstring second = PathFromNative(dir.file("second.dtu"));
    auto cfg = MakeIni(GetParam());
    Populate(*cfg);
    ASSERT_TRUE(cfg->SaveToFile(first));
    auto again = MakeIni(GetParam());
    ASSERT_TRUE(again->LoadFromFile(first));
    ASSERT_TRUE(again->SaveToFile(second));
    const std::string a = testkit::ReadFile(dir.file("first.dtu"));
    const std::string b = testkit::ReadFile(dir.file("second.dtu"));
    EXPECT_TRUE(a == b) << FirstDifference(a, b);
    EXPECT_EQ(again->GetDevName(), cfg->GetDevName());
    EXPECT_EQ(again->GetFirmwarePath(), L"/opt/fw/\u56fa\u4ef6.bin");
}

INSTANTIATE_TEST_SUITE_P(EveryIniModel, RoundTrip, ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));

TEST(DeviceCfgIniFamily, LoadedFileKeepsEverythingTheClassHolds) {
    testkit::TempDir dir;
    const std::wstring path = PathFromNative(dir.file("kd3.dtu"));
    CDeviceCfgDTU cfg(7);
    Populate(cfg);
    ASSERT_TRUE(cfg.SaveToFile(path));
    CDeviceCfgDTU back(7);
    ASSERT_TRUE(back.LoadFromFile(path));
    AccFilterCfg f;
    int count = 0;
    back.GetAccFilter(0, &f, &count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(f.FltT[0], 0x80000000u);
    EXPECT_EQ(f.FltM[7], 0xFFFFFFFFu);
    std::vector<CanIdCondition> timer;
    back.GetTimerTrgList(timer);
    ASSERT_EQ(timer.size(), 3u);
    EXPECT_EQ(timer[0].Type, CondDigitalInput);
    EXPECT_EQ(timer[1].DataMask, ~std::uint64_t{0});
    EXPECT_EQ(timer[1].DataFilter, 0x8000000000000001ull);
    WifiCfg wifi;
    back.GetWifi(&wifi);
    EXPECT_EQ(wifi.Ssid, L"shop=net");
    EXPECT_EQ(wifi.Key, L"k==ey");
    AutoSendCfg send;
    back.GetPSend(&send);
    EXPECT_EQ(send.Num, 2);
    EXPECT_EQ(send.Msgs[1].DataLen, 3);
    EXPECT_EQ(send.Msgs[1].Data[2], 0xAB);
    EXPECT_EQ(back.GetSmsFun(5), (std::vector<int>{1, 10, 11, 2}));
    GpsAreaCfg area;
    back.GetGeoFence(7, &area);
    EXPECT_EQ(area.CircleCLong, L"121.473701");
    EXPECT_EQ(back.GetQuota(IDeviceCfg::SrcCan, 1), 44);

    CDeviceCfgDTUNet net(11);
    Populate(net);
    ASSERT_TRUE(net.SaveToFile(path));
    CDeviceCfgDTUNet netBack(11);
    ASSERT_TRUE(netBack.LoadFromFile(path));
    std::vector<CanIdRange> ranges;
    int en = 0, mode = 5;
    netBack.GetFltList(1, ranges, &en, &mode);
    EXPECT_EQ(ranges.size(), 2u);
    EXPECT_EQ(en, 1);
    EXPECT_EQ(mode, 0);
    FtpAccountCfg ftp;
    netBack.GetFtpAccount(&ftp);
    EXPECT_EQ(ftp.Pw, "pass");
    NetInfoRecord info;
    netBack.GetNetInfo(&info);
    EXPECT_EQ(info.WifiSsid, L"a=b");
    EXPECT_EQ(info.WifiPasswd, L"secret");
    FileTransferCfg ft;
    netBack.GetParam(IDeviceCfg::ParamFileTransfer, &ft, sizeof ft);
    EXPECT_EQ(ft.Host, "files.example");
    EXPECT_EQ(ft.Port, 2222);
}

// Device-form folding --------------------------------------------------------------------------------

TEST(DeviceCfgIniFamily, TriggerFoldingPerMode) {
    struct Row {
        int mode;
        const wchar_t* trgCnt;  // "-": no key
        const wchar_t* trg0Type;
        bool trg2;
    } rows[] = {
        {0, L"0", L"-", false}, {1, L"2", L"0", false}, {2, L"1", L"0", false},
        {3, L"3", L"3", true},   {4, L"0", L"-", false}, {7, L"-", L"-", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        for (int index : {7, 11}) {
            auto cfg = MakeIni(index);
            CanIdCondition di;
            di.Type = CondDigitalInput;
            cfg->SetTrgList({CanIdCondition()});
            cfg->SetTimerTrgList({di, di, di});
            cfg->SetTrgMode(r.mode);
            const IniDocument device = Parsed(cfg->BuildDeviceImage());
            EXPECT_EQ(device.GetValue(L"GEN", L"TrgCnt", L"-"), r.trgCnt);
            EXPECT_EQ(device.GetValue(L"TRG0", L"Type", L"-"), r.trg0Type);
            EXPECT_EQ(device.Sections().count(L"TRG2") == 1, r.trg2);
            // The file form keeps every list whatever the mode.
            const IniDocument file = Parsed(FileForm(*cfg));
            EXPECT_EQ(file.GetValue(L"GEN", L"TrgCnt", L""), L"1");
            EXPECT_EQ(file.GetValue(L"GEN", L"TimerTrgCnt", L""), L"3");
        }
    }
    // The mini model writes TrgCnt 0 for every mode without rules.
    CDeviceCfgDTUMini mini(1);
    mini.SetTrgMode(7);
    EXPECT_EQ(Parsed(mini.BuildDeviceImage()).GetValue(L"GEN", L"TrgCnt", L"-"), L"0");
}

TEST(DeviceCfgIniFamily, ReadingDeviceFormTakesTheRulesOfTheMode) {
    const std::string text =
        "[GEN]\r\nTrgMode=1\r\nTrgCnt=5\r\n[TRG0]\r\nType=1\r\nChnl=1\r\n[TRG1]\r\nType=2\r\n"
        "[TRG2]\r\nType=3\r\n";
    CDeviceCfgDTU dtu(7);
    dtu.ReadDeviceIni(Parsed(text));
    CanIdCondition on, off;
    dtu.GetTrgOnOff(0, &on);
    dtu.GetTrgOnOff(1, &off);
    EXPECT_EQ(on.Type, CondErrorFrame);
    EXPECT_EQ(on.Op, 1);
    EXPECT_EQ(on.IdL, 0);  // cleared before reading
    EXPECT_EQ(off.Type, CondKey);
    std::vector<CanIdCondition> list;
    dtu.GetTrgList(list);
    EXPECT_TRUE(list.empty());
    dtu.GetTimerTrgList(list);
    EXPECT_TRUE(list.empty());

    // The mini model leaves everything alone while TrgCnt is 0.
    CDeviceCfgDTUMini mini(1);
    mini.ReadDeviceIni(Parsed("[GEN]\r\nTrgMode=2\r\nTrgCnt=0\r\n"));
    mini.GetTrgList(list);
    EXPECT_EQ(list.size(), 1u);
}

TEST(DeviceCfgIniFamily, FilterPaddingForTheDevice) {
    struct Row {
        int count;
        std::uint32_t t3, t7;  // FltT3 and FltT7 as the device receives them
    } rows[] = {{0, 0, 0}, {3, 0x12, 0x12}, {8, 0x13, 0x17}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.count);
        CDeviceCfgDTU cfg(0);
        AccFilterCfg f;
        for (int i = 0; i < 8; ++i) {
            f.FltT[i] = 0x10 + i;
            f.FltM[i] = 0x20 + i;
        }
        cfg.SetAccFilter(0, &f, r.count);
        const IniDocument file = Parsed(FileForm(cfg));
        EXPECT_EQ(file.GetValue(L"CAN0", L"FltCNT", L""), std::to_wstring(r.count));
        EXPECT_EQ(file.GetValue(L"CAN0", L"FltT7", L""), L"23");  // as stored
        const IniDocument device = Parsed(cfg.BuildDeviceImage());
        EXPECT_EQ(device.GetValue(L"CAN0", L"FltCNT", L""), L"8");
        EXPECT_EQ(device.GetValue(L"CAN0", L"FltT3", L""), std::to_wstring(r.t3));
        EXPECT_EQ(device.GetValue(L"CAN0", L"FltT7", L""), std::to_wstring(r.t7));
        EXPECT_EQ(device.GetValue(L"CAN0", L"FltM7", L""), std::to_wstring(r.t7 ? r.t7 + 0x10 : 0));
    }
}

TEST(DeviceCfgIniFamily, AcceptanceCodeAboveInt32MaxIsWrittenNegative) {
    CDeviceCfgDTU cfg(0);
    AccFilterCfg f;
    f.FltT[0] = 0x80000000u;
    cfg.SetAccFilter(1, &f, 8);
    const IniDocument file = Parsed(FileForm(cfg));
    EXPECT_EQ(file.GetValue(L"CAN1", L"FltT0", L""), L"-2147483648");
    CDeviceCfgDTU back(0);
    back.ReadFileIni(file);
    AccFilterCfg out;
    back.GetAccFilter(1, &out, nullptr);
    EXPECT_EQ(out.FltT[0], 0x80000000u);
}

TEST(DeviceCfgIniFamily, NetworkFilterListsByChannel) {
    CDeviceCfgDTUNet cfg(8);  // four channels
    cfg.SetFltList(0, {{0, 0, 1, 1}, {0, 0, 2, 2}}, 1, 1);
    cfg.SetFltList(1, {{1, 0, 3, 3}, {1, 1, 4, 4}, {1, 0, 5, 5}}, 0, 0);
    EXPECT_EQ(cfg.SetFltList(4, {}, 0, 0), 0);
    const IniDocument file = Parsed(FileForm(cfg));
    EXPECT_EQ(file.GetValue(L"GEN", L"FltCNT", L""), L"5");
    EXPECT_EQ(file.GetValue(L"Flt0", L"IdS", L""), L"1");
    EXPECT_EQ(file.GetValue(L"Flt4", L"IdS", L""), L"5");

    // Entries go back to their own channel; a channel no list has drops them;
    // FltCNT 0 empties every list.
    IniDocument doc = file;
    doc.SetValue(L"GEN", L"FltCNT", L"6");
    doc.SetValue(L"Flt5", L"Chnl", L"30");
    CDeviceCfgDTUNet back(8);
    back.ReadFileIni(doc);
    std::vector<CanIdRange> ch0, ch1;
    back.GetFltList(0, ch0, nullptr, nullptr);
    back.GetFltList(1, ch1, nullptr, nullptr);
    EXPECT_EQ(ch0.size(), 2u);
    ASSERT_EQ(ch1.size(), 3u);
    EXPECT_EQ(ch1[1].Ext, 1);
    doc.SetValue(L"GEN", L"FltCNT", L"0");
    back.ReadFileIni(doc);
    back.GetFltList(1, ch1, nullptr, nullptr);
    EXPECT_TRUE(ch1.empty());

    // A two-channel model writes only its own channels.
    CDeviceCfgDTUNet kw(10);
    kw.SetFltList(1, {{1, 0, 3, 3}}, 1, 1);
    const IniDocument kwFile = Parsed(FileForm(kw));
    EXPECT_EQ(kwFile.Sections().count(L"CAN2"), 0u);
    EXPECT_EQ(kwFile.GetValue(L"GEN", L"NChan", L""), L"2");
    EXPECT_EQ(kwFile.GetValue(L"GEN", L"FltCNT", L""), L"1");
}

TEST(DeviceCfgIniFamily, NetworkReaderDefaultsAreNotTheFactoryValues) {
    CDeviceCfgDTUNet cfg(12);
    cfg.ReadFileIni(Parsed("[GEN]\r\nDevType=12\r\n"));
    FileTransferCfg ft;
    cfg.GetParam(IDeviceCfg::ParamFileTransfer, &ft, sizeof ft);
    EXPECT_EQ(ft.Port, 22);
    EXPECT_EQ(ft.Path, "/shared/");
    EXPECT_EQ(ft.User, "tervix");
    EXPECT_EQ(cfg.GetFDuration(), 10);
    EXPECT_EQ(cfg.GetTmPd(), 10);
    cfg.ResetToDefaults();
    cfg.GetParam(IDeviceCfg::ParamFileTransfer, &ft, sizeof ft);
    EXPECT_EQ(ft.Port, 23);
    EXPECT_EQ(ft.Path, "");
    EXPECT_EQ(cfg.GetTmPd(), 50);
    // A buffer too small for the record is refused.
    EXPECT_EQ(cfg.GetParam(IDeviceCfg::ParamFileTransfer, &ft, 4), 0);
}

TEST(DeviceCfgIniFamily, MiniModel) {
    CDeviceCfgDTUMini cfg(5);  // one CAN channel, still both sections
    cfg.SetFltList(9, {{0, 0, 1, 1}, {0, 0, 2, 2}, {0, 0, 3, 3}}, 0, 7);
    const IniDocument file = Parsed(FileForm(cfg));
    const IniDocument device = Parsed(cfg.BuildDeviceImage());
    EXPECT_EQ(file.GetValue(L"GEN", L"NChan", L""), L"2");
    EXPECT_EQ(file.Sections().count(L"CAN1"), 1u);
    EXPECT_EQ(file.Sections().count(L"Flt2"), 1u);
    EXPECT_EQ(device.GetValue(L"GEN", L"FltCNT", L""), L"3");
    EXPECT_EQ(device.Sections().count(L"Flt0"), 0u);
    EXPECT_EQ(cfg.SetCanMode(0, 4), 0);
    EXPECT_EQ(cfg.SetCanMode(0, 1), 1);
    EXPECT_EQ(cfg.GetCanMode(0), 1);
    EXPECT_EQ(cfg.GetDiTmpd(1), 100);
    // Without [CAN1] the reader defaults apply.
    CDeviceCfgDTUMini back(5);
    back.ReadFileIni(Parsed("[GEN]\r\nFltCNT=1\r\n"));
    int baud = 0;
    back.GetCanBaud(1, &baud);
    EXPECT_EQ(baud, kMiniReaderBaud);
    EXPECT_EQ(back.GetCanMode(1), 0);
    EXPECT_EQ(back.GetCanEnable(1), 0);
    EXPECT_EQ(back.GetTmPd(), 10);
}

// The mini GEN keys: what a missing key reads as (not the factory value) and
// the narrow members' low bits.
TEST(DeviceCfgIniFamily, MiniGenKeysReadAndWrite) {
    struct Row {
        const wchar_t* key;
        const wchar_t* stored;  // nullptr: the key is missing
        int (*get)(CDeviceCfgDTUMini&);
        int expected;
    };
    const auto fltEn = [](CDeviceCfgDTUMini& c) {
        std::vector<CanIdRange> list;
        int on = -1;
        c.GetFltList(0, list, &on, nullptr);
        return on;
    };
    const Row rows[] = {
        {L"RcMode", nullptr, [](CDeviceCfgDTUMini& c) { return int{c.GetRcMode()}; }, 1},
        {L"RcErr", nullptr, [](CDeviceCfgDTUMini& c) { return int{c.GetRcErr()}; }, 1},
        {L"FSize", nullptr, [](CDeviceCfgDTUMini& c) { return int{c.GetFSize()}; }, 50},
        {L"CanMer", nullptr, [](CDeviceCfgDTUMini& c) { return c.GetCanMer(); }, 0},
        {L"TmPd", nullptr, [](CDeviceCfgDTUMini& c) { return c.GetTmPd(); }, 10},
        {L"TmNDA", nullptr, [](CDeviceCfgDTUMini& c) { return c.GetTmNDA(); }, 0},
        {L"PreVal", nullptr, [](CDeviceCfgDTUMini& c) { return c.GetPreVal(); }, 10},
        {L"PostVal", nullptr, [](CDeviceCfgDTUMini& c) { return c.GetPostVal(); }, 1},
        {L"FltEn", nullptr, fltEn, 0},
        {L"RcMode", L"258", [](CDeviceCfgDTUMini& c) { return int{c.GetRcMode()}; }, 2},
        {L"RcErr", L"-1", [](CDeviceCfgDTUMini& c) { return int{c.GetRcErr()}; }, 255},
        {L"FSize", L"65587", [](CDeviceCfgDTUMini& c) { return int{c.GetFSize()}; }, 51},
        {L"FltEn", L"3", fltEn, 3},
        {L"PostVal", L"-20", [](CDeviceCfgDTUMini& c) { return c.GetPostVal(); }, -20},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << PathToNative(r.key) << "=" << (r.stored ? PathToNative(r.stored) : "(none)"));
        CDeviceCfgDTUMini cfg(1);
        IniDocument doc;
        doc.SetValue(L"GEN", L"DevType", L"1");
        if (r.stored) doc.SetValue(L"GEN", r.key, r.stored);
        cfg.ReadFileIni(doc);
        EXPECT_EQ(r.get(cfg), r.expected);
    }
    CDeviceCfgDTUMini missing(1);
    missing.ReadDeviceIni(Parsed("[GEN]\r\nDevType=1\r\n"));
    EXPECT_EQ(missing.GetTmNDAUD(), L"0000000000000000");
}

TEST(DeviceCfgIniFamily, CountsFromFilesAreBoundedAndNegativeReadsNone) {
    // Counts far beyond what a model holds read at its maximum; negatives read none.
    struct Row {
        int index;
        const wchar_t* key;
        const wchar_t* value;
        size_t expected;
    } rows[] = {
        {7, L"TrgCnt", L"100000", kTriggerListMax},
        {7, L"TrgCnt", L"-3", 0},
        {7, L"TimerTrgCnt", L"2000000000", 2 * kTimerIdsPerChannel},
        {11, L"TimerTrgCnt", L"5000", 4 * kTimerIdsPerChannel},
        {7, L"NetFltCnt", L"99999", kNetFltListMax},
        {11, L"NetFltCnt", L"-1", 0},
        {11, L"FltCNT", L"1000000", kNetFilterRangeLimit},
        {1, L"FltCNT", L"1000", 128},
        {5, L"FltCNT", L"1000", 64},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.index << " " << PathToNative(r.key) << "=" << PathToNative(r.value));
        auto cfg = MakeIni(r.index);
        IniDocument doc;
        doc.SetValue(L"GEN", r.key, r.value);
        cfg->ReadFileIni(doc);
        std::vector<CanIdCondition> list;
        std::vector<CanIdRange> ranges;
        size_t got = 0;
        if (std::wstring(r.key) == L"TrgCnt") cfg->GetTrgList(list), got = list.size();
        if (std::wstring(r.key) == L"TimerTrgCnt") cfg->GetTimerTrgList(list), got = list.size();
        if (std::wstring(r.key) == L"NetFltCnt") cfg->GetNetFltList(list), got = list.size();
        if (std::wstring(r.key) == L"FltCNT") {
            cfg->GetFltList(0, ranges, nullptr, nullptr);  // every range is channel 0
            got = ranges.size();
        }
        EXPECT_EQ(got, r.expected);
    }
    CDeviceCfgDTU dtu(0);
    dtu.ReadFileIni(Parsed("[CAN0]\r\nFltCNT=-4\r\n[CAN1]\r\nFltCNT=40\r\n"));
    AccFilterCfg f;
    int count = -1;
    dtu.GetAccFilter(0, &f, &count);
    EXPECT_EQ(count, 0);
    dtu.GetAccFilter(1, &f, &count);
    EXPECT_EQ(count, 8);
    CDeviceCfgDTUNet net(10);  // two channels: 128 ranges
    net.ReadFileIni(Parsed("[FlipOver]\r\nCount=100000\r\n"));
    std::vector<CanIdRange> flip;
    net.GetFlipOverList(flip);
    EXPECT_EQ(flip.size(), 2u * kRangesPerChannel);
}

TEST(DeviceCfgIniFamily, NetworkFieldsNoResetSetsStartAtZero) {
    CDeviceCfgDTUNet cfg(11);
    const IniDocument file = Parsed(FileForm(cfg));
    EXPECT_EQ(file.GetValue(L"NetFlt", L"TmPd", L""), L"0");
    EXPECT_EQ(file.GetValue(L"NetFlt", L"TmNDA", L""), L"0");
    EXPECT_EQ(file.GetValue(L"Iot", L"AutoSyncInterval", L""), L"0");
    EXPECT_EQ(file.GetValue(L"Iot", L"AutoSyncTolerance", L""), L"0");
    EXPECT_EQ(file.Sections().count(L"Ftp"), 0u);  // both set flags off
    EXPECT_EQ(file.GetValue(L"NetInfo", L"DHCP", L""), L"1");
    EXPECT_EQ(file.GetValue(L"CAN3", L"BpsSeg1", L""), L"9");
}

// A reset after a file was read gives what a new configuration of the model
// has, also for the values no setter of the class reaches: the network
// filter's timer and the [Iot] time synchronisation.
TEST(DeviceCfgIniFamily, ResetAfterReadingAFileGivesTheNewConfigurationsValues) {
    const std::pair<const wchar_t*, const wchar_t*> keys[] = {
        {L"NetFlt", L"TmPd"},         {L"NetFlt", L"TmNDA"},       {L"NetFlt", L"TmNDAUD"},
        {L"Iot", L"AutoSyncTime"},    {L"Iot", L"AutoSyncInterval"}, {L"Iot", L"AutoSyncTolerance"},
    };
    const std::string read = "[NetFlt]\r\nTmPd=700\r\nTmNDA=2\r\nTmNDAUD=0102030405060708\r\n"
                             "[Iot]\r\nAutoSyncTime=1\r\nAutoSyncInterval=99\r\nAutoSyncTolerance=5\r\n";
    for (int index : {0, 2, 3, 4, 6, 7, 9, 8, 10, 11, 12}) {
        SCOPED_TRACE(index);
        const IniDocument fresh = Parsed(FileForm(*MakeIni(index)));
        auto cfg = MakeIni(index);
        cfg->ReadFileIni(Parsed(read));
        cfg->ResetToDefaults();
        const IniDocument reset = Parsed(FileForm(*cfg));
        for (const auto& [section, key] : keys) {
            SCOPED_TRACE(std::wstring(section) + L"/" + key);
            EXPECT_EQ(reset.GetValue(section, key, L"?"), fresh.GetValue(section, key, L"!"));
        }
    }
}

// The quota flag lives in the configuration only: a reset sets it to 1, no form writes it and a load leaves it.
TEST(DeviceCfgIniFamily, QuotaFlagIsResetToOneAndStoredNowhere) {
    for (int model : {0, 3, 8, 11}) {
        SCOPED_TRACE("model " + std::to_string(model));
        auto cfg = MakeIni(model);
        cfg->SetQuotaFlag(7);
        cfg->ResetToDefaults();
        EXPECT_EQ(cfg->GetQuotaFlag(), 1);
        const std::string file = FileForm(*cfg);
        EXPECT_EQ(Parsed(file).GetValue(L"Quota", L"Flag", L"(none)"), L"(none)");
        auto again = MakeIni(model);
        again->SetQuotaFlag(7);
        testkit::TempDir dir;
        const std::string path = dir.file("quota.dtu");
        ASSERT_TRUE(testkit::WriteFile(path, file));
        ASSERT_TRUE(again->LoadFromFile(PathFromNative(path)));
        EXPECT_EQ(again->GetQuotaFlag(), 7);
    }
}

// Files and transfers -----------------------------------------------------------------------------------

TEST(DeviceCfgIniFamily, SaveIsCheckedAndLeavesNoHalfFile) {
    testkit::TempDir dir;
    CDeviceCfgDTU cfg(0);
    EXPECT_FALSE(cfg.SaveToFile(PathFromNative(dir.file("missing/dir/x.dtu"))));
    EXPECT_FALSE(cfg.ExportDeviceFile(PathFromNative(dir.file("missing/dir/x.dtu"))));
    EXPECT_FALSE(cfg.LoadFromFile(PathFromNative(dir.file("none.dtu"))));
    // An existing file is replaced whole.
    const std::string path = dir.file("x.dtu");
    ASSERT_TRUE(testkit::WriteFile(path, std::string(100000, 'z')));
    ASSERT_TRUE(cfg.SaveToFile(PathFromNative(path)));
    EXPECT_EQ(testkit::ReadFile(path), FileForm(cfg));
    ASSERT_TRUE(cfg.ExportDeviceFile(PathFromNative(path)));
    EXPECT_EQ(testkit::ReadFile(path), cfg.BuildDeviceImage());
}

TEST(DeviceCfgIniFamily, TextsWithoutAnySectionOfTheFamilyAreRefused) {
    testkit::TempDir dir;
    testkit::FakeDeviceManager fake;
    testkit::ScopedDeviceMgr install(&fake);
    const std::string fdJson = "{\"DevName\": \"fd\", \"DevType\": 114, \"CAN\": {}}";
    const std::string notConfigurations[] = {
        "", "{}", fdJson, std::string("\x00\xFF\x13[GEN\x01\r\n\x7F", 10), "[Other]\r\nDevName=x\r\n",
        "[GEN]\r\n",  // the section, but not one key of it
    };
    for (int index : {0, 1, 11}) {
        auto cfg = MakeIni(index);
        cfg->SetDevName(L"keep me");
        cfg->SetTmPd(123);
        const std::string before = FileForm(*cfg);
        for (const std::string& text : notConfigurations) {
            SCOPED_TRACE(std::to_string(index) + ": " + text);
            const std::string path = dir.file("x.dtu");
            ASSERT_TRUE(testkit::WriteFile(path, text));
            EXPECT_FALSE(cfg->LoadFromFile(PathFromNative(path)));
            EXPECT_EQ(FileForm(*cfg), before);
            fake.deviceImage = text;
            EXPECT_EQ(cfg->UploadFromDevice(1), 0);
            EXPECT_EQ(FileForm(*cfg), before);
        }
        // One section of the family is enough; what it lacks takes the defaults.
        const std::string path = dir.file("gen.dtu");
        ASSERT_TRUE(testkit::WriteFile(path, "[GEN]\r\nTmPd=9\r\n"));
        EXPECT_TRUE(cfg->LoadFromFile(PathFromNative(path)));
        EXPECT_EQ(cfg->GetTmPd(), 9);
        // Whatever ends its lines.
        ASSERT_TRUE(testkit::WriteFile(path, "[GEN]\nTmPd=8\n"));
        EXPECT_TRUE(cfg->LoadFromFile(PathFromNative(path)));
        EXPECT_EQ(cfg->GetTmPd(), 8);
    }
}

TEST(DeviceCfgIniFamily, DownloadHandsTheGoldenDeviceFormToTheDeviceManager) {
    const struct {
        int index;
        const char* golden;
    } rows[] = {{7, "dtu_kd3"}, {1, "mini_kb2"}, {11, "net_ke3"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.golden);
        testkit::FakeDeviceManager fake;
        fake.device.ConnKind = r.index == 11 ? DevConnTervixNet : DevConnUsb;
        testkit::ScopedDeviceMgr install(&fake);
        auto cfg = MakeIni(r.index);
        EXPECT_EQ(cfg->DownloadToDevice(1), 1);
        ASSERT_EQ(fake.writtenImages.size(), 1u);
        const std::string golden = testkit::ReadFile(kGoldenDir + r.golden + "_device.dtu");
        EXPECT_TRUE(fake.writtenImages[0] == golden) << FirstDifference(fake.writtenImages[0], golden);
        EXPECT_EQ(fake.writtenNetInfo.size(), r.index == 11 ? 1u : 0u);
    }
}

TEST(DeviceCfgIniFamily, UploadReadsTheDeviceForm) {
    testkit::FakeDeviceManager fake;
    testkit::ScopedDeviceMgr install(&fake);
    CDeviceCfgDTU cfg(3);
    EXPECT_EQ(cfg.UploadFromDevice(1), 0);  // no configuration on the device
    EXPECT_EQ(cfg.GetTmPd(), 40);
    CDeviceCfgDTU device(3);
    device.SetTmPd(777);
    device.SetTrgMode(1);
    fake.deviceImage = device.BuildDeviceImage();
    EXPECT_EQ(cfg.UploadFromDevice(1), 1);
    EXPECT_EQ(cfg.GetTmPd(), 777);
    std::vector<CanIdCondition> list;
    cfg.GetTrgList(list);
    EXPECT_TRUE(list.empty());

    // The network model also reads the interface settings; their failure
    // leaves the stored record and the upload still succeeds.
    fake.device.ConnKind = DevConnTervixNet;
    CDeviceCfgDTUNet net(11);
    CDeviceCfgDTUNet source(11);
    source.SetDevName(L"ke3");
    fake.deviceImage = source.BuildDeviceImage();
    EXPECT_EQ(net.UploadFromDevice(1), 1);
    EXPECT_EQ(net.GetDevName(), L"ke3");
    NetInfoRecord info;
    info.Ip = L"192.168.1.7";
    fake.netInfo = info;
    EXPECT_EQ(net.UploadFromDevice(1), 1);
    net.GetNetInfo(&info);
    EXPECT_EQ(info.Ip, L"192.168.1.7");
    // The cloud push hands the same device form to the batch.
    fake.batchResult = 7;
    EXPECT_EQ(net.DownloadViaCloud(2), 7);
    ASSERT_EQ(fake.batchImages.size(), 1u);
    EXPECT_EQ(fake.batchImages[0].first, 2);
    EXPECT_EQ(fake.batchImages[0].second, net.BuildDeviceImage());
}

// Default files --------------------------------------------------------------------------------------------

TEST(DeviceCfgIniFamily, ShippedDefaultFilesAreTheFactoryValues) {
    for (int index = 0; index < kDeviceModelCount; ++index) {
        auto cfg = MakeIni(index);
        if (!cfg) continue;
        const std::string name = PathToNative(GetModelDefaultConfigFile(index));
        SCOPED_TRACE(name);
        const std::string bytes = FileForm(*cfg);
        ExpectFileBytes(kShippedDir + name, bytes);
        if (UpdateGolden()) continue;
        // The build copies them beside the program.
        const std::string shipped = testkit::BinDir() + "/config/" + name;
        ASSERT_TRUE(fs::exists(shipped)) << shipped;
        const std::string copy = testkit::ReadFile(shipped);
        EXPECT_TRUE(copy == bytes) << FirstDifference(copy, bytes);
        // And a model loads its own file back unchanged, every line read.
        auto loaded = MakeIni(index);
        ASSERT_TRUE(loaded->LoadFromFile(PathFromNative(shipped)));
        EXPECT_EQ(FileForm(*loaded), bytes);
        for (const IniUnreadLine& u : loaded->UnreadLines())
            ADD_FAILURE() << "named: line " << u.line << " [" << plat::WideToUtf8(u.section) << "] "
                          << plat::WideToUtf8(u.key) << " (" << static_cast<int>(u.problem) << ")";
    }
}

}  // namespace

namespace {

// A file whose line ends were damaged on the way: a CR turned into a stray
// byte, a line ended by LF alone. The key keeps the value its line shows,
// without the stray byte (named), and is written again on the next save.
TEST(DeviceCfgIniFamily, ALineEndedByLfAloneKeepsItsKey) {
    testkit::TempDir dir;
    std::string bytes = testkit::ReadFile(kGoldenDir + "dtu_kd3_file.dtu");
    const auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, from.size(), to);
    };
    replace("CircleCLat=0.000000\r\n", std::string("CircleCLat=1.500000\x05\n"));
    replace("DevName=TERVIX-KD3\r\n", "DevName=T\n");
    ASSERT_TRUE(testkit::WriteFile(dir.file("stray.dtu"), bytes));
    CDeviceCfgDTU cfg(7);
    ASSERT_TRUE(cfg.LoadFromFile(PathFromNative(dir.file("stray.dtu"))));
    EXPECT_EQ(cfg.GetDevName(), L"T");
    const std::vector<IniUnreadLine> unread = cfg.UnreadLines();
    EXPECT_TRUE(std::any_of(unread.begin(), unread.end(), [](const IniUnreadLine& u) {
        return u.problem == ini::LineProblem::ControlInValue && u.section == L"DO0" && u.key == L"CircleCLat";
    }));
    ASSERT_TRUE(cfg.SaveToFile(PathFromNative(dir.file("saved.dtu"))));
    const IniDocument doc = Parsed(testkit::ReadFile(dir.file("saved.dtu")));
    EXPECT_EQ(doc.GetValue(L"GEN", L"DevName", L"(missing)"), L"T");
    EXPECT_EQ(doc.GetValue(L"DO0", L"CircleCLat", L"(missing)"), L"1.500000");
    EXPECT_EQ(doc.GetValue(L"GEN", L"DevType", L"(missing)"), L"7");
}

// A value written otherwise than a save writes it but the same value (a
// hand or another tool writes "12.5" for 12.500000, "0" for 0.000000, "011"
// for 11) is held as written: it loads with nothing named. A value its
// setting's rule takes as another is named with what is held.
TEST(DeviceCfgIniFamily, TheSameValueWrittenOtherwiseLoadsSilently) {
    testkit::TempDir dir;
    const std::string golden = testkit::ReadFile(kGoldenDir + "dtu_kd3_file.dtu");
    struct Case {
        const char* from;
        const char* to;
        std::vector<std::wstring> named;  // "[section] key" of each line named
    };
    const Case cases[] = {
        {"CircleCLat=0.000000\r\n", "CircleCLat=12.5\r\n", {}},
        {"CircleCLong=0.000000\r\n", "CircleCLong=0\r\n", {}},
        {"CircleRadius=500.000000\r\n", "CircleRadius=+500.0\r\n", {}},
        {"BpsBRP=11\r\n", "BpsBRP=011\r\n", {}},
        {"LPort=1080\r\n", "LPort=0\r\n", {L"[NET] LPort"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        std::string bytes = golden;
        const size_t at = bytes.find(c.from);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, std::string(c.from).size(), c.to);
        ASSERT_TRUE(testkit::WriteFile(dir.file("other.dtu"), bytes));
        CDeviceCfgDTU cfg(7);
        ASSERT_TRUE(cfg.LoadFromFile(PathFromNative(dir.file("other.dtu"))));
        std::vector<std::wstring> named;
        for (const IniUnreadLine& u : cfg.UnreadLines()) named.push_back(L"[" + u.section + L"] " + u.key);
        EXPECT_EQ(named, c.named);
    }
}

// What a load names: the problem, section and key of each line.
std::vector<std::string> Named(const std::vector<IniUnreadLine>& unread) {
    std::vector<std::string> out;
    for (const IniUnreadLine& u : unread)
        out.push_back(std::to_string(static_cast<int>(u.problem)) + " [" + plat::WideToUtf8(u.section) + "] " +
                      plat::WideToUtf8(u.key));
    return out;
}

// Whatever ends its lines (CR LF, LF, CR, or a mix that an editor or a copy
// between systems left), a file loads as its lines say: the key after a line
// ended by LF alone keeps its value instead of taking its default on save, and
// the file-type check knows the file. Seeded mixes of the three ends over a file
// in which most keys hold a value other than their default.
TEST(DeviceCfgIniFamily, EveryFormOfLineEndReadsTheSameLines) {
    testkit::TempDir dir;
    std::string crlf = testkit::ReadFile(kGoldenDir + "dtu_kd3_file.dtu");
    for (size_t at = 0; (at = crlf.find("=0\r\n", at)) != std::string::npos; at += 4) crlf[at + 1] = '1';
    ASSERT_NE(crlf.find("BpsSWJ=1\r\n"), std::string::npos);
    const std::string path = dir.file("ends.dtu");
    ASSERT_TRUE(testkit::WriteFile(path, crlf));
    CDeviceCfgDTU reference(7);
    ASSERT_TRUE(reference.LoadFromFile(PathFromNative(path)));
    const std::string expected = FileForm(reference);
    ASSERT_EQ(Parsed(expected).GetValue(L"CAN1", L"BpsSWJ", L"(missing)"), L"1");

    std::vector<std::string> lines;
    for (size_t from = 0, end; (end = crlf.find("\r\n", from)) != std::string::npos; from = end + 2)
        lines.push_back(crlf.substr(from, end - from));
    const auto withEnds = [&](auto pick) {
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i) text += lines[i] + pick(i);
        return text;
    };
    std::vector<std::pair<std::string, std::string>> forms = {
        {"LF", withEnds([](size_t) { return "\n"; })},
        {"CR", withEnds([](size_t) { return "\r"; })},
        {"LF on every other line", withEnds([](size_t i) { return i % 2 ? "\n" : "\r\n"; })},
    };
    std::mt19937 random(77);
    for (int seed = 0; seed < 20; ++seed) {
        static const char* const kEnds[] = {"\r\n", "\n", "\r"};
        forms.emplace_back("mix " + std::to_string(seed), withEnds([&](size_t) { return kEnds[random() % 3]; }));
    }
    // The byte-order mark some editors put before the text is the mark: read
    // as text, it ran into "[CAN0]" and CAN0's settings took their defaults.
    for (size_t i = 0, n = forms.size(); i < n; i += 4)
        forms.emplace_back("a byte-order mark and " + forms[i].first, "\xEF\xBB\xBF" + forms[i].second);
    forms.emplace_back("a byte-order mark", "\xEF\xBB\xBF" + crlf);
    for (const auto& [what, text] : forms) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(testkit::WriteFile(path, text));
        EXPECT_EQ(DetectConfigFileType(PathFromNative(path)), 7);
        CDeviceCfgDTU cfg(7);
        ASSERT_TRUE(cfg.LoadFromFile(PathFromNative(path)));
        const std::string saved = FileForm(cfg);
        EXPECT_TRUE(saved == expected) << FirstDifference(saved, expected);
        // What the load names is what it names in the file with CR LF alone.
        EXPECT_EQ(Named(cfg.UnreadLines()), Named(reference.UnreadLines()));
    }
}

// A text value is its bytes: in the legacy code page, in UTF-8, in Latin-1
// or bytes the code page does not decode, it is held as the file writes it
// and written again so, in the file form and the device form, with nothing
// named. Read as the code page's characters, "Caf\xE9" and undecodable bytes
// were written back with '?'.
TEST(DeviceCfgIniFamily, TextsOfAnyCodePageAreHeldAsTheirBytes) {
    testkit::TempDir dir;
    const std::string path = dir.file("texts.dtu");
    struct Key {
        int model;
        const char* section;
        const char* key;
        bool device;  // the device form carries it
    };
    const Key keys[] = {
        {7, "GEN", "DevName", true},    {7, "Iot", "Url", true},       {7, "NET1", "RAddr", true},
        {7, "WIFI", "Ip", true},        {7, "Firmware", "Path", false}, {11, "NetInfo", "DNS", false},
        {11, "STATE", "RAddr", true},   {11, "FTrans", "UName", true},
    };
    for (const Key& k : keys) {
        const std::string shipped = testkit::ReadFile(kShippedDir + PathToNative(GetModelDefaultConfigFile(k.model)));
        const size_t section = shipped.find("[" + std::string(k.section) + "]\r\n");
        ASSERT_NE(section, std::string::npos) << k.section;
        const size_t line = shipped.find("\r\n" + std::string(k.key) + "=", section) + 2;
        ASSERT_NE(line, std::string::npos + 2) << k.key;
        const size_t value = line + std::string(k.key).size() + 1;
        for (const ForeignText& t : ForeignTexts()) {
            SCOPED_TRACE(std::string(k.section) + "/" + k.key + " in " + t.kind + ": " + EscapedBytes(t.bytes));
            std::string text = shipped;
            text.replace(value, text.find("\r\n", value) - value, t.bytes);
            ASSERT_TRUE(testkit::WriteFile(path, text));
            std::unique_ptr<CDeviceCfgIni> cfg = MakeIni(k.model);
            ASSERT_TRUE(cfg->LoadFromFile(PathFromNative(path)));
            for (const IniUnreadLine& u : cfg->UnreadLines())
                ADD_FAILURE() << "named: [" << plat::WideToUtf8(u.section) << "] " << plat::WideToUtf8(u.key);
            const std::string written = "\r\n" + std::string(k.key) + "=" + t.bytes + "\r\n";
            const std::string file = FileForm(*cfg);
            const size_t at = file.find("[" + std::string(k.section) + "]\r\n");
            EXPECT_NE(file.find(written, at), std::string::npos) << EscapedBytes(file.substr(file.find(
                "\r\n" + std::string(k.key) + "=", at), 40));
            if (k.device) {
                EXPECT_NE(cfg->BuildDeviceImage().find(written), std::string::npos);
            }
        }
    }
}

// A file in which most keys hold a value other than their default, CAN1's
// BpsBRP among them (7, the default 11), as the model saves it: every line of
// it is read.
std::string VariedKd3File(const testkit::TempDir& dir) {
    std::string crlf = testkit::ReadFile(kGoldenDir + "dtu_kd3_file.dtu");
    for (size_t at = 0; (at = crlf.find("=0\r\n", at)) != std::string::npos; at += 4) crlf[at + 1] = '1';
    const size_t can1 = crlf.find("[CAN1]\r\n");
    const size_t brp = crlf.find("BpsBRP=11\r\n", can1);
    if (can1 != std::string::npos && brp != std::string::npos) crlf.replace(brp, 9, "BpsBRP=7");
    const std::string path = dir.file("varied.dtu");
    testkit::WriteFile(path, crlf);
    CDeviceCfgDTU cfg(7);
    if (!cfg.LoadFromFile(PathFromNative(path))) return {};
    return FileForm(cfg);
}

// One stray byte or a few at a section line, the way a hand edit or a cut
// copy leaves them. Blanks and control bytes after the ']' leave the section
// read as it stands; damage anywhere else in the line is named by the load
// with its line, never taken silently for the section's defaults.
TEST(DeviceCfgIniFamily, DamageAtSectionLinesIsReadAsTheSectionOrNamed) {
    testkit::TempDir dir;
    const std::string path = dir.file("damaged.dtu");
    const std::string clean = VariedKd3File(dir);
    ASSERT_TRUE(testkit::WriteFile(path, clean));
    CDeviceCfgDTU reference(7);
    ASSERT_TRUE(reference.LoadFromFile(PathFromNative(path)));
    for (const IniUnreadLine& u : reference.UnreadLines())
        ADD_FAILURE() << "named: line " << u.line << " [" << plat::WideToUtf8(u.section) << "] "
                      << plat::WideToUtf8(u.key) << " (" << static_cast<int>(u.problem) << ")";
    CanBitTiming can1Timing;
    ASSERT_EQ(reference.GetCanTiming(1, &can1Timing), 1);
    ASSERT_EQ(can1Timing.BpsBRP, 7);
    const std::string expected = FileForm(reference);

    // Where each section line starts, and its line number from 1.
    std::vector<std::pair<size_t, size_t>> heads;
    for (size_t at = 0, line = 1; at < clean.size(); ++line) {
        if (clean[at] == '[') heads.emplace_back(at, line);
        const size_t end = clean.find("\r\n", at);
        if (end == std::string::npos) break;
        at = end + 2;
    }
    ASSERT_GT(heads.size(), 20u);

    struct Damage {
        std::string what;
        size_t head;     // index into heads
        size_t offset;   // from the '[' (the ']' is at the line's length - 1)
        std::string bytes;
    };
    const size_t can1 = static_cast<size_t>(
        std::find_if(heads.begin(), heads.end(), [&](auto& h) { return clean.compare(h.first, 7, "[CAN1]\r") == 0; }) -
        heads.begin());
    ASSERT_LT(can1, heads.size());
    std::vector<Damage> damages = {
        {"a trailing space", can1, 6, " "},
        {"a NUL", can1, 6, std::string(1, '\0')},
        {"a tab and a DEL", can1, 6, "\t\x7f"},
        {"an indent", can1, 0, " "},
        {"a control byte in the name", can1, 3, "\x01"},
        {"a line break in the name", can1, 3, "\n"},
        {"a space in the name", can1, 3, " "},
        {"a letter after the ']'", can1, 6, "x"},
    };
    std::mt19937 random(2111);
    const char kStray[] = {' ', '\t', '\0', '\x01', '\x1b', '\x7f', '\r', '\n', 'x', '[', ']', '='};
    for (int round = 0; round < 300; ++round) {
        const size_t head = random() % heads.size();
        const size_t length = clean.find("\r\n", heads[head].first) - heads[head].first;
        const size_t offset = random() % (length + 1);
        std::string bytes;
        for (size_t n = 1 + random() % 3; n > 0; --n) bytes += kStray[random() % sizeof kStray];
        damages.push_back({"seeded " + std::to_string(round), head, offset, bytes});
    }

    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::string text = clean;
        const auto [at, line] = heads[d.head];
        text.insert(at + d.offset, d.bytes);
        ASSERT_TRUE(testkit::WriteFile(path, text));
        CDeviceCfgDTU cfg(7);
        const size_t length = clean.find("\r\n", at) - at;
        // Blanks and control bytes after the ']' (a line break starts a line of its own).
        const bool afterBracket =
            d.offset == length && std::all_of(d.bytes.begin(), d.bytes.end(), [](char c) {
                const auto u = static_cast<unsigned char>(c);
                return c != '\r' && c != '\n' && (u <= 0x20 || u == 0x7F);
            });
        // A text that lost every section of the family is no configuration: refused, nothing taken.
        if (!cfg.LoadFromFile(PathFromNative(path))) {
            EXPECT_FALSE(afterBracket);
            continue;
        }
        const std::string saved = FileForm(cfg);
        const std::vector<IniUnreadLine> unread = cfg.UnreadLines();
        if (afterBracket) {
            EXPECT_TRUE(saved == expected) << FirstDifference(saved, expected);
            EXPECT_TRUE(unread.empty()) << unread.size() << " lines named, the first " << unread.front().line;
            continue;
        }
        if (saved == expected) continue;
        // Not read as it stood: the load names the damaged line (or the line a
        // break cut from it), or the section or key nobody read that it left
        // behind (by name: the reader, not the parse, knows those).
        const bool named = std::any_of(unread.begin(), unread.end(), [&](const IniUnreadLine& u) {
            return (u.line >= line && u.line <= line + 3) || u.problem == ini::LineProblem::UnknownSection ||
                   u.problem == ini::LineProblem::UnknownKey;
        });
        std::string told;
        for (const IniUnreadLine& u : unread)
            told += " " + std::to_string(u.line) + "[" + plat::WideToUtf8(u.section) + "]" + plat::WideToUtf8(u.key);
        EXPECT_TRUE(named) << "line " << line << ", damage at " << d.offset << " of " << EscapedBytes(d.bytes)
                           << "; named:" << told << "; " << FirstDifference(saved, expected);
    }

    // An indented section line is its section: read as a key it poured CAN1's
    // keys into CAN0.
    std::string indented = clean;
    indented.insert(heads[can1].first, " ");
    ASSERT_TRUE(testkit::WriteFile(path, indented));
    CDeviceCfgDTU cfg(7);
    ASSERT_TRUE(cfg.LoadFromFile(PathFromNative(path)));
    EXPECT_TRUE(cfg.UnreadLines().empty());
    EXPECT_EQ(FileForm(cfg), expected);
    // The named line tells its section and key.
    std::string cutHead = clean;
    cutHead.erase(heads[can1].first + 5, 1);
    ASSERT_TRUE(testkit::WriteFile(path, cutHead));
    CDeviceCfgDTU cut(7);
    ASSERT_TRUE(cut.LoadFromFile(PathFromNative(path)));
    ASSERT_FALSE(cut.UnreadLines().empty());
    EXPECT_EQ(cut.UnreadLines().front(), (IniUnreadLine{ini::LineProblem::NoEquals, heads[can1].second, L"CAN0", L"[CAN1"}));
}

}  // namespace
