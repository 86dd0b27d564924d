/*
 * Calls the exported DTU_ functions and checks which slot a new handle gets, what bad handles get
 * back, how one reader handle moves between files of both versions, how plain files carry bytes,
 * and which symbols the library exports. The handle table is shared by the whole process, so a
 * test that expects particular numbers needs the earlier handles released. Most handles here sit
 * in a Handle, which gives its slot back at the end of its scope, also when an ASSERT leaves the
 * test early.
 */
#include "recfiles/recstore/tests/RecTestUtil.h"
#include "testkit/TestUtil.h"
#include "testkit/recgen/RecordFileGen.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <vector>

namespace rectest {
namespace gen = testkit::recgen;

TEST(HandleTable, FiftyHandlesThenLowestFreeSlot) {
    std::vector<int> handles;
    for (int i = 0; i < DTU_MAX_HANDLES; ++i) handles.push_back(DTU_Create(DTU_KIND_PLAIN));
    for (int i = 0; i < DTU_MAX_HANDLES; ++i) EXPECT_EQ(handles[i], i);
    EXPECT_EQ(DTU_Create(DTU_KIND_PLAIN), -1);
    DTU_Release(17);
    DTU_Release(30);
    EXPECT_EQ(DTU_Create(DTU_KIND_MAT), 17);
    EXPECT_EQ(DTU_Create(DTU_KIND_BLF), 30);
    // Slots 17 and 30 belong to the MAT and BLF handles by now. Their numbers are still in the
    // list, so the loop frees those two as well.
    for (int h : handles) DTU_Release(h);
    EXPECT_EQ(DTU_Create(DTU_KIND_PLAIN), 0);
    DTU_Release(0);
}

TEST(HandleTable, BadHandlesAndKindsWithoutFileDoNothing) {
    testkit::TempDir dir;
    std::string path = dir.file("a.bin");
    // A well-formed version 2 file, so that a refused open comes from the handle and not from the
    // path or the content.
    testkit::WriteFile(path, gen::BuildV2({.blocks = {{gen::MakeV2Frames(3, 1)}}}));
    Handle none(0x104);  // low byte 4: a handle without a file object
    ASSERT_GE(none.id(), 0);
    // -1 is what DTU_Create returns when the table is full, so a caller that ignores the failure
    // passes it on to these calls.
    for (int h : {-1, 50, 1000, none.id()}) {
        SCOPED_TRACE(h);
        DTU_OpenParams params{path.c_str(), DTU_MODE_READ};
        EXPECT_FALSE(DTU_Open(h, &params));
        EXPECT_EQ(DTU_IsFileOpened(h), 0);
        EXPECT_EQ(DTU_GetFileSize(h), 0u);
        EXPECT_EQ(DTU_GetFilePath(h), nullptr);
        DTU_Ver2Header v2;
        EXPECT_FALSE(DTU_GetVer2HeaderInfo(h, &v2));
        char buffer[64];
        std::uint32_t a = 0, b = 0;
        std::uint8_t c = 0;
        EXPECT_FALSE(DTU_ReadAsFrm(h, buffer, sizeof(buffer), &a, &b, &c));
        EXPECT_EQ(DTU_Write(h, buffer, sizeof(buffer)), 0);
        EXPECT_FALSE(DTU_SetCustomTime(h, 1, 0, 10));
        DTU_Close(h);
    }
}

TEST(HandleTable, ProbeExchangesReaderClassWithTheVersion) {
    testkit::TempDir dir;
    std::string v2 = dir.file("two.CRF"), v3 = dir.file("three.CRF"), tiny = dir.file("tiny.CRF");
    testkit::WriteFile(v2, gen::BuildV2({.time = 1700000000000, .blocks = {{gen::MakeV2Frames(4, 2)}}}));
    testkit::WriteFile(v3, gen::BuildV3({.blocks = {{gen::MakeV3Frames(4, 3)}}}));
    // The length is given because the bytes begin with zeros, where a plain C string would end at
    // once.
    testkit::WriteFile(tiny, std::string("\x00\x00\x03", 3));

    Handle reader(DTU_KIND_RECORD_READER);
    // The failed open must leave the handle usable: the loop below opens the same one without
    // creating it anew.
    EXPECT_FALSE(OpenFile(reader, tiny));
    DTU_Ver2Header h2;
    DTU_Ver3Header h3;
    // The second round adds the change from version 2 back to version 3, which a single round
    // would not reach.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(OpenFile(reader, v3));
        EXPECT_EQ(DTU_GetDataType(reader), 1);
        EXPECT_TRUE(DTU_GetVer3HeaderInfo(reader, &h3));
        EXPECT_EQ(h3.ver, 3);
        DTU_Close(reader);

        ASSERT_TRUE(OpenFile(reader, v2));
        EXPECT_EQ(DTU_GetDataType(reader), 0);
        EXPECT_FALSE(DTU_GetVer3HeaderInfo(reader, &h3));
        EXPECT_TRUE(DTU_GetVer2HeaderInfo(reader, &h2));
        EXPECT_STREQ(DTU_GetFilePath(reader), v2.c_str());
        EXPECT_EQ(DTU_GetFileSize(reader), testkit::ReadFile(v2).size());
        EXPECT_FALSE(DTU_SetCustomTime(reader, 1, 0, 10));
        DTU_Close(reader);
        EXPECT_EQ(DTU_IsFileOpened(reader), 0);
    }
}

TEST(HandleTable, PlainFileWritesAndReadsBytes) {
    testkit::TempDir dir;
    std::string path = dir.file("out.txt");
    {
        Handle out(DTU_KIND_PLAIN);
        ASSERT_TRUE(OpenFile(out, path, DTU_MODE_WRITE));
        EXPECT_EQ(DTU_IsFileOpened(out), 1);
        EXPECT_EQ(DTU_Write(out, "hello\r\n", 7), 7);
        EXPECT_EQ(DTU_Write(out, "world", 5), 5);
        // Slices land after what the stream still holds and before what follows.
        const DTU_Slice slices[] = {{" a", 2}, {"", 0}, {" bc", 3}};
        // The result is the sum of the slices, 2 + 0 + 3 = 5; the empty one in the middle neither
        // adds to it nor ends the write.
        EXPECT_EQ(DTU_WriteGather(out, slices, 3), 5u);
        EXPECT_EQ(DTU_Write(out, "!", 1), 1);
        DTU_Close(out);
    }
    EXPECT_EQ(testkit::ReadFile(path), "hello\r\nworld a bc!");

    Handle in(DTU_KIND_PLAIN);
    ASSERT_TRUE(OpenFile(in, path));
    char buffer[16] = {};
    std::uint32_t count = 0;
    EXPECT_TRUE(DTU_Read(in, buffer, 7, &count));
    EXPECT_EQ(std::string(buffer, count), "hello\r\n");
    // A short read returns false but still delivers: 18 bytes were written and 7 read, so count
    // must say 11. A caller has to look at count even after a failure.
    EXPECT_FALSE(DTU_Read(in, buffer, 16, &count));  // only 11 left
    EXPECT_EQ(count, 11u);
}

TEST(HandleTable, RecordFilesAbove4GiBAreRefused) {
    testkit::TempDir dir;
    std::string path = dir.file("huge.CRF");
    testkit::WriteFile(path, gen::BuildV3({.blocks = {{gen::MakeV3Frames(2, 1)}}}));
    // Sparse: no disk space is used.
    ASSERT_EQ(truncate(path.c_str(), (4ll << 30) + 100), 0);
    Handle reader(DTU_KIND_RECORD_READER);
    // The file starts as a valid version 3 file and is only stretched, so its size is the reason
    // for the refusal. In 32 bits that size would wrap to 100.
    EXPECT_FALSE(OpenFile(reader, path));
    EXPECT_EQ(DTU_IsFileOpened(reader), 0);
}

TEST(HandleTable, LibraryExportsOnlyTheDtuFunctions) {
    auto result = testkit::RunCommand("nm -D --defined-only " + testkit::BinDir() + "/librecstore.so | awk '{print $3}' | sort");
    ASSERT_EQ(result.exitCode, 0);
    std::istringstream lines(result.out);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) names.push_back(line);
    // The exact list of exports: adding, removing or renaming an exported function means changing
    // it here too. The order does not matter, since it is sorted before the comparison.
    std::vector<std::string> expected = {
        "DTU_Close",         "DTU_Create",        "DTU_GetDamagedBlock",   "DTU_GetDataType",       "DTU_GetFilePath",
        "DTU_GetFileSize",   "DTU_GetParam",      "DTU_GetSpan",       "DTU_GetUnCompressData", "DTU_GetVer2HeaderInfo",
        "DTU_GetVer3HeaderInfo", "DTU_IsFileOpened", "DTU_Open",           "DTU_Read",
        "DTU_ReadAsFrm",     "DTU_ReadInPieces",  "DTU_ReadRecords",   "DTU_Release",           "DTU_SetCustomTime",
        "DTU_SetParam",
        "DTU_Write",         "DTU_WriteGather"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

}  // namespace rectest
