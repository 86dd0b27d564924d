// Every reference code: the command it sends, its record, its gate and its result.
#include "SimFixture.h"

#include "platform/SystemTime.h"
#include "usbvci/DeviceCipher.h"

#include <algorithm>
#include <cstring>

namespace vcitest {
using usbsim::SimFault;
using usbsim::SimStore;

namespace {

class VciReferenceTest : public SimFixture {};

struct SetCase {
    DWORD reference;
    std::vector<BYTE> data;  // the caller's record (empty: none)
    BYTE command;
    std::vector<BYTE> payload;
};

TEST_F(VciReferenceTest, SetCodesSendTheirCommand) {
    OpenDevice(800);
    std::vector<BYTE> password(34, 0);
    password[0] = 1;
    password[1] = 'A';
    std::vector<BYTE> pair(68, 'p');
    std::vector<BYTE> resetCode(129, 'r');
    const SetCase cases[] = {
        {VCI_SETREF_RECORD, {1, 0, 0, 0}, 8, {1}},
        {VCI_SETREF_CLEAR_STORAGE, {}, 7, {}},
        {VCI_SETREF_COMMAND13, {}, 13, {}},
        {VCI_SETREF_MASS_STORAGE, {0, 1, 0, 0}, 22, {0}},
        {VCI_SETREF_CLEAR_LOG, {}, 21, {}},
        {VCI_SETREF_PASSWORD_ENABLE, password, 24, password},
        {VCI_SETREF_PASSWORD_VERIFY, password, 25, password},
        {VCI_SETREF_RESET_CODE, resetCode, 27, resetCode},
        {VCI_SETREF_PASSWORD_CHANGE, pair, 28, pair},
    };
    for (const SetCase& c : cases) {
        sim_->ClearTraffic();
        std::vector<BYTE> data = c.data;
        EXPECT_EQ(Set(c.reference, data.empty() ? nullptr : data.data()), 1u) << c.reference;
        const auto commands = sim_->Commands();
        ASSERT_EQ(commands.size(), 1u) << c.reference;
        EXPECT_EQ(commands[0].code, c.command) << c.reference;
        EXPECT_EQ(commands[0].payload, c.payload) << c.reference;
    }
}

TEST_F(VciReferenceTest, NullDataAndUnknownCodesSendNothing) {
    OpenDevice(800);
    for (DWORD code : {1u, 2u, 3u, 5u, 7u, 12u, 20u, 22u, 23u, 24u, 25u, 26u, 27u, 28u})
        EXPECT_EQ(Set(code, nullptr), 0u) << code;
    for (DWORD code : {1u, 3u, 4u, 5u, 6u, 8u, 13u, 19u, 28u}) EXPECT_EQ(Get(code, nullptr), 0u) << code;
    DWORD value = 0;
    for (DWORD code : {0u, 4u, 8u, 9u, 11u, 13u, 29u, 100u}) EXPECT_EQ(Set(code, &value), 0u) << code;
    for (DWORD code : {0u, 2u, 10u, 20u, 21u, 29u}) EXPECT_EQ(Get(code, &value), 0u) << code;
    EXPECT_TRUE(Codes().empty());
    // 6 and 7 answer 1 and do nothing.
    value = 42;
    EXPECT_EQ(Get(6, &value), 1u);
    EXPECT_EQ(Get(7, &value), 1u);
    EXPECT_EQ(value, 42u);
    EXPECT_TRUE(Codes().empty());
}

TEST_F(VciReferenceTest, ClockIsSentAndReadAsSixFields) {
    OpenDevice();
    SYSTEMTIME set = plat::MakeSystemTime(2031, 12, 24, 23, 59, 58, 999);
    set.wDayOfWeek = 3;
    ASSERT_EQ(Set(VCI_SETREF_TIME, &set), 1u);
    EXPECT_EQ(sim_->Access([](SimStore& s) { return s.clock; }), (std::array<WORD, 6>{2031, 12, 24, 23, 59, 58}));
    SYSTEMTIME got;
    got.wDayOfWeek = 6;
    got.wMilliseconds = 7;
    ASSERT_EQ(Get(VCI_GETREF_TIME, &got), 1u);
    EXPECT_EQ(got.wYear, 2031);
    EXPECT_EQ(got.wSecond, 58);
    EXPECT_EQ(got.wDayOfWeek, 6);
    EXPECT_EQ(got.wMilliseconds, 7);
    // On failure the fields stay as they were.
    sim_->SetFault(3, SimFault().Status(2));
    SYSTEMTIME untouched;
    EXPECT_EQ(Get(VCI_GETREF_TIME, &untouched), 0u);
    EXPECT_EQ(untouched, SYSTEMTIME{});
}

TEST_F(VciReferenceTest, CanTransferCarriesTheChannelOfTheCall) {
    OpenDevice();
    EXPECT_EQ(lib_->StartCAN(32, 0, 1), 1u);
    DWORD off = 0;
    EXPECT_EQ(Set(VCI_SETREF_CAN_TRANSFER, &off, 0), 1u);
    const auto commands = sim_->Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].payload, (std::vector<BYTE>{1, 1}));
    EXPECT_EQ(commands[1].payload, (std::vector<BYTE>{0, 0}));
}

TEST_F(VciReferenceTest, ConfigurationGoesOutAndComesBackInTwoSteps) {
    OpenDevice();
    std::vector<BYTE> image = {'[', 'G', 'E', 'N', ']', '\r', '\n'};
    VCI_Block out{static_cast<uint32_t>(image.size()), image.data()};
    ASSERT_EQ(Set(VCI_SETREF_CONFIG, &out), 1u);
    EXPECT_EQ(sim_->Access([](SimStore& s) { return s.config; }), image);

    DWORD size = 0;
    ASSERT_EQ(Get(VCI_GETREF_CONFIG_SIZE, &size), 1u);
    EXPECT_EQ(size, image.size());
    sim_->ClearTraffic();
    std::vector<BYTE> back(size);
    VCI_Block shortBlock{size - 1, back.data()};
    EXPECT_EQ(Get(VCI_GETREF_CONFIG, &shortBlock), 0u);
    VCI_Block block{size, back.data()};
    ASSERT_EQ(Get(VCI_GETREF_CONFIG, &block), 1u);
    EXPECT_EQ(back, image);
    EXPECT_TRUE(Codes().empty());
}

TEST_F(VciReferenceTest, ValueReadingCodes) {
    OpenDevice(800);
    DWORD value = 0;
    ASSERT_EQ(Get(VCI_GETREF_STATUS, &value), 1u);
    EXPECT_EQ(value, 0x01000201u);  // the first four status bytes
    sim_->Access([](SimStore& s) { s.firmwareState = 0x42; });
    ASSERT_EQ(Get(VCI_GETREF_FW_STATE, &value), 1u);
    EXPECT_EQ(value, 0x42u);
    ASSERT_EQ(Get(VCI_GETREF_COMMAND14, &value), 1u);
    EXPECT_EQ(value, 0xA1B2C3D4u);
    for (bool viaSet : {false, true}) {
        value = 0;
        ASSERT_EQ(viaSet ? Set(VCI_SETREF_PASSWORD_STATE, &value) : Get(VCI_GETREF_PASSWORD_STATE, &value), 1u);
        EXPECT_EQ(value, 0x0101u);
    }
    BYTE reset[129] = {};
    ASSERT_EQ(Get(VCI_GETREF_RESET_DATA, reset), 1u);
    EXPECT_EQ(reset[128], 'R');
}

TEST_F(VciReferenceTest, PasswordCodesNeedAnAcceptingAnswerByte) {
    OpenDevice(800);
    BYTE record[34] = {1, 'x'};
    for (const auto& [accepted, result] : {std::pair<BYTE, DWORD>{0, 0}, {1, 1}}) {
        sim_->Access([accepted = accepted](SimStore& s) { s.passwordAccepted = accepted; });
        EXPECT_EQ(Set(VCI_SETREF_PASSWORD_VERIFY, record), result);
        EXPECT_EQ(Get(VCI_GETREF_PASSWORD_VERIFY, record), result);
        EXPECT_EQ(Get(VCI_GETREF_PASSWORD_ENABLE, record), result);
    }
}

TEST_F(VciReferenceTest, AuthenticationExchangeIsRawForBothCalls) {
    OpenDevice();
    for (bool viaSet : {true, false}) {
        BYTE pair[32] = {};
        for (int i = 0; i < 16; ++i) pair[i] = static_cast<BYTE>(i * 7 + 1);
        ASSERT_EQ(viaSet ? Set(VCI_SETREF_AUTH, pair) : Get(VCI_GETREF_AUTH, pair), 1u);
        CipherBlock sent, answer;
        std::memcpy(sent.data(), pair, 16);
        std::memcpy(answer.data(), pair + 16, 16);
        const auto key = TestKey();
        EXPECT_EQ(TripleDecrypt(key.data(), answer), HandshakeExpected(TripleDecrypt(key.data(), sent)));
    }
    sim_->SetFault(15, SimFault().PayloadSize(15));
    BYTE pair[32] = {};
    EXPECT_EQ(Get(VCI_GETREF_AUTH, pair), 0u);
}

TEST_F(VciReferenceTest, ShortFieldsTakeShortAnswersAndZeroLongOnes) {
    OpenDevice(768);
    char sn[33];
    std::memset(sn, '#', sizeof(sn));
    ASSERT_EQ(Get(VCI_GETREF_CLOUD_SN, sn), 1u);
    EXPECT_EQ(std::string(sn, 10), "CLOUD-0001");
    EXPECT_EQ(sn[10], '#');
    sim_->Access([](SimStore& s) { s.mobile = {1, 2, 3, 4, 5}; });
    BYTE mobile[4] = {9, 9, 9, 9};
    ASSERT_EQ(Get(VCI_GETREF_MOBILE, mobile), 1u);
    EXPECT_EQ(std::vector<BYTE>(mobile, mobile + 4), (std::vector<BYTE>{0, 0, 0, 0}));
}

TEST_F(VciReferenceTest, ExchangeOf256Bytes) {
    OpenDevice();
    std::vector<BYTE> buffer(512, 0xEE);
    for (int i = 0; i < 256; ++i) buffer[i] = static_cast<BYTE>(i);
    for (DWORD code : {VCI_GETREF_EXCHANGE256}) {
        ASSERT_EQ(Get(code, buffer.data()), 1u);
        EXPECT_EQ(buffer[256], 255);  // the simulator answers the bytes reversed
        EXPECT_EQ(buffer[511], 0);
    }
    EXPECT_EQ(Set(VCI_SETREF_EXCHANGE256, buffer.data()), 1u);
}

TEST_F(VciReferenceTest, ReportingDocumentTwoSteps) {
    OpenDevice();
    std::string doc = "{\"GBT32960\":1}";
    VCI_Block out{static_cast<uint32_t>(doc.size()), doc.data()};
    ASSERT_EQ(Set(VCI_SETREF_GBT32960, &out), 1u);
    VCI_Block ask{0, nullptr};
    ASSERT_EQ(Get(VCI_GETREF_GBT32960, &ask), 1u);
    EXPECT_EQ(ask.Length, doc.size());
    std::string back(ask.Length, '\0');
    VCI_Block wrong{ask.Length + 1, back.data()};
    EXPECT_EQ(Get(VCI_GETREF_GBT32960, &wrong), 0u);
    VCI_Block copy{ask.Length, back.data()};
    ASSERT_EQ(Get(VCI_GETREF_GBT32960, &copy), 1u);
    EXPECT_EQ(back, doc);
}

// Each gate: below it the code sends nothing, at it the command goes out.
struct GateCase {
    DWORD reference;
    WORD below;
    WORD at;
    BYTE command;
};

TEST_F(VciReferenceTest, VersionGatesMakeNoTraffic) {
    const GateCase cases[] = {
        {VCI_GETREF_CLOUD_SN, 767, 768, 16},
        {VCI_GETREF_MOBILE, 767, 768, 17},
        {VCI_GETREF_LOG_SIZE, 534, 535, 18},
        {VCI_GETREF_FILE_COUNT, 533, 534, 19},
        {VCI_GETREF_FILE_READ, 533, 534, 20},
        {VCI_GETREF_PASSWORD_STATE, 790, 791, 23},
        {VCI_GETREF_RESET_DATA, 790, 791, 26},
    };
    sim_->Access([](SimStore& s) {
        s.log = "log";
        s.files = {{"a.bin", {1, 2}, std::nullopt}};
    });
    for (const GateCase& c : cases) {
        for (WORD version : {c.below, c.at}) {
            OpenDevice(version);
            std::vector<BYTE> data(256, 0);
            const auto file = usbsim::FileRecordBytes("a.bin", 2);
            std::copy(file.begin(), file.end(), data.begin() + 16);
            VCI_Block block{240, data.data() + 16};
            void* arg = c.reference == VCI_GETREF_FILE_READ ? static_cast<void*>(&block) : data.data();
            const DWORD result = Get(c.reference, arg);
            if (version == c.below) {
                EXPECT_EQ(result, 0u) << c.reference;
                EXPECT_TRUE(Codes().empty()) << c.reference;
            } else {
                EXPECT_EQ(result, 1u) << c.reference;
                ASSERT_FALSE(Codes().empty()) << c.reference;
                EXPECT_EQ(Codes().front(), c.command) << c.reference;
            }
            lib_->CloseDevice(32, 0);
        }
    }
}

}  // namespace

}  // namespace vcitest
