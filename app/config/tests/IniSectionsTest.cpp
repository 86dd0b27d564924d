// The INI section readers and writers of the TERVIX family: number edges,
// reader defaults, encoded keys and the bounds of counts read from files.
#include "app/config/IniChannelSections.h"
#include "app/config/IniIoSections.h"
#include "app/config/IniNetSections.h"
#include "app/config/IniTriggerSections.h"
#include "app/config/IniUploadSections.h"
#include "ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// Unsigned values must reach the text as unsigned decimals over their full width, and come back
// without being cut to a signed or narrower type.
TEST(IniSections, NumberEdges) {
    IniDocument doc;
    CanIdCondition cond;
    cond.DataMask = std::numeric_limits<std::uint64_t>::max();
    cond.DataFilter = 0xFF;
    IniWrite(doc, CanIdConditionDesc(), cond, L"TRG0");
    EXPECT_EQ(doc.GetValue(L"TRG0", L"DataMask", L""), L"18446744073709551615");
    EXPECT_EQ(doc.GetValue(L"TRG0", L"DataFilter", L""), L"255");
    CanIdCondition back;
    // The all-ones mask is the value that shows a loss: a reader limited to signed 64-bit numbers
    // could not return 18446744073709551615.
    IniRead(doc, CanIdConditionDesc(), back, L"TRG0");
    EXPECT_EQ(back.DataMask, cond.DataMask);

    TimeoutDetectCfg dst;
    dst.Num = 1;
    dst.Rules[0].Period = 0xFFFFFFFFu;
    // 0x80000000 is the first value a signed 32-bit conversion would write as negative, and the
    // all-ones period above would come out as -1.
    dst.Rules[0].ID = 0x80000000u;
    IniWriteTimeoutDetect(doc, dst);
    EXPECT_EQ(doc.GetValue(L"DST0", L"Period", L""), L"4294967295");
    EXPECT_EQ(doc.GetValue(L"DST0", L"ID", L""), L"2147483648");  // unsigned keys stay unsigned
    TimeoutDetectCfg dstBack;
    IniReadTimeoutDetect(doc, dstBack);
    EXPECT_EQ(dstBack.Rules[0].Period, 0xFFFFFFFFu);

    // 8- and 16-bit fields keep the low bits of the number read.
    CanChannelCfg ch;
    // 70000 is 65536 + 4464, so the 16-bit BpsBRP keeps 4464; 384 is 256 + 128, so the 8-bit Mode
    // keeps 128. BpsSeg1 has no key here and shows what a missing key gives.
    IniRead(Doc(L"[CAN0]\r\nBpsBRP=70000\r\nMode=384\r\n"), CanChannelIniDesc(), ch, L"CAN0");
    EXPECT_EQ(ch.Timing.BpsBRP, 4464);
    EXPECT_EQ(ch.Mode, 128);
    EXPECT_EQ(ch.Timing.BpsSeg1, 3);  // reader default
}

// The Type of a condition decides which keys its section gets. Each row names one key that kind
// must write and one that belongs to other kinds.
TEST(IniSections, ConditionKindsCarryTheirOwnKeys) {
    struct Row {
        int type;
        const wchar_t* present;
        const wchar_t* absent;
    } rows[] = {{0, L"DataLen", L"DiType"}, {1, L"Chnl", L"Op"}, {2, L"Type", L"Chnl"}, {3, L"DiType", L"IdS"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        IniDocument doc;
        CanIdCondition c;
        c.Type = r.type;
        // Op and IdS are set for every kind, so that their absence under kinds 1 and 3 follows
        // from the kind and not from an unset field.
        c.Op = 1;
        c.IdS = 1;
        IniWrite(doc, CanIdConditionDesc(), c, L"T");
        // The fallback "-" stands for a missing key; a key that was written with the value 0
        // therefore still counts as present.
        EXPECT_NE(doc.GetValue(L"T", r.present, L"-"), L"-");
        EXPECT_EQ(doc.GetValue(L"T", r.absent, L"-"), L"-");
    }
    // Reading keeps the fields the kind does not carry.
    CanIdCondition keep;
    keep.IdL = 77;
    IniRead(Doc(L"[T]\r\nType=2\r\n"), CanIdConditionDesc(), keep, L"T");
    EXPECT_EQ(keep.Type, 2);
    EXPECT_EQ(keep.IdL, 77);
    CanIdCondition rule;
    // Filter rules are read into the same condition type through another descriptor. Ext is
    // brought down to a flag there: 5 in the file becomes 1.
    IniRead(Doc(L"[N]\r\nType=0\r\nExt=5\r\n"), NetFltRuleDesc(), rule, L"N");
    EXPECT_EQ(rule.Ext, 1);
}

// Counts come from a file and decide how many entries are handled, so readers force them into the
// range from 0 to the capacity: 100 messages become 64, and -5 becomes 0.
TEST(IniSections, CountsAreBounded) {
    struct Row {
        const wchar_t* text;
        int expected;
    } send[] = {{L"[PSend]\r\nNum=3\r\n", 3}, {L"[PSend]\r\nNum=100\r\n", 64}, {L"[PSend]\r\nNum=-5\r\n", 0}};
    for (const Row& r : send) {
        AutoSendCfg cfg;
        IniReadAutoSend(Doc(r.text), cfg);
        EXPECT_EQ(cfg.Num, r.expected);
    }
    DataDetectCfg ds;
    // 20 is cut to 16, and the last rule, index 15, must still be read; a bound that is off by one
    // would lose DS15.
    IniReadDataDetect(Doc(L"[DS]\r\nNum=20\r\n[DS15]\r\nChn=3\r\n"), ds);
    EXPECT_EQ(ds.Num, 16);
    EXPECT_EQ(ds.Rules[15].Chn, 3);
    // The record is reused with Num at 16, so the 0 shows that a negative count replaces the old
    // one and does not leave it standing.
    IniReadDataDetect(Doc(L"[DS]\r\nNum=-2\r\n"), ds);
    EXPECT_EQ(ds.Num, 0);
    FlipOverCfg flip;
    // The caller passes the limit for this list. Count=2 makes two ranges although only FlipOver0
    // has a section; the second one gets the default IdS of 0.
    IniReadFlipOver(Doc(L"[FlipOver]\r\nCount=2\r\n[FlipOver0]\r\nIdS=9\r\n"), flip, 64);
    ASSERT_EQ(flip.Ranges.size(), 2u);
    EXPECT_EQ(flip.Ranges[1].IdS, 0u);
    // Ranges grows with the count, so without the limit this one number would ask for over two
    // billion elements.
    IniReadFlipOver(Doc(L"[FlipOver]\r\nCount=2147483647\r\n"), flip, 64);
    EXPECT_EQ(flip.Ranges.size(), 64u);
    // A negative Num writes no entry sections.
    IniDocument doc;
    AutoSendCfg bad;
    bad.Num = -1;
    IniWriteAutoSend(doc, bad);
    EXPECT_EQ(doc.GetValue(L"PSend", L"Num", L""), L"0");
}

// Text is taken two digits at a time into at most 8 bytes. A single digit left at the end is a
// byte of its own ("1ab" gives 1A 0B), a pair that is not hex counts as a 0 byte, and the 11 bytes
// of the last row are cut to 8.
TEST(IniSections, SendDataHex) {
    struct Row {
        const wchar_t* text;
        int len;
        std::uint8_t b0, b1;
    } rows[] = {{L"01AB05", 3, 0x01, 0xAB}, {L"1ab", 2, 0x1A, 0x0B}, {L"", 0, 0, 0},
                {L"0", 1, 0, 0},         {L"zz12", 2, 0, 0x12}, {L"00112233445566778899AA", 8, 0x00, 0x11}};
    for (const Row& r : rows) {
        std::uint8_t data[8] = {};
        // Starting at 99 makes the empty text prove that the parser sets the length to 0 itself.
        std::uint8_t len = 99;
        ParseDataHex(r.text, data, len);
        EXPECT_EQ(len, r.len);
        EXPECT_EQ(data[0], r.b0);
        EXPECT_EQ(data[1], r.b1);
    }
    const std::uint8_t bytes[] = {0x01, 0xAB, 0x05};
    // Each byte takes two upper-case digits with its leading zero, which is what lets the parser
    // split the text into pairs again.
    EXPECT_EQ(FormatDataHex(bytes, 3), L"01AB05");
    EXPECT_EQ(FormatDataHex(bytes, 0), L"");
}

// For the Fun list a missing key and an empty one differ: without the key the list is a single 0,
// with an empty value it has no elements.
TEST(IniSections, IoReaders) {
    SmsAlarmCfg sms;
    IniRead(Doc(L"[DO2]\r\nEnable=1\r\n"), SmsAlarmDesc(), sms, L"DO2");
    EXPECT_EQ(sms.Fun, std::vector<int>{0});
    IniRead(Doc(L"[DO2]\r\nFun=\r\n"), SmsAlarmDesc(), sms, L"DO2");
    EXPECT_TRUE(sms.Fun.empty());
    std::vector<int> list;
    SplitIntList(L"3,,5", list);
    EXPECT_EQ(list, (std::vector<int>{3, 0, 5}));
    // An empty item between commas counts as 0, but a comma at the end adds nothing. The vector
    // still holds the earlier result, so this also shows that the split replaces it.
    SplitIntList(L"3,12,", list);
    EXPECT_EQ(list, (std::vector<int>{3, 12}));

    GpsCfg gps;
    gps.DataVer = 4;
    // The time-sync descriptor leaves DataVer alone: the 4 set before survives the 9 in the file.
    IniRead(Doc(L"[GPS]\r\nDataVer=9\r\n"), GpsSyncTimeDesc(), gps);
    EXPECT_EQ(gps.DataVer, 4);
    ResumeCfg ctn;
    IniRead(Doc(L"[CTN]\r\nEnable=7\r\n"), ResumeDesc(), ctn);
    EXPECT_EQ(ctn.Enable, 1);
    // Enable is 1 from the read before, so the 0 was stored by this one. A negative number means
    // off, where 7 meant on.
    IniRead(Doc(L"[CTN]\r\nEnable=-1\r\n"), ResumeDesc(), ctn);
    EXPECT_EQ(ctn.Enable, 0);
    std::wstring path;
    IniRead(Doc(L""), FirmwarePathDesc(), path);
    EXPECT_EQ(path, L"0");
    StorageQuotaCfg quota;
    // Can2 does not reach the record through this descriptor, whatever the file says.
    IniRead(Doc(L"[Quota]\r\nCan2=9\r\n"), QuotaDtuDesc(), quota);
    EXPECT_EQ(quota.Can[2], 0);
}

TEST(IniSections, OutputSectionsCarryTheirFixedTexts) {
    RelayOutputCfg relay;
    relay.Enable = 1;
    relay.OutCls = 0;
    relay.Fun = 3;
    IniDocument doc;
    IniWrite(doc, RelayOutputDesc(), relay, L"DO1");
    // The whole key map is compared, so a key too many fails the test just as a missing one does.
    const IniDocument::KeyMap want = {{L"Enable", L"1"}, {L"Type", L"Relay"}, {L"Fun", L"3"}, {L"OutCls", L"0"}};
    EXPECT_EQ(doc.Sections().at(L"DO1"), want);
    RelayOutputCfg back;
    back.OutCls = 7;
    // The relay reader takes its fields even when Type says SMS. OutCls has no key, so the 7 set
    // before gives way to the default of 1.
    IniRead(Doc(L"[DO1]\r\nEnable=1\r\nType=SMS\r\nChn=5\r\nFun=2\r\n"), RelayOutputDesc(), back, L"DO1");
    EXPECT_EQ(back.Enable, 1);
    EXPECT_EQ(back.Fun, 2);
    EXPECT_EQ(back.OutCls, 1);

    SmsAlarmCfg sms;
    sms.Enable = 1;
    sms.Num = L"13912345678";
    // The order is neither ascending nor textual, so a writer or reader that sorted the list would
    // be noticed.
    sms.Fun = {1, 10, 11, 2};
    IniDocument smsDoc;
    IniWrite(smsDoc, SmsAlarmDesc(), sms, L"DO4");
    EXPECT_EQ(smsDoc.GetValue(L"DO4", L"Fun", L""), L"1,10,11,2");
    EXPECT_EQ(smsDoc.GetValue(L"DO4", L"Type", L""), L"SMS");
    SmsAlarmCfg smsBack;
    IniRead(smsDoc, SmsAlarmDesc(), smsBack, L"DO4");
    EXPECT_EQ(smsBack.Fun, sms.Fun);
    EXPECT_EQ(smsBack.Num, sms.Num);
    // The record still holds the number read before; a missing key must replace it with "0" and
    // not keep it.
    IniRead(Doc(L"[DO4]\r\nEnable=1\r\n"), SmsAlarmDesc(), smsBack, L"DO4");
    EXPECT_EQ(smsBack.Num, L"0");
}

TEST(IniSections, NetworkSections) {
    NetTransChannelCfg net;
    // A local port of 0 is treated like a missing one and becomes 1080; the missing remote port
    // becomes 8080.
    IniRead(Doc(L"[NET]\r\nLPort=0\r\n"), NetTransChannelDesc(), net, L"NET");
    EXPECT_EQ(net.LPort, 1080);
    EXPECT_EQ(net.RPort, 8080);
    EXPECT_EQ(NetChannelSection(0), L"NET");
    EXPECT_EQ(NetChannelSection(2), L"NET2");

    WifiCfg wifi;
    wifi.SetDefaults();
    // An equals sign separates key and value in the file, so the name is stored encoded, with no
    // such sign left in the stored text.
    wifi.Ssid = L"a=b==";
    IniDocument doc;
    IniWrite(doc, WifiDesc(), wifi);
    IniWrite(doc, WifiIfaceDesc(), wifi);
    EXPECT_EQ(doc.GetValue(L"WIFI", L"Ssid", L"").find(L'='), std::wstring::npos);
    EXPECT_EQ(doc.GetValue(L"WIFI", L"Freq", L"-"), L"-");
    WifiCfg back;
    // Reading from the serialized text, not from the document in memory, takes the name through
    // the parser as well.
    IniRead(Doc(doc.Serialize().c_str()), WifiDesc(), back);
    EXPECT_EQ(back.Ssid, L"a=b==");
    back.Freq = 0;
    // Freq is neither written nor read by this descriptor and stays 0, while the missing name, key
    // and StaticIp get their defaults.
    IniRead(Doc(L"[WIFI]\r\nFreq=5\r\n"), WifiDesc(), back);
    EXPECT_EQ(back.StaticIp, 1);
    EXPECT_EQ(back.Ssid, kDefaultWifiSsid);
    EXPECT_EQ(back.Key, kDefaultWifiKey);
    EXPECT_EQ(back.Freq, 0);
    EXPECT_EQ(doc.GetValue(L"GEN", L"Iface", L""), L"2");

    // The FTP account is plain text; without set flags nothing is written.
    IniDocument ftpDoc;
    IniWrite(ftpDoc, FtpAccountDesc(), FtpAccountCfg{});
    EXPECT_TRUE(ftpDoc.Serialize().empty());
    FtpAccountCfg ftp;
    IniRead(ftpDoc, FtpAccountDesc(), ftp);
    EXPECT_EQ(ftp.User, "vorpa");
    EXPECT_EQ(ftp.UserSet, 0);
    IniWrite(ftpDoc, FtpAccountDesc(), FtpAccountCfg{0, "u", 1, "pw"});
    EXPECT_EQ(ftpDoc.GetValue(L"Ftp", L"FtpPw", L""), L"pw");

    NetInfoRecord info;
    IniDocument infoDoc;
    IniWrite(infoDoc, NetInfoDesc(), info);
    // The record holds DhcpOff but the file holds DHCP, its opposite: an untouched record writes
    // 1, and a section without the key reads back as DhcpOff = 1.
    EXPECT_EQ(infoDoc.GetValue(L"NetInfo", L"DHCP", L""), L"1");
    EXPECT_EQ(infoDoc.GetValue(L"NetInfo", L"WIFIDHCP", L""), L"1");
    EXPECT_EQ(infoDoc.Sections().at(L"NetInfo").size(), 21u);
    IniRead(Doc(L"[NetInfo]\r\nWIFIMode=2\r\nWIFIEnable=2\r\n"), NetInfoDesc(), info);
    EXPECT_EQ(info.DhcpOff, 1);
    EXPECT_EQ(info.WifiMode, 2);
    EXPECT_EQ(info.WifiEnable, 1);
}

TEST(IniSections, IotKeysFollowTheChannelCounts) {
    // The counts are CAN, LIN, DI and GPS in that order. With {4, 1, 2, 1} the last CAN key is
    // CAN3 and the last DI key DI1; Url, Port and AutoSyncTime do not depend on them.
    struct Row {
        ModelChannelCounts counts;
        const wchar_t* present[3];
        const wchar_t* absent[2];
    } rows[] = {
        {{4, 1, 2, 1}, {L"CAN3", L"LIN0", L"GPS"}, {L"CAN4", L"DI2"}},
        {{2, 0, 0, 0}, {L"CAN1", L"AutoSyncTime", L"Url"}, {L"GPS", L"LIN0"}},
        {{1, 0, 1, 0}, {L"CAN0", L"DI0", L"Port"}, {L"CAN1", L"DI1"}},
    };
    for (const Row& r : rows) {
        IniDocument doc;
        IotCfg iot;
        IniWrite(doc, IotDesc(), iot, DocContext{true, -1, r.counts});
        for (const wchar_t* key : r.present) EXPECT_NE(doc.GetValue(L"Iot", key, L"-"), L"-") << key;
        for (const wchar_t* key : r.absent) EXPECT_EQ(doc.GetValue(L"Iot", key, L"-"), L"-") << key;
    }
    IotCfg iot;
    // The fields start at 5 so that the expected 0 can only come from the reader storing it.
    iot.LIN = 5;
    iot.DI[0] = 5;
    IniRead(Doc(L"[Iot]\r\nLIN0=1\r\nDI0=1\r\n"), IotDesc(), iot, DocContext{true, -1, ModelChannelCounts{2, 1, 1, 0}});
    EXPECT_EQ(iot.LIN, 0);
    EXPECT_EQ(iot.DI[0], 0);
    EXPECT_EQ(iot.Url, DefaultIotServer());
    EXPECT_EQ(iot.AutoSyncInterval, 30);

    P32960Cfg p;
    DocContext deviceForm;
    deviceForm.fileForm = false;
    IniRead(Doc(L"[P32960]\r\nREncrypt0=1\r\n"), P32960Desc(), p, deviceForm);
    EXPECT_EQ(p.Server[1].RPort, 8000);
    EXPECT_EQ(p.Server[0].Encrypt, 0);
}

TEST(IniSections, FactoryRecords) {
    AutoSendCfg send;
    // Set before the defaults are applied: these two fields have to outlive SetDefaults, while
    // Period and Cnt of the same message are reset.
    send.Msgs[3].UseDataWithVar = 1;
    send.Msgs[3].DataWithVar = L"v";
    send.SetDefaults();
    EXPECT_EQ(send.Msgs[3].UseDataWithVar, 1);
    EXPECT_EQ(send.Msgs[3].DataWithVar, L"v");
    EXPECT_EQ(send.Msgs[3].Period, 1000);
    EXPECT_EQ(send.Msgs[3].Cnt, -1);
    DataDetectCfg ds;
    ds.SetDefaults();
    // The last rule is checked, so defaults that stop short of the end of the array are noticed.
    EXPECT_EQ(ds.Rules[15].IDMask, 0xFFFFFFFFu);
    EXPECT_EQ(ds.Rules[15].DataMask, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(ds.Rules[15].DataLen, 8);
    EXPECT_EQ(ds.StopCon, 3);
}

}  // namespace
