/*
 * Checks the columns of the device model table against expectations written out by hand as lists
 * of model indexes. Each expectation row holds a pointer to a member of ModelTraits, so one loop
 * can compare a whole set of columns for every index from AllIndexes, including indexes that have
 * no row. The remaining tests cover the one text column, the link between general Ethernet and the
 * model rows, the family functions and the USB probing order. A changed trait has to be changed in
 * these lists too, because nothing here is derived from the table under test.
 */
#include "app/config/DeviceModelInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Indexes with no row: they answer what every model not named gets.
constexpr int kNoRow[] = {-1, 25, 128};

// The search is linear, so the lists need no order; the one for Setup5g, for example, has 16
// before 15.
bool Listed(std::initializer_list<int> models, int index) {
    return std::find(models.begin(), models.end(), index) != models.end();
}

// A yes/no column, written as the pages and documents name its models: either
// the models that have it ("only") or the models that lack it ("all but").
struct FlagColumn {
    const char* name;
    bool ModelTraits::*field;
    // Tells how to read the list: true means the listed models have the flag, false means they are
    // the ones without it.
    bool listedHaveIt;
    // An initializer_list does not own its elements. They live as long as the table because the
    // rows are initialized in place; a list assigned later from a braced temporary would dangle.
    std::initializer_list<int> models;
};

// Names for listedHaveIt, so that a row reads as "only these" or "all but these".
constexpr bool Only = true;
constexpr bool AllBut = false;

const FlagColumn kFlagColumns[] = {
    {"IsoOnlyController", &ModelTraits::IsoOnlyController, Only, {15, 16, 17, 19, 20, 21}},
    {"LinUart", &ModelTraits::LinUart, Only, {15}},
    {"FileDuration", &ModelTraits::FileDuration, Only, {8, 12}},
    {"BlfRecordFormat", &ModelTraits::BlfRecordFormat, AllBut, {0, 1, 3, 4, 7, 9}},
    {"RecorderFtp", &ModelTraits::RecorderFtp, AllBut, {22, 23}},
    {"RecorderCompresses", &ModelTraits::RecorderCompresses, Only, {22, 24}},
    {"NoRecordingSetup", &ModelTraits::NoRecordingSetup, Only, {23}},
    {"GpsHeading", &ModelTraits::GpsHeading, Only, {3, 4, 7}},
    {"GpsRtcTime", &ModelTraits::GpsRtcTime, Only, {12, 15, 17, 22, 23, 24}},
    {"DiKeyOnly", &ModelTraits::DiKeyOnly, Only, {12}},
    {"NoGpsAreaAlarm", &ModelTraits::NoGpsAreaAlarm, Only, {12}},
    {"IniWifiSection", &ModelTraits::IniWifiSection, Only, {7}},
    {"ApnReadOnly", &ModelTraits::ApnReadOnly, Only, {12}},
    {"NetTransferResume", &ModelTraits::NetTransferResume, AllBut, {8, 10, 11}},
    {"NetTransferEncryption", &ModelTraits::NetTransferEncryption, AllBut, {8, 10, 11, 12}},
    {"NetTransferCompression", &ModelTraits::NetTransferCompression, AllBut, {8, 10, 11}},
    {"ClassicFileUpload", &ModelTraits::ClassicFileUpload, Only, {8, 12}},
    {"UploadBucketFields", &ModelTraits::UploadBucketFields, Only, {8, 12, 15, 16, 17, 18, 19, 20, 21}},
    {"NicGeneral", &ModelTraits::NicGeneral, AllBut, {22, 23, 24}},
    {"NicAutomotive", &ModelTraits::NicAutomotive, Only, {15, 17, 18, 19, 20, 21}},
    {"NicDns", &ModelTraits::NicDns, AllBut, {22, 23}},
    {"NicWifi", &ModelTraits::NicWifi, Only, {15, 17, 18, 19, 20, 21, 24}},
    {"NicMobile", &ModelTraits::NicMobile, Only, {15, 17, 18, 19, 20, 21, 22, 23}},
    {"Wifi5gAccessPoint", &ModelTraits::Wifi5gAccessPoint, Only, {24}},
    {"ForwardsAsClientOnly", &ModelTraits::ForwardsAsClientOnly, Only, {22, 23}},
    // The network device set-up dialog: 8 NTP only, 12 LTE and NTP, 16 nothing,
    // 15 and 17..21 all but 5 GHz, every other model everything.
    {"SetupWifi", &ModelTraits::SetupWifi, AllBut, {8, 12, 16}},
    {"Setup5g", &ModelTraits::Setup5g, AllBut, {8, 12, 16, 15, 17, 18, 19, 20, 21}},
    {"SetupLte", &ModelTraits::SetupLte, AllBut, {8, 16}},
    {"SetupNtp", &ModelTraits::SetupNtp, AllBut, {16}},
    {"CloudDeviceList", &ModelTraits::CloudDeviceList, Only, {3, 4, 7, 12, 15, 16, 17, 18, 19, 20, 21, 22}},
    {"CloudRealTimeOnly", &ModelTraits::CloudRealTimeOnly, Only, {12}},
    {"CloudStatusIni", &ModelTraits::CloudStatusIni, Only, {12}},
    {"CloudBatchConfig", &ModelTraits::CloudBatchConfig, Only, {12}},
};

// A number column: the value of the models named, and of every other one.
struct NumberColumn {
    const char* name;
    int ModelTraits::*field;
    // Pairs of model index and expected value.
    std::vector<std::pair<int, int>> named;
    // Also expected for the indexes without a row, so it doubles as the column's fallback value.
    int other;
};

const NumberColumn kNumberColumns[] = {
    {"FilterRangeLimit", &ModelTraits::FilterRangeLimit, {{1, 128}, {8, 256}, {10, 256}, {11, 256}, {12, 256}}, 64},
    {"CascadeSlaves", &ModelTraits::CascadeSlaves, {{15, 1}, {17, 1}, {19, 4}}, 0},
    {"FileSizeMinMB", &ModelTraits::FileSizeMinMB, {{8, 10}}, 1},
    {"TimedIntervalMinMs", &ModelTraits::TimedIntervalMinMs, {{8, 50}}, 10},
    {"EthStorageChannels", &ModelTraits::EthStorageChannels, {{19, 6}, {20, 6}}, 2},
    // The VIN request dialog: CAN0 to CAN3 always, to CAN5 on 17, CAN7 on 19, CAN11 on 20, CAN23 on 21.
    {"VinChannels", &ModelTraits::VinChannels, {{17, 6}, {19, 8}, {20, 12}, {21, 24}}, 4},
};

// The upper end follows kDeviceModelCount, so a model added to the table is checked at once. Until
// it is named in the lists, it is expected to lack the "only" flags, have the "all but" flags and
// give the common numbers.
std::vector<int> AllIndexes() {
    std::vector<int> all(std::begin(kNoRow), std::end(kNoRow));
    for (int i = 0; i < kDeviceModelCount; ++i) all.push_back(i);
    return all;
}

TEST(ModelTraitsTest, FlagColumns) {
    for (const FlagColumn& c : kFlagColumns) {
        SCOPED_TRACE(c.name);
        for (int index : AllIndexes()) {
            // Comparing the two booleans covers both ways of listing. For LinUart, index 15 gives
            // true == true, so the flag is wanted, and 25 gives false == true, so it is not. For
            // SetupNtp, listed as all but 16, index 25 gives false == false and is wanted.
            const bool want = Listed(c.models, index) == c.listedHaveIt;
            EXPECT_EQ(GetModelTraits(index).*c.field, want) << "index " << index;
        }
    }
}

TEST(ModelTraitsTest, NumberColumns) {
    for (const NumberColumn& c : kNumberColumns) {
        SCOPED_TRACE(c.name);
        for (int index : AllIndexes()) {
            // The common value stands unless a pair names the index: CascadeSlaves wants 4 for
            // index 19 and 0 for index 18. Should a model be named twice, the later pair would
            // win.
            int want = c.other;
            for (const auto& [model, value] : c.named)
                if (model == index) want = value;
            EXPECT_EQ(GetModelTraits(index).*c.field, want) << "index " << index;
        }
    }
}

TEST(ModelTraitsTest, CloudDataNeedsNewerFirmwareOnPB1Only) {
    for (int index : AllIndexes()) {
        SCOPED_TRACE(index);
        // A null pointer means that the column names no firmware version, which must also be the
        // answer for indexes without a row.
        const char* last = GetModelTraits(index).LastFirmwareWithoutCloudData;
        if (index == 16) {
            ASSERT_NE(last, nullptr);
            EXPECT_STREQ(last, "V1.00.21");
        } else {
            EXPECT_EQ(last, nullptr);
        }
    }
}

// The general Ethernet of the CAN FD network page is the Ethernet column of the
// model rows (the last column of the model table: 1 in every row but 22, 23
// and 24); the document's "NIC" members follow the same flags.
TEST(ModelTraitsTest, GeneralEthernetIsTheEthernetColumn) {
    const std::initializer_list<int> kWithoutEthernet = {22, 23, 24};
    // Stays within the table, unlike the column tests, because the rows themselves are
    // dereferenced below.
    for (int i = 0; i < kDeviceModelCount; ++i) {
        const bool ethernet = !Listed(kWithoutEthernet, i);
        // The assertion ends the test on a null result; an expectation would carry on into the
        // dereference.
        ASSERT_NE(FindDeviceModel(i), nullptr);
        EXPECT_EQ(FindDeviceModel(i)->Row().HasEthernet != 0, ethernet) << i;
        EXPECT_EQ(GetModelTraits(i).NicGeneral, ethernet) << i;
    }
}

TEST(ModelTraitsTest, FamiliesByName) {
    struct Case {
        const char* name;
        // A plain function pointer, so the family functions can share one loop.
        bool (*ask)(int);
        std::initializer_list<int> models;
    };
    // 13 and 14 lie inside the index range but are no device models: they are the network and
    // cloud entries checked at the end. The CAN FD list is the network and USB lists put together,
    // so a new model of either kind belongs in two of these rows besides the first.
    const Case cases[] = {
        {"IsDeviceModel", IsDeviceModel, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
        {"IsCanFdNetModel", IsCanFdNetModel, {15, 16, 17, 18, 19, 20, 21}},
        {"IsCanFdUsbModel", IsCanFdUsbModel, {22, 23, 24}},
        {"IsCanFdModel", IsCanFdModel, {15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
        {"IsNetIniModel", IsNetIniModel, {8, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int index : AllIndexes()) EXPECT_EQ(c.ask(index), Listed(c.models, index)) << "index " << index;
    }
    // The lists above leave out 13 and 14 as bare numbers, so moving either entry has to show up
    // here.
    EXPECT_EQ(kNetworkDeviceEntry, 13);
    EXPECT_EQ(kCloudDeviceEntry, 14);
}

TEST(ModelTraitsTest, UsbDetectionProbesTheFdLoggersFirst) {
    const std::span<const int> order = UsbDetectionOrder();
    // The span is copied into a vector because std::span has no equality operator. The comparison
    // covers order as well as content, so swapping two models fails.
    EXPECT_EQ(std::vector<int>(order.begin(), order.end()), (std::vector<int>{22, 23, 24, 0, 1}));
}

}  // namespace
