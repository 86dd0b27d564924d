/*
 * Holds hand-typed expected values for the device model table and checks the table and its lookup
 * functions against them, so a changed model row has to be changed in both places. The position in
 * the expected array is the model index that the lookups take. The first two tests walk the rows
 * and then indexes that have none. Later tests cover the page lists, flags, USB rows, cloud type
 * codes and connection kinds that are looked up by the same index. The tests pass no state to each
 * other and need no set order.
 */
#include "app/config/DeviceModelInfo.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Expected rows written out independently of the table: family, default file,
// menu command, name text id, channel counts, columns 9..18 (12, read by
// nothing, is not kept) and the first page.
struct ModelCase {
    int family;
    const wchar_t* file;
    int menu;
    int nameId;
    // Outputs come before inputs here. Initialisation is by position, so swapping the two would
    // still compile and exchange the DO and DI expectations.
    int can, lin, dOut, dIn;
    int c9, c10, c11, c13, c14, c15, c16, c17, c18;
    // Held separately from the page list: rows 13 and 14 expect 10 here although their lists are
    // empty.
    int firstPage;
};

// Rows carry no index of their own, so the order is significant. A row missing at the end would be
// zero-filled rather than rejected by the compiler.
constexpr ModelCase kModels[kDeviceModelCount] = {
    {0, L"defconfigkc1.dtu", 32803, 341, 2, 1, 2, 2, 0, 0, 1, 1, 1, 0, 0, 0, 1, 10},
    {1, L"defconfigkb2.dtu", 32804, 342, 2, 0, 2, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 18},
    {0, L"defconfigka1.dtu", 32809, 612, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 10},
    {0, L"defconfigkd2.dtu", 32810, 613, 2, 1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 0, 1, 10},
    // Row 4 keeps its kd4 file with the KD1 name text.
    {0, L"defconfigkd4.dtu", 32811, 614, 2, 1, 1, 1, 3, 1, 1, 0, 1, 1, 0, 0, 1, 10},
    {1, L"defconfigkb1.dtu", 32813, 615, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 18},
    {0, L"defconfigka2.dtu", 32814, 642, 1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 10},
    {0, L"defconfigkd3.dtu", 32815, 644, 2, 1, 1, 0, 3, 1, 1, 1, 0, 1, 1, 0, 1, 10},
    {2, L"defconfigke1.dtu", 0, 670, 4, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 30},
    {0, L"defconfigkc2.dtu", 32824, 821, 2, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 1, 10},
    {2, L"defconfigkw.dtu", 0, 828, 2, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 30},
    {2, L"defconfigke3.dtu", 0, 829, 4, 1, 2, 2, 19, 1, 0, 1, 1, 1, 0, 0, 1, 30},
    {2, L"defconfigke2.dtu", 0, 850, 4, 0, 2, 2, 19, 1, 0, 1, 1, 1, 0, 0, 1, 30},
    // The network- and cloud-device menu entries: no file, no pages.
    {2, L"", 32818, 669, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 10},
    {3, L"", 32828, 904, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 10},
    {3, L"defconfigfdpb2.json", 0, 905, 4, 4, 0, 0, 3, 1, 0, 1, 1, 1, 0, 1, 1, 43},
    {3, L"defconfigfdpb1.json", 0, 906, 4, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 43},
    {3, L"defconfigfdpc2.json", 0, 125, 6, 0, 0, 0, 3, 1, 0, 1, 1, 1, 0, 1, 1, 43},
    // Row 18 shows the same name text as row 16.
    {3, L"defconfigfdpd1.json", 0, 906, 8, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 43},
    {3, L"defconfigfdpd2.json", 0, 126, 8, 4, 0, 0, 3, 1, 0, 1, 1, 1, 0, 1, 1, 43},
    {3, L"defconfigfdpe2.json", 0, 163, 12, 4, 0, 0, 3, 1, 0, 1, 1, 1, 0, 1, 1, 43},
    {3, L"defconfigfdpf2.json", 0, 162, 24, 4, 0, 0, 3, 1, 0, 1, 1, 1, 0, 1, 1, 43},
    {4, L"defconfigfdpa3.json", 32841, 170, 2, 1, 1, 1, 3, 1, 1, 1, 1, 1, 0, 0, 0, 43},
    {4, L"defconfigfdpa2.json", 32842, 171, 2, 1, 1, 1, 3, 1, 1, 1, 1, 1, 0, 0, 0, 43},
    {4, L"defconfigfdpa1.json", 32840, 167, 2, 1, 1, 1, 3, 0, 1, 1, 1, 1, 0, 1, 0, 43},
};

TEST(DeviceModelInfoTest, EveryRowAsExpected) {
    const auto& table = GetDeviceModelTable();
    for (int i = 0; i < kDeviceModelCount; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const ModelCase& want = kModels[i];
        // Fatal on purpose, because the next line dereferences the pointer. The remaining rows are
        // then not checked.
        ASSERT_NE(table[i], nullptr);
        const DeviceModelRow& row = table[i]->Row();
        EXPECT_EQ(row.Index, i);
        EXPECT_EQ(row.Family, want.family);
        EXPECT_EQ(GetModelFamily(i), want.family);
        EXPECT_EQ(GetModelDefaultConfigFile(i), want.file);
        EXPECT_EQ(GetModelMenuCommandId(i), want.menu);
        EXPECT_EQ(GetModelNameStringId(i), want.nameId);
        EXPECT_EQ(row.CanCount, want.can);
        EXPECT_EQ(row.LinCount, want.lin);
        EXPECT_EQ(row.DoCount, want.dOut);
        EXPECT_EQ(row.DiCount, want.dIn);
        // Must keep the same order as wantFeatures and columns, since the three arrays are matched
        // by position.
        const int features[] = {row.GnssMask, row.HasMobile, row.UsbModel, row.HasStorage, row.HasKey,
                                row.HasCloud, row.HasP32960, row.HasWifi, row.HasEthernet};
        const int wantFeatures[] = {want.c9,  want.c10, want.c11, want.c13, want.c14,
                                    want.c15, want.c16, want.c17, want.c18};
        // Used only to name the column in a failure message. Column 12 is skipped, so position 3
        // reports column 13.
        const int columns[] = {9, 10, 11, 13, 14, 15, 16, 17, 18};
        for (int c = 0; c < 9; ++c) EXPECT_EQ(features[c], wantFeatures[c]) << "column " << columns[c];
        EXPECT_EQ(table[i]->GetFirstPageId(), want.firstPage);

        ModelChannelCounts counts;
        ASSERT_TRUE(GetModelChannelCounts(i, &counts));
        EXPECT_EQ(counts.NChan, want.can);
        EXPECT_EQ(counts.NLin, want.lin);
        EXPECT_EQ(counts.NDi, want.dIn);
        // The count structure reduces the mask to yes or no: row 11 holds 19 and gives 1, row 0
        // holds 0 and gives 0.
        EXPECT_EQ(counts.Positioning, want.c9 > 0 ? 1 : 0);
    }
}

TEST(DeviceModelInfoTest, IndexesWithoutRowAnswerDefaults) {
    // 25 is the first index past the last row, and 128 is the index stored in the end row of the
    // type code table.
    for (int index : {25, 30, -1, 128}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(FindDeviceModel(index), nullptr);
        EXPECT_EQ(GetModelFamily(index), FamilyUnknown);
        // An index without a row gets a generic file name, unlike row 13, which exists and answers
        // an empty one.
        EXPECT_EQ(GetModelDefaultConfigFile(index), L"defconfig.dtu");
        EXPECT_EQ(GetModelMenuCommandId(index), 0);
        EXPECT_EQ(GetModelNameStringId(index), 0);
        // The 7s are markers: a failed call must leave the caller's channel count as it was, not
        // clear it.
        ModelChannelCounts counts{7, 7, 7, 7};
        EXPECT_FALSE(GetModelChannelCounts(index, &counts));
        EXPECT_EQ(counts.NChan, 7);
        EXPECT_EQ(GetModelFlagRow(index), nullptr);
        EXPECT_EQ(FindModelUsbRow(index), nullptr);
    }
}

TEST(DeviceModelInfoTest, PageLists) {
    const auto& table = GetDeviceModelTable();
    EXPECT_EQ(table[8]->PageIds(), table[10]->PageIds());
    EXPECT_TRUE(table[13]->PageIds().empty());
    EXPECT_TRUE(table[14]->PageIds().empty());
    // Ids below 10 open a category and the ids after them are its pages: 0 holds 10, 15, 16, 17
    // and 12, then 1 holds 13. Categories need not be in ascending order; here 5 comes before 4.
    EXPECT_EQ(table[0]->PageIds(),
              (std::vector<int>{0, 10, 15, 16, 17, 12, 1, 13, 2, 14, 26, 5, 37, 4, 38, 39}));
    EXPECT_EQ(table[23]->PageIds(), (std::vector<int>{0, 43, 44, 54, 51, 24, 22, 6, 46, 3, 47, 48}));
    for (int i = 0; i < kDeviceModelCount; ++i) {
        const std::vector<int>& ids = table[i]->PageIds();
        // Rows 13 and 14 have no pages, and calling front() on an empty vector is undefined.
        if (ids.empty()) continue;
        SCOPED_TRACE(i);
        // Every list opens with a category; pages are 10..57 and appear once.
        EXPECT_EQ(ids.front(), 0);
        std::set<int> pages;
        for (int id : ids) {
            EXPECT_TRUE((id >= 0 && id <= 9) || (id >= 10 && id <= 57)) << id;
            // Only pages go into the set, so a repeated category id is not reported.
            if (id >= 10) {
                EXPECT_TRUE(pages.insert(id).second) << "page " << id << " twice";
            }
        }
    }

    // Filling a list with an index without pages appends nothing.
    DeviceModelInfo info(table[0]->Row());
    // Comparing with the size beforehand keeps the check independent of how many ids the
    // constructor put in the list.
    const size_t before = info.PageIds().size();
    for (int index : {13, 14, 25, -1}) info.FillPageIds(index);
    EXPECT_EQ(info.PageIds().size(), before);
}

TEST(DeviceModelInfoTest, ModelFlags) {
    for (int i = 0; i < kDeviceModelCount; ++i) {
        SCOPED_TRACE(i);
        const ModelFlagRow* row = GetModelFlagRow(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Index, i);
        const bool entry = i == 13 || i == 14;
        // Rows 1 and 5, the family 1 models, keep the first three flags but lose status polling
        // and storage clearing. Row 5 thus expects 1, 1, 1, 0, 0, row 8 all ones and row 13 all
        // zeros.
        const bool gated = !entry && i != 1 && i != 5;
        for (int f = 0; f < 3; ++f) EXPECT_EQ(row->Flag[f], entry ? 0 : 1);
        EXPECT_EQ(GetModelFlag(i, kModelFlagStatusPoll), gated ? 1 : 0);
        EXPECT_EQ(GetModelFlag(i, kModelFlagClearStorage), gated ? 1 : 0);
    }
    // Row 0 has 1 in each flag checked above, so a 0 here shows that the flag number was refused.
    EXPECT_EQ(GetModelFlag(0, 5), 0);
    EXPECT_EQ(GetModelFlag(0, -1), 0);
}

TEST(DeviceModelInfoTest, UsbFamilyRows) {
    struct Case {
        int index;
        int usbType;  // -1: no family row
        std::uint32_t guidData1;
    };
    // Families 0, 1 and 4 appear with two models each, which must share a USB type and GUID.
    // Families 2 and 3 must find no row.
    const Case cases[] = {
        {0, 32, 0x171c0eb0}, {9, 32, 0x171c0eb0}, {1, 33, 0xd1faf801}, {5, 33, 0xd1faf801},
        {22, 77, 0x9e8cc0e5}, {24, 77, 0x9e8cc0e5}, {8, -1, 0}, {13, -1, 0}, {15, -1, 0}, {14, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const ModelFamilyUsbRow* row = FindModelUsbRow(c.index);
        if (c.usbType < 0) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->UsbDevType, c.usbType);
        EXPECT_EQ(row->InterfaceGuid.Data1, c.guidData1);
        EXPECT_FALSE(row->InterfaceGuid.IsNull());
    }
    // Read by position, so reordering the family table breaks the checks from here on.
    const ModelFamilyUsbRow& fd = GetModelFamilyUsbTable()[2];
    EXPECT_EQ(fd.InterfaceGuid.Data2, 0x14ee);
    EXPECT_EQ(fd.InterfaceGuid.Data3, 0x4f90);
    // The first and last bytes together reveal a shifted or reversed Data4.
    EXPECT_EQ(fd.InterfaceGuid.Data4[0], 0xb5);
    EXPECT_EQ(fd.InterfaceGuid.Data4[7], 0xc7);
    // These two entries exist in the table but carry no interface GUID.
    EXPECT_TRUE(GetModelFamilyUsbTable()[3].InterfaceGuid.IsNull());
    EXPECT_TRUE(GetModelFamilyUsbTable()[4].InterfaceGuid.IsNull());
}

TEST(DeviceModelInfoTest, DeviceTypeCodes) {
    struct Case {
        int index;
        int code;
        const char* name;
        const char* group;
    };
    // Must follow the table's order, because case i is compared with table row i. Code and index
    // agree only for 3, 4 and 7; index 23 has code 52 and index 24 has 51.
    const Case cases[] = {
        {3, 3, "TERVIX-KD2", "tervix-kgx"},     {4, 4, "TERVIX-KD1", "tervix-kgx"},
        {7, 7, "TERVIX-KD3", "tervix-kgx"},     {15, 107, "TERVIXFD-PB2", "can-common"},
        {16, 108, "TERVIXFD-PB1", "can-common"}, {17, 111, "TERVIXFD-PC2", "can-common"},
        {18, 113, "TERVIXFD-PD1", "can-common"}, {19, 114, "TERVIXFD-PD2", "can-common"},
        {20, 115, "TERVIXFD-PE2", "can-common"}, {21, 116, "TERVIXFD-PF2", "can-common"},
        {22, 50, "TERVIXFD-PA3", "can-common"},  {23, 52, "TERVIXFD-PA2", "can-common"},
        {24, 51, "TERVIXFD-PA1", "can-common"},
    };
    const auto& table = GetDevTypeCodeTable();
    // Runs over the cases, so a row added to the table is covered only once it has a case here.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.index);
        EXPECT_EQ(table[i].Index, c.index);  // table order kept
        // -5 is no model index, so a value that was never written cannot pass for a result.
        int model = -5;
        EXPECT_EQ(GetModelByCloudTypeCode(c.code, &model), 1);
        EXPECT_EQ(model, c.index);
        const DevTypeCodeRow* row = FindDevTypeCodeRow(c.index);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Code, c.code);
        EXPECT_STREQ(row->ModelName, c.name);
        EXPECT_STREQ(row->CloudGroup, c.group);
    }
    // The end row sits just after the kDevTypeCodeRows real ones.
    EXPECT_EQ(table[kDevTypeCodeRows].Index, 128);
    EXPECT_EQ(table[kDevTypeCodeRows].Code, 0);

    // Unknown codes, the end row's code 0 and indexes used as codes find nothing.
    for (int code : {0, 1, 15, 22, 109, -1, 128}) {
        int model = -5;
        EXPECT_EQ(GetModelByCloudTypeCode(code, &model), 0) << code;
        EXPECT_EQ(model, -5);
    }
    EXPECT_EQ(FindDevTypeCodeRow(0), nullptr);
    // The end row does hold index 128, so the search has to stop before it or treat it as no
    // match.
    EXPECT_EQ(FindDevTypeCodeRow(128), nullptr);
}

}  // namespace

// Which ways reach a device of a model, from its family (USB for families 0,
// 1 and 4, the TERVIX network protocol for 2, the TERVIXFD one for 3) and its
// cloud service (column 15): the menu entries and indexes without a row are
// reached no way.
TEST(DeviceModelInfoTest, WaysThatReachEachModel) {
    const struct {
        int model;
        // A set, so the order in which the kinds are listed does not matter.
        std::set<int> kinds;
    } cases[] = {
        {0, {DevConnUsb}},
        {1, {DevConnUsb}},
        {3, {DevConnUsb, DevConnCloud}},
        {8, {DevConnTervixNet}},
        {12, {DevConnTervixNet, DevConnCloud}},
        {13, {}},
        {14, {}},
        {16, {DevConnTervixFdNet, DevConnCloud}},
        {22, {DevConnUsb, DevConnCloud}},
        {25, {}},
        {-1, {}},
    };
    for (const auto& c : cases) {
        std::set<int> reached;
        // Each kind decides for itself whether it reaches the model. Model 3 is family 0 with
        // column 15 set, so USB and cloud both answer yes; model 13 is family 2, yet no kind may
        // accept it.
        for (const ConnectionKindRow& row : ConnectionKinds())
            if (row.Reaches(c.model)) reached.insert(row.Kind);
        EXPECT_EQ(reached, c.kinds) << c.model;
    }
    // The first row is what an unknown kind answers: no device.
    EXPECT_EQ(ConnectionKinds().front().Kind, DevConnNone);
    // Compares addresses: the lookup must return a reference to the table's own first row, not an
    // equal copy.
    EXPECT_EQ(&GetConnectionKind(99), &ConnectionKinds().front());
}

