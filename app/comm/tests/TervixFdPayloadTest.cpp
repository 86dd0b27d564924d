/*
 * Checks how the logger's JSON texts are turned into the program's records and back, with no
 * device or socket involved. Device information is parsed into a document object first and then
 * copied into a record, whose version text is split into numbers in a further step. Network
 * settings go both ways: the model decides which sections are written, and reading can update part
 * of a record even when it reports failure. The texts for a password change and for the device
 * time are compared character by character.
 */
#include "app/comm/TervixFdPayload.h"
#include "app/config/JsonParseLock.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The pointer leads into the string's own buffer. Given a literal, the string is a temporary that
// dies at the end of the full expression, so the call using the pointer must be in that
// expression.
const std::uint8_t* B(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Keys keep their document order, so comparing vectors also fixes the order of sections. A text
// without "NIC" gives an empty list.
std::vector<std::string> NicKeys(const std::string& doc) {
    JsonDocPtr root = ParseJsonLocked(doc);
    std::vector<std::string> keys;
    const cJSON* nic = cJSON_GetObjectItemCaseSensitive(root.get(), "NIC");
    for (const cJSON* it = nic ? nic->child : nullptr; it; it = it->next) keys.push_back(it->string);
    return keys;
}

}  // namespace

TEST(TervixFdPayload, DeviceInformation) {
    struct Case {
        const char* json;
        int result, model;
    };
    // DevType 108 is looked up as model 16. An unknown type and a missing one end alike: result 0
    // and model -1.
    const Case cases[] = {
        {R"({"DevType":108,"SN":"S1","Hardware":"V1.02.3"})", 1, 16},
        {R"({"DevType":999,"SN":"S1"})", 0, -1},
        {R"({"SN":"S1"})", 0, -1},
    };
    for (const auto& c : cases) {
        TervixFdDevInfoDoc doc;
        ASSERT_TRUE(doc.Parse(B(c.json), std::strlen(c.json)));
        NetDevInfo info;
        EXPECT_EQ(doc.FillNetDevInfo(info), c.result) << c.json;
        EXPECT_EQ(info.Device.Model, c.model) << c.json;
        EXPECT_EQ(info.Device.ConnKind, DevConnTervixFdNet);
        EXPECT_EQ(info.Device.SerialNo, L"S1");  // texts are read before the lookup
        if (c.result) {
            EXPECT_GT(info.CanCount, 0);
        }
    }
    TervixFdDevInfoDoc doc;
    EXPECT_FALSE(doc.Parse(B("not json"), 8));
    NetDevInfo info;
    // The first two numbers share a word, 1 in the high byte and 2 in the low one, giving 0x0102;
    // the third goes to Further[0].
    info.HwVersion = L"V1.02.3";
    NetBoardInfo board;
    ASSERT_EQ(DevInfoToBoardInfo(info, &board), 1);
    EXPECT_EQ(board.HwVersion, 0x0102);
    EXPECT_EQ(board.Further[0], 3);
}

TEST(TervixFdPayload, NicDocumentByModel) {
    NetInfoRecord info;
    info.Device.Model = 16;
    info.Dns = L"8.8.8.8";
    EXPECT_EQ(NicKeys(BuildNicJson(info)), (std::vector<std::string>{"GenNIC", "DNS"}));
    info.Device.Model = 15;
    const std::string full = BuildNicJson(info);
    EXPECT_EQ(NicKeys(full), (std::vector<std::string>{"GenNIC", "WiFiNIC", "WiFiModule", "Mobile", "NTP", "DNS"}));
    // cJSON's formatted output puts a tab after the colon, so the searched text needs it too.
    EXPECT_NE(full.find("\"DNS1\":\t\"8.8.8.8\""), std::string::npos);
}

TEST(TervixFdPayload, ParsingNic) {
    NetInfoRecord out;
    out.Ip = L"keep";
    const std::string noDns = R"({"NIC":{"GenNIC":{"IP":"1.1.1.1","DHCP":1},"NTP":{"Enable":1,"ServerAddr":"ntp"}}})";
    // False doesn't mean an untouched record: without DNS the wired part is skipped, while NTP and
    // WiFi values are still stored.
    EXPECT_FALSE(ParseNicJson(B(noDns), noDns.size(), out));
    EXPECT_EQ(out.Ip, L"keep");  // wired settings untouched
    EXPECT_EQ(out.NtpEnable, 1);
    EXPECT_EQ(out.NtpServer, L"ntp");
    EXPECT_EQ(out.WifiChnl, 7);  // factory WiFi module

    const std::string noDns0 = R"({"NIC":{"GenNIC":{"IP":"1.1.1.1","DHCP":0},"DNS":{"DNS1":"x"}}})";
    ASSERT_TRUE(ParseNicJson(B(noDns0), noDns0.size(), out));
    EXPECT_EQ(out.Ip, L"1.1.1.1");
    // The flag is inverted on the way in: DHCP 0 in the text becomes DhcpOff 1.
    EXPECT_EQ(out.DhcpOff, 1);
    // Only DNS1 is given, and it doesn't stand in for the missing main address.
    EXPECT_EQ(out.Dns, L"");
    EXPECT_EQ(out.WifiDns, L"");
    EXPECT_EQ(out.WifiIp, L"192.168.0.178");  // no WiFiNIC: factory values
    EXPECT_EQ(out.WifiDhcpOff, 0);
    EXPECT_FALSE(ParseNicJson(B("{}"), 2, out));
}

TEST(TervixFdPayload, PasswordAndTime) {
    EXPECT_EQ(PasswordToMd5Hex(L""), "D495655882F9D46F63A4F23FEACB0C09");
    EXPECT_EQ(BuildPasswordChangeJson("A", "B"), "{\n\t\"Password\":\t\"A\",\n\t\"NewPassword\":\t\"B\"\n}");
    // Milliseconds are padded to three digits, so 10 becomes .010.
    EXPECT_EQ(FormatFdTimeText(plat::MakeSystemTime(2024, 5, 6, 7, 8, 9, 10)), "2024-05-06T07:08:09.010");
}
