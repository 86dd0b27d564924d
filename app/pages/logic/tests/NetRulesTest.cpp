/*
 * Checks the network page rules: what each device model offers, whether addresses and masks are
 * acceptable, and how forwarder rules are checked and shown. The checks take a whole record and
 * return 0 or the number of the string that describes the fault, while the clamping helpers return
 * a corrected value instead. Lists and texts depend on the model number and the current language.
 * Expected texts are Chinese until a test creates an EnglishScope, which is why that object comes
 * late in a test body.
 */
#include "app/pages/logic/NetRules.h"

#include "app/pages/logic/tests/LogicTestUtil.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

NetInfoRecord StaticWired(const wchar_t* ip, const wchar_t* mask, const wchar_t* gw = L"192.168.1.1",
                          const wchar_t* dns = L"8.8.8.8") {
    NetInfoRecord r;
    r.DhcpOff = 1;
    r.Ip = ip;
    r.Mask = mask;
    r.Gateway = gw;
    r.Dns = dns;
    return r;
}

TEST(NetRulesTest, SetupDialogOffers) {
    struct Case {
        int model;
        bool wifi, band5g, lte, ntp;
    };
    // Model -1, no known device, gets each of the four offers rather than none.
    const Case cases[] = {
        {8, false, false, false, true}, {12, false, false, true, true}, {16, false, false, false, false},
        {15, true, false, true, true},  {21, true, false, true, true},  {10, true, true, true, true},
        {11, true, true, true, true},   {-1, true, true, true, true},
    };
    for (const Case& c : cases) {
        const NetSetupCaps caps = GetNetSetupCaps(c.model);
        EXPECT_EQ(caps.wifi, c.wifi) << c.model;
        EXPECT_EQ(caps.band5g, c.band5g) << c.model;
        EXPECT_EQ(caps.lte, c.lte) << c.model;
        EXPECT_EQ(caps.ntp, c.ntp) << c.model;
    }
    EXPECT_EQ(WifiChannels(true).size(), 9u);
    EXPECT_EQ(WifiChannels(false).size(), 13u);
    EXPECT_EQ(WifiChannels(true)[5], DefaultWifiChannel(true));
    EXPECT_EQ(DefaultWifiChannel(false), 5);
    // std::span has no equality operator, so the lists are copied into vectors to be compared.
    const auto list = [](std::span<const int> s) { return std::vector<int>(s.begin(), s.end()); };
    // Type 24 has a short list in the 5 GHz band; its other band is the same as the general list.
    EXPECT_EQ(list(WifiChannelsOfType(true, 24)), (std::vector<int>{40, 149, 153, 161}));
    EXPECT_EQ(list(WifiChannelsOfType(true, 15)), list(WifiChannels(true)));
    EXPECT_EQ(list(WifiChannelsOfType(false, 24)), list(WifiChannels(false)));
    EXPECT_EQ(WifiEncryptOptions()[1].stringId, 674u);
    EXPECT_EQ(DefaultIfaceOptions()[2].value, 3u);
}

TEST(NetRulesTest, AddressChecks) {
    struct Mask {
        std::uint32_t mask;
        bool valid;
    };
    // A mask is valid when its one bits run without a gap from the top bit down. 0xFFFF00FF has a
    // gap, 0x7FFFFFFF lacks the top bit and 0 has no ones at all, while a single top bit and all
    // 32 bits are both accepted.
    const Mask masks[] = {{0xFFFF00FF, false}, {0, false},          {0xFFFFFFFF, true}, {0xFFFFFF00, true},
                          {0x80000000, true},  {0x7FFFFFFF, false}, {0xFFFFFFFE, true}};
    for (const Mask& m : masks) EXPECT_EQ(IsValidSubnetMask(m.mask), m.valid) << std::hex << m.mask;

    struct Octet {
        int typed;
        int value;
        bool corrected;
    };
    // The result lies in 1..223, because 224 and up are multicast or reserved. Values too low
    // become 1, values too high become 223, and the loopback octet 127 becomes 1.
    const Octet octets[] = {{0, 1, true}, {127, 1, true}, {-1, 1, true}, {250, 223, true}, {224, 223, true},
                            {223, 223, false}, {1, 1, false}, {192, 192, false}};
    for (const Octet& o : octets) {
        const FirstOctetFix f = FixFirstOctet(o.typed);
        EXPECT_EQ(f.value, o.value) << o.typed;
        EXPECT_EQ(f.corrected, o.corrected) << o.typed;
    }
    // The WiFi page's guard lets 127 through; its other corrections stay.
    EXPECT_FALSE(FixFirstOctet(127, false).corrected);
    EXPECT_EQ(FixFirstOctet(-1, false).value, 1);
    EXPECT_EQ(FixFirstOctet(230, false).value, 223);

    EXPECT_EQ(TrimSsid(L"=net;"), L"net");
    EXPECT_EQ(TrimSsid(L"\\a=b;\\"), L"a=b");
    EXPECT_EQ(TrimSsid(std::wstring(40, L'x')), std::wstring(31, L'x'));
    EXPECT_EQ(TrimSsid(L"=;="), L"");
}

TEST(NetRulesTest, WriteChecks) {
    struct Case {
        NetInfoRecord r;
        UINT id;
        const wchar_t* message;
    };
    // The password is one character short of eight. open7 and wpaOff each change one field of this
    // record, which shows that the length matters only with encryption and WiFi both on.
    NetInfoRecord wpa7;
    wpa7.WifiEnable = 1;
    wpa7.WifiEncrypt = 1;
    wpa7.WifiPasswd = L"1234567";
    NetInfoRecord open7 = wpa7;
    open7.WifiEncrypt = 0;
    NetInfoRecord wpaOff = wpa7;
    wpaOff.WifiEnable = 0;
    NetInfoRecord wifiStatic;
    wifiStatic.WifiEnable = 1;
    wifiStatic.WifiDhcpOff = 1;
    wifiStatic.WifiIp = L"10.0.0.2";
    wifiStatic.WifiMask = L"255.255.255.0";
    wifiStatic.WifiGateway = L"10.0.0.1";
    // The first octet 0 is the one fault in this record. The string number equals the wired one;
    // the prefix of the message tells WIFI from LAN.
    wifiStatic.WifiDns = L"0.0.0.1";
    // These zero addresses would fail as static ones; with DHCP on they are not looked at.
    NetInfoRecord wiredDhcp = StaticWired(L"0.0.0.0", L"0.0.0.0");
    wiredDhcp.DhcpOff = 0;
    const Case cases[] = {
        {StaticWired(L"192.168.1.5", L"255.255.0.255"), 1255, L"LAN 子网掩码无效!"},
        {StaticWired(L"192.168.1.5", L"0.0.0.0"), 1255, L"LAN 子网掩码无效!"},
        {StaticWired(L"192.168.1.5", L"255.255.255.255"), 0, L""},
        {StaticWired(L"127.0.0.5", L"255.255.255.0"), 1256, L"LAN IP地址无效!"},
        {StaticWired(L"224.0.0.1", L"255.255.255.0"), 1256, L"LAN IP地址无效!"},
        {StaticWired(L"223.255.255.254", L"255.255.255.0"), 0, L""},
        {StaticWired(L"10.0.0.2", L"255.0.0.0", L"0.1.1.1"), 1257, L"LAN 默认网关无效!"},
        {StaticWired(L"10.0.0.2", L"255.0.0.0", L"10.0.0.1", L"240.1.1.1"), 1258, L"LAN 域名服务器无效!"},
        {wiredDhcp, 0, L""},
        {wpa7, 748, L"WIFI密码最少需要8个字符"},
        {open7, 0, L""},
        {wpaOff, 0, L""},
        {wifiStatic, 1258, L"WIFI 域名服务器无效!"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const NetInfoCheck got = CheckNetInfo(cases[i].r);
        EXPECT_EQ(got.id, cases[i].id) << i;
        EXPECT_EQ(got.message, cases[i].message) << i;
    }
    EnglishScope english;
    EXPECT_EQ(CheckNetInfo(StaticWired(L"127.0.0.5", L"255.255.255.0")).message, L"LAN Invalid IP address!");
}

TEST(NetRulesTest, ForwarderChecksAndClamps) {
    struct Ip {
        const wchar_t* text;
        std::uint32_t value;
    };
    const Ip ips[] = {
        {L"224.0.0.3", 0xE0000003},    {L"239.255.255.255", 0xEFFFFFFF}, {L"1.2.3.4", 0x01020304},
        {L"256.0.0.1", 0xFFFFFFFF},    {L"1.2.3", 0xFFFFFFFF},            {L"1.2.3.4.5", 0xFFFFFFFF},
        {L"1..3.4", 0xFFFFFFFF},       {L" 1.2.3.4", 0xFFFFFFFF},         {L"abc", 0xFFFFFFFF},
        {L"0001.2.3.4", 0xFFFFFFFF},   {L"", 0xFFFFFFFF},
    };
    for (const Ip& ip : ips) EXPECT_EQ(ParseDottedIpv4(ip.text), ip.value) << ip.text;
    EXPECT_EQ(ParseDottedIpv4(std::string("224.0.0.1")), 0xE0000001u);

    struct Multicast {
        const wchar_t* text;
        UINT id;
    };
    const Multicast groups[] = {{L"224.0.0.1", 1083}, {L"224.0.0.0", 1083}, {L"224.0.0.2", 1083},
                                {L"224.0.0.3", 0},    {L"239.255.255.255", 0}, {L"240.0.0.1", 1039},
                                {L"223.255.255.255", 1039}, {L"abc", 1039}};
    for (const Multicast& g : groups) EXPECT_EQ(CheckMulticast(g.text), g.id) << g.text;

    CANFDForwarderCfg rule;
    rule.SetDefaults();
    EXPECT_EQ(rule.Mode, ForwardTcpClient);
    EXPECT_EQ(CheckForwarder(rule), 1038u);  // a new client rule has no target yet
    rule.Mode = ForwardTcpServer;
    EXPECT_EQ(CheckForwarder(rule), 0u);
    rule.Mode = ForwardUdp;
    rule.RemoteIP = "10.0.0.9";
    rule.MutiEn = 1;
    rule.MutiAddr = "224.0.0.1";
    EXPECT_EQ(CheckForwarder(rule), 1083u);
    rule.MutiEn = 0;
    EXPECT_EQ(CheckForwarder(rule), 0u);

    struct Timeout {
        std::int64_t typed;
        int want;
    };
    // 0 stays 0 because it switches the time-out off; other values are brought into 100..65535.
    // The typed value is 64 bits wide, so 70000 reaches the clamp whole instead of being cut to 16
    // bits first.
    const Timeout timeouts[] = {{50, 100}, {0, 0}, {70000, 65535}, {-3, 100}, {100, 100}, {65534, 65534}, {65535, 65535}};
    for (const Timeout& t : timeouts) EXPECT_EQ(ClampForwardTimeout(t.typed), t.want) << t.typed;
    EXPECT_EQ(ForwardTimeoutHint(0), L"*10 = 0 ms,输入范围100-65535,0表示禁用超时");
    EXPECT_EQ(ForwardTimeoutHint(65535), L"*10 = 655350 ms,输入范围100-65535,0表示禁用超时");
    EXPECT_EQ(ForwardLocalPortMin(ForwardTcpClient), 0);
    EXPECT_EQ(ForwardLocalPortMin(ForwardUdp), 1);
}

TEST(NetRulesTest, ForwarderOffersAndRows) {
    using V = std::vector<DWORD>;
    struct Case {
        int type;
        V add, modify;
    };
    // Types 22 to 24 offer interface 1 for a new rule but not when an existing one is modified. An
    // unlisted type such as 40 gets the full list.
    const Case cases[] = {
        {15, {1, 2, 3}, {1, 2, 3}}, {17, {1, 2, 3}, {1, 2, 3}}, {19, {1, 2, 3}, {1, 2, 3}}, {20, {1, 2, 3}, {1, 2, 3}},
        {21, {1, 2, 3}, {1, 2, 3}}, {16, {1}, {1}},             {18, {1}, {1}},             {22, {1, 2}, {2}},
        {23, {1, 2}, {2}},          {24, {1, 3}, {3}},          {40, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComboValues(ForwarderInterfaces(c.type, false)), c.add) << c.type;
        EXPECT_EQ(ComboValues(ForwarderInterfaces(c.type, true)), c.modify) << c.type;
    }
    EXPECT_EQ(ComboValues(ForwarderProtocols(22)), (V{0, 2}));
    EXPECT_EQ(ComboValues(ForwarderProtocols(24)), (V{0, 2}));
    EXPECT_EQ(ComboValues(ForwarderProtocols(15)), (V{0, 1, 2}));
    EXPECT_EQ(ForwarderBufferOptions()[1].stringId, 922u);

    CANFDForwarderCfg client;
    client.SetDefaults();
    client.RemoteIP = "10.1.1.1";
    CANFDForwarderCfg server = client;
    server.Mode = ForwardTcpServer;
    // 10 has a name of its own, while the 7 given to the UDP rule below has none and is shown as
    // plain Ethernet.
    server.NICSel = 10;
    CANFDForwarderCfg udp = client;
    udp.Mode = ForwardUdp;
    udp.NICSel = 7;
    using Row = std::array<std::wstring, 6>;
    EXPECT_EQ(ForwarderRowTexts(1, client), (Row{L"1", L"TCP客户端", L"以太网", L"4001", L"10.1.1.1", L"8001"}));
    // The server record is a copy of the client's and still has a remote address, but a server has
    // no target, so both target columns stay empty.
    EXPECT_EQ(ForwarderRowTexts(2, server), (Row{L"2", L"TCP服务器", L"车载以太网", L"4001", L"", L""}));
    EXPECT_EQ(ForwarderRowTexts(3, udp), (Row{L"3", L"UDP", L"以太网", L"4001", L"10.1.1.1", L"8001"}));
    EXPECT_EQ(ForwarderModeText(5), L"");
    EXPECT_EQ(ForwarderNicText(2), L"4G");

    // An empty list counts as all enabled.
    EXPECT_TRUE(AllForwardersEnabled({}));
    EXPECT_TRUE(AllForwardersEnabled({client, server}));
    server.Enable = 0;
    EXPECT_FALSE(AllForwardersEnabled({client, server}));

    EnglishScope english;
    EXPECT_EQ(ForwarderRowTexts(1, client)[1], L"TCP client");
    // The hint multiplies the value as typed, before any clamping: 50 shows 500 ms although it
    // would be stored as 100.
    EXPECT_EQ(ForwardTimeoutHint(50), L"*10 = 500 ms, range 100-65535, 0 = no time-out");
}

}  // namespace
