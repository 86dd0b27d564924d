// Device log, file list and file read in pages, and the firmware download.
#include "SimFixture.h"

#include <cstring>

namespace vcitest {
using usbsim::SimFault;
using usbsim::SimStore;
using usbsim::GetLe32;
using usbsim::PutLe32;

namespace {

class VciPagingTest : public SimFixture {
protected:
    std::vector<usbsim::SimCommand> CommandsOf(BYTE code) const {
        std::vector<usbsim::SimCommand> out;
        for (const auto& c : sim_->Commands())
            if (c.code == code) out.push_back(c);
        return out;
    }

    // The caller's block: the file's record at its start, room for `length` bytes.
    std::vector<BYTE> FileBlock(const std::string& path, DWORD size, DWORD length) {
        std::vector<BYTE> bytes = usbsim::FileRecordBytes(path, size);
        bytes.resize(length);
        return bytes;
    }

    std::vector<usbsim::FirmwareChunk> Firmware() {
        return sim_->Access([](SimStore& s) { return s.firmware; });
    }
};

TEST_F(VciPagingTest, LogArrivesInPagesAndIsCopiedWithItsSize) {
    OpenDevice();
    std::string log;
    for (int i = 0; i < 250; ++i) log += "line " + std::to_string(i) + "\n";
    sim_->Access([&](SimStore& s) { s.log = log; });
    DWORD size = 0;
    ASSERT_EQ(Get(VCI_GETREF_LOG_SIZE, &size), 1u);
    EXPECT_EQ(size, log.size());
    EXPECT_EQ(CommandsOf(18).size(), (log.size() + 999) / 1000);
    std::string back(size, '\0');
    VCI_Block wrong{size + 1, back.data()};
    EXPECT_EQ(Get(VCI_GETREF_LOG, &wrong), 0u);
    VCI_Block block{size, back.data()};
    ASSERT_EQ(Get(VCI_GETREF_LOG, &block), 1u);
    EXPECT_EQ(back, log);
}

TEST_F(VciPagingTest, BrokenLogPagesFailTheRead) {
    OpenDevice();
    DWORD size = 0;
    EXPECT_EQ(Get(VCI_GETREF_LOG_SIZE, &size), 0u) << "a log of 0 bytes";
    sim_->Access([](SimStore& s) { s.log = std::string(2500, 'x'); });
    struct Case {
        const char* what;
        int page;  // the page whose answer is rewritten
        std::function<void(std::vector<BYTE>&)> edit;
    };
    const Case cases[] = {
        {"offset ahead of the data", 1, [](std::vector<BYTE>& p) { PutLe32(&p[4], GetLe32(&p[4]) + 10); }},
        {"total changes", 1, [](std::vector<BYTE>& p) { PutLe32(&p[0], 2600); }},
        {"length beyond the data", 0, [](std::vector<BYTE>& p) { PutLe32(&p[8], 1500); }},
        {"total beyond any log", 0, [](std::vector<BYTE>& p) { PutLe32(&p[0], 0xFFFFFFF0u); }},
    };
    for (const Case& c : cases) {
        sim_->SetFault(18, SimFault().Edit(c.edit).After(c.page));
        EXPECT_EQ(Get(VCI_GETREF_LOG_SIZE, &size), 0u) << c.what;
        sim_->ClearFaults();
    }
    ASSERT_EQ(Get(VCI_GETREF_LOG_SIZE, &size), 1u);
    EXPECT_EQ(size, 2500u);
}

TEST_F(VciPagingTest, FileListOf1300FilesComesIn625625And50) {
    OpenDevice();
    sim_->Access([](SimStore& s) {
        for (int i = 0; i < 1300; ++i) s.files.push_back({"/rec/" + std::to_string(i) + ".dat", {}, i * 10u});
    });
    DWORD count = 0;
    ASSERT_EQ(Get(VCI_GETREF_FILE_COUNT, &count), 1u);
    EXPECT_EQ(count, 1300u);
    const auto pages = CommandsOf(19);
    ASSERT_EQ(pages.size(), 3u);
    const DWORD starts[] = {0, 625, 1250};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GetLe32(&pages[i].payload[4]), starts[i]);
        EXPECT_EQ(GetLe32(&pages[i].payload[8]), 625u);
    }
    std::vector<BYTE> list(1300 * 80);
    VCI_Block block{static_cast<uint32_t>(list.size()), list.data()};
    ASSERT_EQ(Get(VCI_GETREF_FILE_LIST, &block), 1u);
    const auto last = usbsim::DecodeFileRecord(&list[1299 * 80]);
    EXPECT_EQ(last.first, "/rec/1299.dat");
    EXPECT_EQ(last.second, 12990u);
    // A block too short for the list is cleared and reported.
    VCI_Block shortBlock{80, list.data()};
    EXPECT_EQ(Get(VCI_GETREF_FILE_LIST, &shortBlock), 0u);
    EXPECT_EQ(list[0], 0);
}

TEST_F(VciPagingTest, EmptyFileListIsOneExchange) {
    OpenDevice();
    DWORD count = 99;
    ASSERT_EQ(Get(VCI_GETREF_FILE_COUNT, &count), 1u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(CommandsOf(19).size(), 1u);
}

TEST_F(VciPagingTest, FileListWithImplausibleTotalFails) {
    OpenDevice();
    sim_->SetFault(19, SimFault().Edit([](std::vector<BYTE>& p) { PutLe32(&p[0], kMaxDeviceFiles + 1); }));
    DWORD count = 0;
    EXPECT_EQ(Get(VCI_GETREF_FILE_COUNT, &count), 0u);
}

TEST_F(VciPagingTest, FileOf120000BytesComesInThreeChunks) {
    OpenDevice();
    std::vector<BYTE> content(120000);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<BYTE>(i * 31 + 7);
    sim_->Access([&](SimStore& s) { s.files = {{"/rec/big.dat", content, std::nullopt}}; });
    auto bytes = FileBlock("/rec/big.dat", 120000, 120000);
    VCI_Block block{120000, bytes.data()};
    ASSERT_EQ(Get(VCI_GETREF_FILE_READ, &block), 1u);
    EXPECT_EQ(bytes, content);
    const auto chunks = CommandsOf(20);
    ASSERT_EQ(chunks.size(), 3u);
    const DWORD offsets[] = {0, 50000, 100000};
    for (int i = 0; i < 3; ++i) {
        const auto request = usbsim::SimChunkHead::Decode(chunks[i].payload.data());
        EXPECT_EQ(request.offset, offsets[i]);
        EXPECT_EQ(request.length, 50000u);
        EXPECT_EQ(request.fileSize, 120000u);
    }
}

TEST_F(VciPagingTest, ShortDestinationIsAFailureWithoutTraffic) {
    OpenDevice();
    sim_->Access([](SimStore& s) { s.files = {{"/rec/a.dat", std::vector<BYTE>(1000, 1), std::nullopt}}; });
    auto bytes = FileBlock("/rec/a.dat", 1000, 999);
    VCI_Block block{999, bytes.data()};
    EXPECT_EQ(Get(VCI_GETREF_FILE_READ, &block), 0u);
    EXPECT_TRUE(CommandsOf(20).empty());
    EXPECT_EQ(bytes[0], 0);
}

TEST_F(VciPagingTest, InconsistentChunksFailTheRead) {
    OpenDevice();
    sim_->Access([](SimStore& s) { s.files = {{"/rec/a.dat", std::vector<BYTE>(70000, 1), std::nullopt}}; });
    struct Case {
        const char* what;
        std::function<void(std::vector<BYTE>&)> edit;
    };
    const Case cases[] = {
        {"file size differs", [](std::vector<BYTE>& p) { PutLe32(&p[88], 70001); }},
        {"end offset differs", [](std::vector<BYTE>& p) { PutLe32(&p[92], 40000); }},
        {"declared length beyond the data", [](std::vector<BYTE>& p) { PutLe32(&p[96], 60000); }},
    };
    for (const Case& c : cases) {
        sim_->SetFault(20, SimFault().Edit(c.edit));
        auto bytes = FileBlock("/rec/a.dat", 70000, 70000);
        VCI_Block block{70000, bytes.data()};
        EXPECT_EQ(Get(VCI_GETREF_FILE_READ, &block), 0u) << c.what;
    }
    // An unknown file is refused by the device.
    auto bytes = FileBlock("/rec/none.dat", 10, 100);
    VCI_Block block{100, bytes.data()};
    EXPECT_EQ(Get(VCI_GETREF_FILE_READ, &block), 0u);
}

TEST_F(VciPagingTest, FirmwareGoesIn4096ByteChunksWithOneSequenceNumber) {
    OpenDevice();
    DWORD percent = 0;
    EXPECT_EQ(Get(VCI_GETREF_FW_PROGRESS, &percent), 1u);  // before any download
    EXPECT_EQ(percent, 100u);

    std::vector<BYTE> image(4097);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<BYTE>(i);
    VCI_Block block{4097, image.data()};
    ASSERT_EQ(Set(VCI_SETREF_FIRMWARE, &block), 1u);
    lib_->Device(0)->WaitFirmwareIdle();
    ASSERT_EQ(Set(VCI_SETREF_FIRMWARE, &block), 1u);
    lib_->Device(0)->WaitFirmwareIdle();

    const auto chunks = Firmware();
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].length, 4096u);
    EXPECT_EQ(chunks[1].length, 1u);
    EXPECT_EQ(chunks[1].offset, 4096u);
    EXPECT_EQ(chunks[1].imageSize, 4097u);
    EXPECT_EQ(chunks[1].data, std::vector<BYTE>{0});
    EXPECT_EQ(chunks[0].sequence, chunks[1].sequence);
    EXPECT_EQ(chunks[2].sequence, chunks[0].sequence + 1);
    EXPECT_EQ(chunks[3].sequence, chunks[2].sequence);
    EXPECT_EQ(Get(VCI_GETREF_FW_PROGRESS, &percent), 1u);
    EXPECT_EQ(percent, 100u);
}

TEST_F(VciPagingTest, FailedDownloadReportsNoProgress) {
    OpenDevice();
    sim_->SetFault(11, SimFault().Status(1).After(2));  // the third chunk is refused
    std::vector<BYTE> image(4096 * 4, 0x55);
    VCI_Block block{static_cast<uint32_t>(image.size()), image.data()};
    ASSERT_EQ(Set(VCI_SETREF_FIRMWARE, &block), 1u);
    lib_->Device(0)->WaitFirmwareIdle();
    EXPECT_EQ(Firmware().size(), 3u);
    DWORD percent = 77;
    EXPECT_EQ(Get(VCI_GETREF_FW_PROGRESS, &percent), 0u);
    EXPECT_EQ(percent, 77u);
}

TEST_F(VciPagingTest, SecondImageIsRefusedWhileADownloadRuns) {
    OpenDevice();
    sim_->SetFault(11, SimFault().Delay(150).Times(1));
    std::vector<BYTE> image(4096 * 2, 1);
    VCI_Block block{static_cast<uint32_t>(image.size()), image.data()};
    ASSERT_EQ(Set(VCI_SETREF_FIRMWARE, &block), 1u);
    EXPECT_EQ(Set(VCI_SETREF_FIRMWARE, &block), 0u);
    DWORD percent = 0;
    EXPECT_EQ(Get(VCI_GETREF_FW_PROGRESS, &percent), 1u);
    EXPECT_LE(percent, 100u);
    lib_->Device(0)->WaitFirmwareIdle();
    EXPECT_EQ(Firmware().size(), 2u);
}

}  // namespace

}  // namespace vcitest
