// The varied documents the generic page tests load: a combo that shows some
// bits of a key and a box that holds another bit of it vary their own bits
// and keep the others; keys whose document form is not the row's value take
// that form from the row table.
#include "testkit/pages/PageHarness.h"
#include "testkit/pages/PageRowOracle.h"
#include "testkit/pages/VariedDocument.h"

#include <gtest/gtest.h>

namespace {

constexpr ComboItem kWork[] = {{0x80, 449}, {0x00, 450}};

TEST(VariedDocument, MaskedComboAndBitShareTheirKey) {
    FieldInfo work;
    work.kind = FieldKind::Combo;
    work.ctrlId = 1;
    work.options = kWork;
    work.mask = 0x80;
    work.key = "CAN0/Mode";
    FieldInfo bit6;
    bit6.kind = FieldKind::Check;
    bit6.ctrlId = 2;
    bit6.bit = 6;
    bit6.key = "CAN0/Mode";
    const FieldInfo rows[] = {work, bit6};
    const std::string defaults = "[CAN0]\r\nMode=133\r\n";  // 0x85: bit 7 set, bit 6 clear
    const testkit::VariedDocument v = testkit::VaryDocument(defaults, rows, 0);
    EXPECT_TRUE(v.problems.empty());
    // Bit 7 goes to the other item (0x00), bit 6 on in variant 0, bits 0-5 kept.
    EXPECT_EQ(v.bytes, "[CAN0]\r\nMode=69\r\n");
    const testkit::VariedDocument inverted = testkit::VaryDocument(defaults, rows, 0, true);
    EXPECT_EQ(inverted.bytes, "[CAN0]\r\nMode=5\r\n");
}

constexpr RadioItem kBands[] = {{1243, 0}, {1244, 1}};

FieldInfo Row(FieldKind kind, int ctrlId, std::string key) {
    FieldInfo f;
    f.kind = kind;
    f.ctrlId = ctrlId;
    f.key = std::move(key);
    return f;
}

TEST(VariedDocument, StoredFormsFromTheRowTable) {
    // The band travels as its name, the WiFi name encoded; an account key
    // written only once set is added where the document lacks it.
    FieldInfo band = Row(FieldKind::Radio, 1243, "NIC/WiFiModule/Freq");
    band.radios = kBands;
    const FieldInfo json[] = {band};
    const testkit::VariedDocument v =
        testkit::VaryDocument(R"({"NIC":{"WiFiModule":{"Freq":"2.4G","Channel":7}}})", json, 0);
    EXPECT_TRUE(v.problems.empty());
    EXPECT_EQ(testkit::FlattenDocument(v.bytes)["NIC/WiFiModule/Freq"], "\"5G\"") << v.bytes;

    const FieldInfo ini[] = {Row(FieldKind::Text, 21006, "WIFI/Ssid"), Row(FieldKind::Text, 21005, "Ftp/FtpUser"),
                             Row(FieldKind::Radio, 1243, "WIFI/Freq")};
    const testkit::VariedDocument w = testkit::VaryDocument("[WIFI]\r\nSsid=UEhVVUVZX0VGSVo-\r\n", ini, 0);
    EXPECT_TRUE(w.problems.empty());
    const auto flat = testkit::FlattenDocument(w.bytes);
    ASSERT_TRUE(flat.count("WIFI/Ssid") && flat.count("Ftp/FtpUser")) << w.bytes;
    EXPECT_EQ(flat.at("WIFI/Ssid").find('='), std::string::npos);
    EXPECT_NE(testkit::DecodeStoredText(flat.at("WIFI/Ssid")), "");
    EXPECT_EQ(testkit::DecodeStoredText(testkit::EncodeStoredText("PHUUEY_EFIZ")), "PHUUEY_EFIZ");
    EXPECT_EQ(testkit::EncodeStoredText("90731546"), "OTA3MzE1NDY-");
    EXPECT_FALSE(flat.count("WIFI/Freq"));  // never written
}

}  // namespace
