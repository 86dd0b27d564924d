// Where the mini-logger library differs: two pipes, no handshake, no data path,
// other gates, a longer status and smaller file chunks.
#include "SimFixture.h"

namespace vcitest {
using usbsim::SimStore;

namespace {

class MiniLibraryTest : public SimFixture {
protected:
    // The base gets kMiniProfile and builds both the simulated device family and the library from
    // it, so every test below runs against the mini variant on both sides.
    MiniLibraryTest() : SimFixture(kMiniProfile) {}
};

TEST_F(MiniLibraryTest, OpensWithoutHandshakeAndWithoutDeviceInformation) {
    SetVersion(900);
    sim_->Access([](SimStore& s) { s.key[0] ^= 1; });  // a wrong key does not matter
    EXPECT_EQ(lib_->OpenDevice(33, 0, 0), 1u);
    // Code 1 is all the open sends. A handshake would add further codes here, and it would fail
    // because the simulator's key was just changed by one bit.
    EXPECT_EQ(Codes(), std::vector<BYTE>{1});
    lib_->CloseDevice(33, 0);
    // The open still succeeds with a device that does not answer the information command; the
    // failure shows only when ReadBoardInfo asks for it.
    sim_->Access([](SimStore& s) { s.answersDeviceInfo = false; });
    EXPECT_EQ(lib_->OpenDevice(33, 0, 0), 1u);
    BoardInfoRecord info;
    EXPECT_EQ(lib_->ReadBoardInfo(33, 0, &info), 0u);
    EXPECT_TRUE(std::filesystem::exists(dir_.file("QVXTERVIXMINI0.lock")));
}

TEST_F(MiniLibraryTest, SecondProgramIsRefused) {
    OpenDevice();
    EXPECT_FALSE(OpensInAnotherProcess());
    // OpenDevice of the fixture opened with type 32 and this closes with 33; both calls name index
    // 0, which is what picks the device.
    lib_->CloseDevice(33, 0);
    EXPECT_TRUE(OpensInAnotherProcess());
}

TEST_F(MiniLibraryTest, NoDataPathAndLinResetCarriesTheLoopIndex) {
    OpenDevice();
    VCI_CanFrame frame{};
    EXPECT_EQ(lib_->Transmit(33, 0, 0, &frame, 1), 0u);
    EXPECT_EQ(lib_->Receive(33, 0, 0, &frame, 1, 0), 0u);
    VCI_LinFrame lin{};
    EXPECT_EQ(lib_->TransmitLIN(33, 0, 0, &lin, 1), 0u);
    EXPECT_EQ(lib_->ReceiveLIN(33, 0, 0, &lin, 1, 10), 0u);
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(lib_->StartCAN(33, 0, 1), 1u);
    // A null init is accepted here because the call has no data path to set up; the same call on
    // index 8 returns 0.
    EXPECT_EQ(lib_->InitCAN(33, 0, 0, nullptr), 1u);
    EXPECT_EQ(lib_->InitCAN(33, 8, 0, nullptr), 0u);
    EXPECT_EQ(lib_->ReadCANStatus(33, 8, 0, nullptr), 0u);
    // Forget the traffic so far, so that the two commands counted below come from the close alone.
    sim_->ClearTraffic();
    EXPECT_EQ(lib_->CloseDevice(33, 0), 1u);
    const auto commands = sim_->Commands();
    ASSERT_EQ(commands.size(), 2u);  // no CAN stop
    for (BYTE i = 0; i < 2; ++i) {
        EXPECT_EQ(commands[i].code, 30);
        // The two LIN resets differ only in the header's status byte, which holds 0 and then 1;
        // the payload is 0xAA both times.
        EXPECT_EQ(commands[i].headerStatus, i);
        EXPECT_EQ(commands[i].payload, std::vector<BYTE>{0xAA});
    }
}

TEST_F(MiniLibraryTest, StatusHasSixBytes) {
    OpenDevice();
    // The 0xCC bytes are sentinels: they must survive, which proves that the library writes six
    // bytes and not the whole buffer.
    BYTE status[8] = {0, 0, 0, 0, 0, 0, 0xCC, 0xCC};
    ASSERT_EQ(Get(VCI_GETREF_STATUS, status), 1u);
    EXPECT_EQ(std::vector<BYTE>(status, status + 8), (std::vector<BYTE>{1, 2, 0, 1, 3, 7, 0xCC, 0xCC}));
}

TEST_F(MiniLibraryTest, LoggerOnlyCodesAreAbsent) {
    OpenDevice(900);
    sim_->Access([](SimStore& s) { s.log = "log"; });
    BYTE data[64] = {};
    VCI_Block block{0, nullptr};
    EXPECT_EQ(Get(VCI_GETREF_CLOUD_SN, data), 0u);
    EXPECT_EQ(Get(VCI_GETREF_MOBILE, data), 0u);
    EXPECT_EQ(Get(VCI_GETREF_LOG_SIZE, data), 0u);
    EXPECT_EQ(Get(VCI_GETREF_GBT32960, &block), 0u);
    EXPECT_EQ(Set(VCI_SETREF_GBT32960, &block), 0u);
    // The block size equals the three bytes of the simulated log, so the refusal cannot come from
    // a size mismatch or an empty log.
    VCI_Block log{3, data};
    EXPECT_EQ(Get(VCI_GETREF_LOG, &log), 0u);
    EXPECT_TRUE(Codes().empty());
}

TEST_F(MiniLibraryTest, FileGateAndChunkSize) {
    std::vector<BYTE> content(70000, 0x5A);
    sim_->Access([&](SimStore& s) { s.files = {{"/m/a.bin", content, std::nullopt}}; });
    // Version 255 is refused before anything is sent and 300 passes. The test does not pin the
    // exact limit between them.
    OpenDevice(255);
    DWORD count = 0;
    EXPECT_EQ(Get(VCI_GETREF_FILE_COUNT, &count), 0u);
    EXPECT_TRUE(Codes().empty());
    lib_->CloseDevice(33, 0);

    OpenDevice(300);
    ASSERT_EQ(Get(VCI_GETREF_FILE_COUNT, &count), 1u);
    EXPECT_EQ(count, 1u);
    // One buffer serves both directions: it goes in with the file's record at the front and comes
    // back with the content. The resize keeps the record and makes room for all 70000 bytes.
    std::vector<BYTE> bytes = usbsim::FileRecordBytes("/m/a.bin", 70000);
    bytes.resize(70000);
    VCI_Block block{70000, bytes.data()};
    sim_->ClearTraffic();
    ASSERT_EQ(Get(VCI_GETREF_FILE_READ, &block), 1u);
    EXPECT_EQ(bytes, content);
    const auto commands = sim_->Commands();
    ASSERT_EQ(commands.size(), 3u);  // 30000 + 30000 + 10000
    EXPECT_EQ(usbsim::SimChunkHead::Decode(commands[0].payload.data()).length, 30000u);
}

TEST_F(MiniLibraryTest, PasswordGateIsAbove272) {
    BYTE record[34] = {1};
    // These are the two sides of the limit: 272 must fail without traffic, 273 must succeed and
    // send a command.
    for (const auto& [version, allowed] : {std::pair<WORD, bool>{272, false}, {273, true}}) {
        OpenDevice(version);
        EXPECT_EQ(Set(VCI_SETREF_PASSWORD_VERIFY, record), allowed ? 1u : 0u);
        EXPECT_EQ(Codes().empty(), !allowed);
        lib_->CloseDevice(33, 0);
    }
}

}  // namespace

}  // namespace vcitest
