#include "app/config/CANFDDeviceStatus.h"

#include <gtest/gtest.h>

#include <string>

namespace {

CANFDDeviceStatus Marked() {
    CANFDDeviceStatus s;
    s.RunTime = 9;
    s.Connected = s.UploadNum = s.RcvNum = 9;
    s.RecordState = s.StorageState = 9;
    s.MobileState = s.MobileSignal = 9;
    s.MAC = s.IP = "keep";
    s.GpsState = s.NumSat = 9;
    return s;
}

TEST(CANFDDeviceStatusTest, FillsOnlyTheSectionsPresent) {
    struct Case {
        const char* doc;
        CANFDDeviceStatus want;
    };
    CANFDDeviceStatus onlyTime = Marked();
    onlyTime.DateTime = "2024-01-02 03:04:05";
    onlyTime.RunTime = 0;
    CANFDDeviceStatus badNic = Marked();
    badNic.RunTime = 0;
    badNic.MobileState = 0;
    badNic.MobileSignal = 0;
    badNic.MAC.clear();
    badNic.IP.clear();
    CANFDDeviceStatus gps = Marked();
    gps.RunTime = 0;
    gps.GpsState = 1;
    gps.NumSat = 0;
    CANFDDeviceStatus full;
    full.DateTime = "t";
    full.RunTime = 4294967295u;
    full.Connected = 1;
    full.UploadNum = 2;
    full.RcvNum = 3;
    full.RecordState = 4;
    full.StorageState = 5;
    full.MobileState = 6;
    full.MobileSignal = 7;
    full.MAC = "m";
    full.IP = "i";
    full.GpsState = 8;
    full.NumSat = 9;
    const Case cases[] = {
        {R"({"DateTime": "2024-01-02 03:04:05"})", onlyTime},
        {R"({"NIC": {"MobileSignal": "-70"}})", badNic},
        {R"({"GPS": {"State": 1}})", gps},
        {R"({"DateTime": "t", "RunTime": 4294967295, "Cloud": {"Connected": 1, "UploadNum": 2, "RcvNum": 3},
            "Recorder": {"RecordState": 4, "StorageState": 5},
            "NIC": {"MobileState": 6, "MobileSignal": 7, "MAC": "m", "IP": "i"}, "GPS": {"State": 8, "NumSat": 9}})",
         full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        CANFDDeviceStatus s = Marked();
        ASSERT_TRUE(ParseDeviceStatus(c.doc, s));
        EXPECT_EQ(s, c.want);
    }
}

TEST(CANFDDeviceStatusTest, TextThatIsNoObjectChangesNothing) {
    for (std::string_view text : {std::string_view("{\"GPS\""), std::string_view("[1]"), std::string_view()}) {
        CANFDDeviceStatus s = Marked();
        EXPECT_FALSE(ParseDeviceStatus(text, s)) << text;
        EXPECT_EQ(s, Marked());
    }
    // The device's bytes carry no terminator: only the given length is parsed.
    const std::string bytes = R"({"GPS": {"State": 1}}{"GPS": {"State": 2)";
    CANFDDeviceStatus s = Marked();
    EXPECT_TRUE(ParseDeviceStatus(std::string_view(bytes.data(), 21), s));
    EXPECT_EQ(s.GpsState, 1);
    EXPECT_FALSE(ParseDeviceStatus(std::string_view(bytes.data(), 20), s));
}

}  // namespace
