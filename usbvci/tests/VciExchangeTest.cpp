// The command exchange: answer slots, status bytes, version gates, late and
// malformed answers, device-declared sizes.
#include "SimFixture.h"

namespace vcitest {
using usbsim::SimFault;
using usbsim::SimStore;

namespace {

class VciExchangeTest : public SimFixture {};

TEST_F(VciExchangeTest, ClosedDeviceFailsAtOnceWithoutTraffic) {
    DWORD value = 0;
    EXPECT_EQ(Get(VCI_GETREF_STATUS, &value), 0u);
    EXPECT_EQ(Set(VCI_SETREF_CLEAR_STORAGE, nullptr), 0u);
    EXPECT_TRUE(Codes().empty());
}

TEST_F(VciExchangeTest, StatusByteAndPayloadDecideTheResult) {
    OpenDevice();
    sim_->SetFault(7, SimFault().Status(1));
    EXPECT_EQ(Set(VCI_SETREF_CLEAR_STORAGE, nullptr), 0u);
    EXPECT_EQ(Set(VCI_SETREF_CLEAR_STORAGE, nullptr), 1u);
    sim_->SetFault(9, SimFault().PayloadSize(0));
    DWORD status = 0;
    EXPECT_EQ(Get(VCI_GETREF_STATUS, &status), 0u);
    // A status-only answer needs no payload; a data answer must carry one.
    sim_->SetFault(7, SimFault().PayloadSize(0));
    EXPECT_EQ(Set(VCI_SETREF_CLEAR_STORAGE, nullptr), 1u);
}

TEST_F(VciExchangeTest, ShortAnswersOfFixedRecordsFail) {
    OpenDevice(800);
    struct Case {
        BYTE command;
        DWORD reference;
        DWORD shortSize;
    };
    for (const Case c : {Case{3, VCI_GETREF_TIME, 11}, Case{9, VCI_GETREF_STATUS, 3},
                         Case{14, VCI_GETREF_COMMAND14, 3}, Case{23, VCI_GETREF_PASSWORD_STATE, 3},
                         Case{26, VCI_GETREF_RESET_DATA, 128}}) {
        BYTE out[256] = {};
        sim_->SetFault(c.command, SimFault().PayloadSize(c.shortSize));
        EXPECT_EQ(Get(c.reference, out), 0u) << int(c.command);
        EXPECT_EQ(out[0], 0) << int(c.command);
        EXPECT_EQ(Get(c.reference, out), 1u) << int(c.command);
    }
    sim_->SetFault(1, SimFault().PayloadSize(7));
    BoardInfoRecord info;
    EXPECT_EQ(lib_->ReadBoardInfo(32, 0, &info), 0u);
}

TEST_F(VciExchangeTest, LateAnswerIsDroppedNotTakenByTheNextExchange) {
    OpenDevice();
    UseHeaderTimeout(1000);
    sim_->SetFault(21, SimFault().Delay(1500));
    EXPECT_EQ(Set(VCI_SETREF_CLEAR_LOG, nullptr), 0u);
    // The device's next answer to 21 refuses: only that answer may count now.
    sim_->SetFault(21, SimFault().Status(1));
    EXPECT_EQ(Set(VCI_SETREF_CLEAR_LOG, nullptr), 0u);
    EXPECT_EQ(Set(VCI_SETREF_CLEAR_LOG, nullptr), 1u);
    EXPECT_EQ(sim_->PendingAnswers(), 0u);
}

TEST_F(VciExchangeTest, LateConfigurationSizeDoesNotAnswerTheNextRead) {
    OpenDevice();
    sim_->Access([](SimStore& s) { s.config.assign(100, 'a'); });
    UseHeaderTimeout(1000);
    sim_->SetFault(6, SimFault().Delay(1500));
    DWORD size = 0;
    EXPECT_EQ(Get(VCI_GETREF_CONFIG_SIZE, &size), 0u);
    sim_->Access([](SimStore& s) { s.config.assign(250, 'b'); });
    ASSERT_EQ(Get(VCI_GETREF_CONFIG_SIZE, &size), 1u);
    EXPECT_EQ(size, 250u);
    std::vector<BYTE> image(250);
    VCI_Block block{250, image.data()};
    ASSERT_EQ(Get(VCI_GETREF_CONFIG, &block), 1u);
    EXPECT_EQ(image.front(), 'b');
}

// The image a read left in the library is copied out by a later call: a read
// after it that fails does not take it away; an answer that carries a new one does.
TEST_F(VciExchangeTest, FailedRereadKeepsTheImageReadBefore) {
    OpenDevice();
    struct Case {
        const char* what;
        SimFault fault;
    };
    const Case cases[] = {
        {"no answer", SimFault().Swallow()},
        {"refused", SimFault().Status(1).PayloadSize(0)},
        {"answer without data", SimFault().PayloadSize(0)},
        // Its payload is not taken in part: it would pass for the image.
        {"answer cut short", SimFault().Announce(150)},
    };
    for (const Case& c : cases) {
        sim_->Access([](SimStore& s) {
            s.config.assign(100, 'a');
            s.gbtDocument.assign(60, 'g');
        });
        // The owed answer of a swallowed command never comes: a read after one may fail once.
        DWORD size = 0;
        ASSERT_TRUE(Get(VCI_GETREF_CONFIG_SIZE, &size) || Get(VCI_GETREF_CONFIG_SIZE, &size)) << c.what;
        VCI_Block sizeOnly{0, nullptr};
        ASSERT_TRUE(Get(VCI_GETREF_GBT32960, &sizeOnly) || Get(VCI_GETREF_GBT32960, &sizeOnly)) << c.what;
        // What the failing reads would bring must not replace what came before.
        sim_->Access([](SimStore& s) {
            s.config.assign(100, 'z');
            s.gbtDocument.assign(60, 'h');
        });
        sim_->SetFault(6, c.fault);
        sim_->SetFault(35, c.fault);
        DWORD again = 0;
        EXPECT_EQ(Get(VCI_GETREF_CONFIG_SIZE, &again), 0u) << c.what;
        EXPECT_EQ(Get(VCI_GETREF_GBT32960, &sizeOnly), 0u) << c.what;
        std::vector<BYTE> image(100);
        VCI_Block block{100, image.data()};
        EXPECT_EQ(Get(VCI_GETREF_CONFIG, &block), 1u) << c.what;
        EXPECT_EQ(image, std::vector<BYTE>(100, 'a')) << c.what;
        std::vector<BYTE> doc(60);
        VCI_Block docBlock{60, doc.data()};
        EXPECT_EQ(Get(VCI_GETREF_GBT32960, &docBlock), 1u) << c.what;
        EXPECT_EQ(doc, std::vector<BYTE>(60, 'g')) << c.what;
        // A new image replaces it.
        sim_->Access([](SimStore& s) { s.config.assign(40, 'b'); });
        ASSERT_TRUE(Get(VCI_GETREF_CONFIG_SIZE, &again) || Get(VCI_GETREF_CONFIG_SIZE, &again)) << c.what;
        ASSERT_EQ(again, 40u) << c.what;
        VCI_Block old{100, image.data()};
        EXPECT_EQ(Get(VCI_GETREF_CONFIG, &old), 0u) << c.what;
    }
}

TEST_F(VciExchangeTest, AnswersOfOtherCodesAreTakenInOnTheWay) {
    OpenDevice();
    // A late answer to 13 sits before the answer to 9: both are read, 9 succeeds.
    UseHeaderTimeout(1000);
    sim_->SetFault(13, SimFault().Delay(1500));
    EXPECT_EQ(Set(VCI_SETREF_COMMAND13, nullptr), 0u);
    DWORD status = 0;
    EXPECT_EQ(Get(VCI_GETREF_STATUS, &status), 1u);
    EXPECT_EQ(sim_->PendingAnswers(), 0u);
}

TEST_F(VciExchangeTest, WrongStartMarkSetsNoSlot) {
    OpenDevice();
    sim_->SetFault(9, SimFault().BadStartMark().PayloadSize(0));
    DWORD status = 0;
    EXPECT_EQ(Get(VCI_GETREF_STATUS, &status), 0u);
    EXPECT_EQ(Get(VCI_GETREF_STATUS, &status), 1u);
}

TEST_F(VciExchangeTest, SwallowedCommandFailsAndTheDeviceStaysUsable) {
    OpenDevice();
    sim_->SetFault(12, SimFault().Swallow());
    DWORD state = 0;
    EXPECT_EQ(Get(VCI_GETREF_FW_STATE, &state), 0u);
    // The answer owed to the first exchange never comes: one more failure at most.
    int successes = 0;
    for (int i = 0; i < 3; ++i) successes += Get(VCI_GETREF_FW_STATE, &state) ? 1 : 0;
    EXPECT_GE(successes, 2);
    EXPECT_EQ(state, 1u);
}

TEST_F(VciExchangeTest, PasswordGateSendsNothingUpToItsVersion) {
    BYTE record[68] = {1};
    for (const auto& [version, allowed] : {std::pair<WORD, bool>{790, false}, {791, true}}) {
        OpenDevice(version);
        EXPECT_EQ(Set(VCI_SETREF_PASSWORD_VERIFY, record), allowed ? 1u : 0u);
        EXPECT_EQ(Set(VCI_SETREF_PASSWORD_CHANGE, record), allowed ? 1u : 0u);
        EXPECT_EQ(Codes().empty(), !allowed);
        lib_->CloseDevice(32, 0);
    }
}

TEST_F(VciExchangeTest, OversizedAnswerIsNotAllocated) {
    OpenDevice();
    // A header that announces more than any answer may carry fails the exchange.
    sim_->SetFault(9, SimFault().Edit([](std::vector<BYTE>& p) { p.assign(kMaxAnswerBytes + 1, 0); }));
    DWORD status = 0;
    EXPECT_EQ(Get(VCI_GETREF_STATUS, &status), 0u);
}

}  // namespace

}  // namespace vcitest
