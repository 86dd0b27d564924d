/*
 * Checks the decisions around cloud devices and batch work: which model a name opens as, which
 * firmware may download data, where a downloaded file is stored, and when a password is needed.
 * Most cases are table rows run through one call. The last test covers fixed-size character fields
 * and the cap on the device count.
 */
#include "app/pages/logic/CloudRules.h"

#include "foundation/Utility.h"
#include "app/config/IDeviceMgr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CloudRulesTest, ModelsACloudDeviceOpensAs) {
    struct Case {
        const char* name;
        int model;
        bool supported;
    };
    const Case cases[] = {
        {"TERVIXFD-PB1", 16, true},
        {"TERVIX-KD2", 3, true},
        {"TERVIX-KE2", 12, true},   // no row in the cloud table: found by its model name
        {"TERVIX-KE3", -1, false},  // a model name, but not one a cloud device is opened as
        {"TERVIXFD-PA1", 24, false},
        {"", -1, false},
        {"tervix-ke2", -1, false},
    };
    // An index can be found for a model that is still refused, as for TERVIXFD-PA1, so index and
    // support are checked separately.
    for (const Case& c : cases) {
        EXPECT_EQ(CloudModelIndex(c.name), c.model) << c.name;
        EXPECT_EQ(IsCloudModelSupported(CloudModelIndex(c.name)), c.supported) << c.name;
    }
}

TEST(CloudRulesTest, DataDownloadOfAPB1NeedsNewFirmware) {
    EXPECT_FALSE(CloudDataDownloadAllowed(16, "V1.00.21"));
    // Version parts compare as numbers: 9 is below 22, although as text "9" would sort after "22".
    EXPECT_FALSE(CloudDataDownloadAllowed(16, "V1.00.9"));
    EXPECT_TRUE(CloudDataDownloadAllowed(16, "V1.00.22"));
    EXPECT_TRUE(CloudDataDownloadAllowed(16, "V1.01"));
    EXPECT_TRUE(CloudDataDownloadAllowed(15, "V1.00.01"));
    // Model 11 is refused whatever its firmware, while model 15 is allowed even at V1.00.01.
    EXPECT_FALSE(CloudDataDownloadAllowed(11, "V9"));
}

TEST(CloudRulesTest, DownloadedFilesStayInTheFolder) {
    struct Case {
        const char* folder;
        const char* name;
        const wchar_t* path;
    };
    const Case cases[] = {
        {"/data/dl", "rec.dat", L"/data/dl/rec.dat"},
        {"/data/dl/", "rec.dat", L"/data/dl/rec.dat"},
        {"/data/dl", "../../etc/passwd", L"/data/dl/passwd"},
        {"/data/dl", "sub\\rec.dat", L"/data/dl/rec.dat"},
        {"/data/dl", "..", L""},
        {"/data/dl", "dir/", L""},
        {"/data/dl", "", L""},
    };
    // Only the part after the last slash or backslash is used, so "../../etc/passwd" becomes
    // "passwd" inside the folder. A name that leaves nothing, or "..", gives an empty path.
    for (const Case& c : cases) EXPECT_EQ(CloudDownloadPath(AnsiToWide(c.folder), c.name), c.path) << c.name;
    EXPECT_EQ(DownloadFolderText(L"dl"), L"dl/");
    EXPECT_EQ(DownloadFolderText(L"dl/"), L"dl/");
    EXPECT_EQ(CloudListTime(-5), 0u);
    EXPECT_EQ(CloudListTime(86400), 86400u);
}

TEST(CloudRulesTest, BatchPasswordGate) {
    struct Case {
        int kind;
        bool read;
        int state;
        bool verified;
        BatchPasswordGate gate;
    };
    // On USB the state counts only once it was read. 0x0101 needs both its bits to ask, even when
    // verified is true; with 0x010000 set as well, verified skips the question. The network kind
    // asks for Verify although verified is already true.
    const Case cases[] = {
        {DevConnTervixFdNet, false, 0, true, BatchPasswordGate::Verify},
        {DevConnUsb, false, 0, false, BatchPasswordGate::None},
        {DevConnUsb, true, 0x0101, false, BatchPasswordGate::Ask},
        {DevConnUsb, true, 0x0101, true, BatchPasswordGate::Ask},
        {DevConnUsb, true, 0x010101, true, BatchPasswordGate::None},
        {DevConnUsb, true, 0x010101, false, BatchPasswordGate::Ask},
        {DevConnUsb, true, 0x0100, false, BatchPasswordGate::None},
        {DevConnUsb, true, 0x0001, false, BatchPasswordGate::None},
        {DevConnCloud, false, 0, false, BatchPasswordGate::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideBatchPasswordGate(GetConnectionKind(c.kind).Password, c.read, c.state, c.verified), c.gate)
            << std::hex << c.state;
    EXPECT_EQ(BatchRowReasonId(kBatchOtherModel), 1058u);
    EXPECT_EQ(BatchRowReasonId(14), 153u);
    EXPECT_EQ(BatchRowReasonId(-1), 154u);
}

TEST(CloudRulesTest, FixedWidthTexts) {
    // All four places are used with no terminator, so the reader must stop at the array's size; in
    // the second array it stops at the zero and ignores the 'x'.
    char full[4] = {'a', 'b', 'c', 'd'};
    char shorter[4] = {'a', 'b', 0, 'x'};
    EXPECT_EQ(FixedText(full), "abcd");
    EXPECT_EQ(FixedText(shorter), "ab");
    NVX_UserData account{};
    // A count above 100 is cut to 100, whatever the account record states.
    account.deviceCount = 250;
    EXPECT_EQ(CloudDeviceCount(account), 100);
}

}  // namespace
