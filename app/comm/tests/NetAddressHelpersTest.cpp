/*
 * Checks the conversions between text and bytes for IPv4 addresses, MAC addresses, times and
 * versions, and the model, status and adapter lookups. The tests call free functions with fixed
 * inputs and compare exact outputs, including what a rejected input leaves in the caller's buffer.
 * The adapter test alone swaps shared state, the source of the adapter list, and has to put it
 * back.
 */
#include "app/device/NetAddressHelpers.h"

#include <gtest/gtest.h>

#include <array>

TEST(NetAddressHelpers, ParseIpv4Text) {
    struct Case {
        const wchar_t* text;
        int result;
        std::array<BYTE, 4> bytes;
    };
    const Case cases[] = {
        {L"192.168.0.2", 1, {192, 168, 0, 2}},
        {L"10.1.2", 0, {9, 9, 9, 9}},
        {L"10.1.2.x", 1, {10, 1, 2, 1}},   // the unread number keeps its default
        {L"300.1.1.1", 1, {44, 1, 1, 1}},  // low byte only
        {L"a.b.c.d", 1, {192, 168, 0, 1}},
        {L"1.2.3.4.5", 0, {9, 9, 9, 9}},
    };
    for (const auto& c : cases) {
        std::array<BYTE, 4> out{9, 9, 9, 9};
        EXPECT_EQ(ParseIpv4Text(c.text, out.data()), c.result) << c.text;
        EXPECT_EQ(out, c.bytes) << c.text;
    }
    // The first part lands in the highest byte: 192 is 0xC0 and 168 is 0xA8.
    EXPECT_EQ(Ipv4TextToU32(L"192.168.0.2"), 0xC0A80002u);
    EXPECT_EQ(Ipv4TextToU32(L"192.168.0"), 0u);
    const BYTE ip[4] = {10, 0, 0, 7};
    EXPECT_EQ(FormatIpv4(ip), L"10.0.0.7");
    EXPECT_EQ(FormatIpv4A(ip), "10.0.0.7");
}

TEST(NetAddressHelpers, MacTexts) {
    EXPECT_EQ(FormatMacText(L"0014971234aB"), L"00:14:97:12:34:aB");
    EXPECT_EQ(FormatMacText(L"  :0014971234AB: "), L"00:14:97:12:34:AB");
    BYTE mac[6];
    ASSERT_TRUE(ParseMacText(L"00:14:97:12:34:AB", mac));
    EXPECT_EQ(MacBytesToText(mac), L"00:14:97:12:34:AB");
    EXPECT_TRUE(ParseMacText(L"12:34", mac));  // partly read: the rest is 0
    EXPECT_EQ(MacBytesToText(mac), L"12:34:00:00:00:00");
    EXPECT_FALSE(ParseMacText(L"zz", mac));
    // The protocols address a device only with a complete address.
    for (const wchar_t* bad : {L"", L"12:34", L"00:14:97:12:34", L"00-14-97-12-34-AB", L"00:14:97:12:34:ABC",
                               L"0g:14:97:12:34:AB"})
        EXPECT_FALSE(ParseMacTextStrict(bad, mac)) << bad;
    EXPECT_TRUE(ParseMacTextStrict(L"00:14:97:12:34:ab", mac));
}

TEST(NetAddressHelpers, IsoTime) {
    const SYSTEMTIME st = plat::MakeSystemTime(2024, 5, 6, 7, 8, 9, 10);
    EXPECT_EQ(FormatIsoTime(st), L"2024-05-06T07:08:09.010");
    SYSTEMTIME back;
    back.wDayOfWeek = 3;
    ASSERT_TRUE(ParseIsoTime(L"2024-05-06T07:08:09.010", &back));
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wMilliseconds, 10);
    EXPECT_EQ(back.wDayOfWeek, 3);  // untouched
    SYSTEMTIME partial;
    // Missing trailing fields are accepted, so success does not mean that the text held a complete
    // time.
    EXPECT_TRUE(ParseIsoTime(L"2023-1", &partial));
    EXPECT_EQ(partial.wMonth, 1);
    EXPECT_FALSE(ParseIsoTime(L"", &partial));
}

TEST(NetAddressHelpers, Versions) {
    struct Case {
        const char* text;
        std::uint16_t bcd, part3;
    };
    // The first two parts give two decimal digits each, one per nibble: 5 becomes 05, while 123
    // and 456 keep only 12 and 45.
    const Case cases[] = {
        {"V1.23", 0x0123, 0}, {"2.5", 0x0205, 0},       {"V1.2.3", 0x0102, 3},
        {"V123.456", 0x1245, 0}, {"V1.02.3", 0x0102, 3}, {"v7v", 0x0700, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VersionTextToBcd(c.text), c.bcd) << c.text;
        EXPECT_EQ(GetVersionTextPart3(c.text), c.part3) << c.text;
    }
    // The top nibble is 8 plus the major number (2 gives 0xA, 3 gives 0xB), the next holds the
    // minor number, and the low byte holds the third part in binary, 18 being 0x12.
    EXPECT_EQ(VersionTextToWord("V2.1.18"), 0xA112);
    EXPECT_EQ(VersionTextToWord("3"), 0xB000);
}

TEST(NetAddressHelpers, ModelLookups) {
    EXPECT_EQ(GetCloudGroupBySerial(L"AB03XYZ"), L"tervix-kgx");
    EXPECT_EQ(GetCloudGroupBySerial(L"AB6BXYZ"), L"can-common");
    EXPECT_EQ(GetCloudGroupBySerial(L"ABFF"), L"can-common");
    EXPECT_EQ(GetModelByCloudModelName("TERVIXFD-PB1"), 16);
    EXPECT_EQ(GetModelByCloudModelName("tervixfd-pb1"), -1);
}

TEST(NetAddressHelpers, StatusInfoToBytes) {
    struct Case {
        int storage;
        BYTE mapped;
    };
    for (const Case c : {Case{0, 2}, Case{1, 1}, Case{2, 3}, Case{3, 0}, Case{7, 255}}) {
        CANFDDeviceStatus s;
        s.RecordState = 1;
        s.StorageState = c.storage;
        s.Connected = 5;
        s.GpsState = -1;
        s.NumSat = -1;
        DevStatusBytes b;
        ASSERT_EQ(StatusInfoToBytes(s, &b), 1);
        // Storage codes are remapped, not copied, and 7, which has no mapping, becomes 255. The
        // two -1 inputs also come out as 255.
        const BYTE expected[6] = {1, c.mapped, 0, 1, 255, 255};
        EXPECT_TRUE(std::equal(b.Bytes, b.Bytes + 6, expected)) << c.storage;
    }
}

TEST(NetAddressHelpers, AdapterSource) {
    std::vector<NetAdapterInfo> list(1);
    list[0].Name = L"keep";
    SetAdapterSource([] { return std::vector<NetAdapterInfo>{}; });
    EXPECT_FALSE(GetLocalAdapters(list));
    EXPECT_EQ(list.size(), 1u);
    // An empty function brings back the system's own adapter list. The checks above use EXPECT, so
    // this reset runs even when they fail.
    SetAdapterSource({});
    // Every Linux host has the loopback adapter.
    ASSERT_TRUE(GetLocalAdapters(list));
    EXPECT_TRUE(IsOwnAddress(list, L"127.0.0.1").first);
    const auto miss = IsOwnAddress(list, L"127.0.0.9");
    EXPECT_FALSE(miss.first);
    // A miss returns the list size, which must not be used as a subscript.
    EXPECT_EQ(miss.second, list.size());
}
