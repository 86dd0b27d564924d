// The descriptions of a DBC message and of a chosen signal, from a small DBC
// file read by the codec library.
#include "app/device/DbcInfoText.h"

#include "app/comm/tests/DbcTestLink.h"
#include "platform/CodePage.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Message 2566844926 is 0x98FEF1FE. In a DBC file bit 31 marks an extended frame, so the id
// without it is 0x18FEF1FE, or 419361278. The signals differ on purpose: Torque becomes a float
// through SIG_VALTYPE_, Gear is big-endian (@0) with a value table, and Temp has neither unit nor
// comment. The expected texts below depend on these values.
const char* kDbc = R"(VERSION ""

BU_: Ecu

BO_ 256 Engine: 8 Ecu
 SG_ Speed : 0|16@1+ (0.01,0) [0|655.35] "km/h" Ecu
 SG_ Temp : 16|8@1- (1,-40) [-40|215] "" Ecu
 SG_ Torque : 24|32@1- (1,0) [-1000|1000] "Nm" Ecu
 SG_ Gear : 59|4@0+ (1,0) [0|15] "" Ecu

BO_ 2566844926 Body: 8 Ecu
 SG_ Door : 0|1@1+ (1,0) [0|1] "" Ecu

CM_ BO_ 256 "Engine data";
CM_ SG_ 256 Speed "Vehicle speed";
SIG_VALTYPE_ 256 Torque : 1;
VAL_ 256 Gear 0 "Neutral" 1 "First" 2 "Second" ;
)";

// Each test gets a fresh fixture: the text above is written to disk, loaded into channel 2 and
// read back as an entry. Message tests format that entry, while signal tests look signals up
// through the manager.
class DbcInfoTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        testkit::WriteFile(dir.file("small.dbc"), kDbc);
        // A failed ASSERT here makes GoogleTest skip the test body, so no test runs on an entry
        // that was not filled.
        ASSERT_TRUE(mgr.SetChannelFile(2, DbcSourcePc, dir.file("small.dbc")));
        ASSERT_TRUE(mgr.GetChannelEntry(2, entry));
    }
    // EXPECT is used because ASSERT needs a function returning void. After a failed lookup the
    // text is still built, and the streamed name tells which signal was missing.
    std::wstring Signal(std::uint32_t id, const char* name) {
        DbcSelectedSignal s;
        EXPECT_TRUE(mgr.FindSignal(2, id, name, s)) << name;
        return FormatDbcSignalInfo(s);
    }

    // Members are destroyed in reverse order, so the manager goes before the link whose address it
    // was given. Keep link declared above mgr.
    testkit::TempDir dir;
    dbctest::ScriptedDbcLink link;
    CDeviceDbcMgr mgr{CSigCodecModule::Load(testkit::BinDir() + "/libsigcodec.so"), &link};
    DbcChannelEntry entry;
};

}  // namespace

TEST_F(DbcInfoTextTest, MessageLinesLeaveOutAnEmptyComment) {
    // The fatal check guards the indexing of Messages[0] and Messages[1] below.
    ASSERT_EQ(entry.Messages.size(), 2u);
    EXPECT_EQ(FormatDbcMessageInfo(entry.Messages[0]),
              L"消息 : Engine\r\n"
              L"ID : 256(0x100)\r\n"
              L"帧类型 : 标准帧\r\n"
              L"长度 : 8\r\n"
              L"信号数量 : 4\r\n"
              L"注释 : Engine data\r\n");
    // Body has no CM_ entry, so its text ends at the signal count, with no comment label.
    EXPECT_EQ(FormatDbcMessageInfo(entry.Messages[1]),
              L"消息 : Body\r\n"
              L"ID : 419361278(0x18FEF1FE)\r\n"
              L"帧类型 : 扩展帧\r\n"
              L"长度 : 8\r\n"
              L"信号数量 : 1\r\n");
}

TEST_F(DbcInfoTextTest, SignalLinesByKindUnitCommentAndValueTable) {
    // All four signals belong to message 256, so these two lines follow the name line in each
    // expected text.
    const std::wstring head = L"ID\t : 256(0x100)\r\n帧类型\t : 标准帧\r\n";
    EXPECT_EQ(Signal(256, "Speed"), L"信号\t : Speed\r\n" + head +
                                        L"起始位\t : 0\r\n"
                                        L"长度(位)\t : 16\r\n"
                                        L"因子\t : 0.010000\r\n"
                                        L"偏移\t : 0.000000\r\n"
                                        L"范围\t : [0.000000 , 655.350000]\r\n"
                                        L"值类型\t : 整型\r\n"
                                        L"符号\t : 无符号\r\n"
                                        L"字节序\t : Intel\r\n"
                                        L"单位\t : km/h\r\n"
                                        L"注释\t : Vehicle speed\r\n");
    // The range is the one declared in the file, not one worked out from the raw type: signed 8
    // bits with offset -40 would give -168 to 87. The empty unit and comment drop their lines.
    EXPECT_EQ(Signal(256, "Temp"), L"信号\t : Temp\r\n" + head +
                                       L"起始位\t : 16\r\n"
                                       L"长度(位)\t : 8\r\n"
                                       L"因子\t : 1.000000\r\n"
                                       L"偏移\t : -40.000000\r\n"
                                       L"范围\t : [-40.000000 , 215.000000]\r\n"
                                       L"值类型\t : 整型\r\n"
                                       L"符号\t : 有符号\r\n"
                                       L"字节序\t : Intel\r\n");
    // A float has no sign line.
    EXPECT_EQ(Signal(256, "Torque"), L"信号\t : Torque\r\n" + head +
                                         L"起始位\t : 24\r\n"
                                         L"长度(位)\t : 32\r\n"
                                         L"因子\t : 1.000000\r\n"
                                         L"偏移\t : 0.000000\r\n"
                                         L"范围\t : [-1000.000000 , 1000.000000]\r\n"
                                         L"值类型\t : 单精度浮点型\r\n"
                                         L"字节序\t : Intel\r\n"
                                         L"单位\t : Nm\r\n");
    // The value table shares one label, with later pairs on indented continuation lines.
    EXPECT_EQ(Signal(256, "Gear"), L"信号\t : Gear\r\n" + head +
                                       L"起始位\t : 59\r\n"
                                       L"长度(位)\t : 4\r\n"
                                       L"因子\t : 1.000000\r\n"
                                       L"偏移\t : 0.000000\r\n"
                                       L"范围\t : [0.000000 , 15.000000]\r\n"
                                       L"值类型\t : 整型\r\n"
                                       L"符号\t : 无符号\r\n"
                                       L"字节序\t : Motorola\r\n"
                                       L"值描述\t : [0.000000 - Neutral]\r\n\t   [1.000000 - First]\r\n\t   [2.000000 - Second]\r\n");
}

TEST(DbcInfoText, FullFieldsWithoutTerminatorAndLegacyText) {
    // make_unique value-initialises the message, which gives the zero id, length and signal count
    // expected below.
    auto message = std::make_unique<SIGCODEC_Message>();
    // The name is filled to its last byte with no terminator, so the formatter must stop at the
    // field size, here 128 characters.
    std::memset(message->name, 'M', sizeof message->name);
    const std::string legacyComment = plat::WideToLegacy(L"发动机");
    // Only the text bytes are copied; the terminator comes from the zeroed field. The formatter
    // must turn this legacy code page text back into wide characters.
    std::memcpy(message->comment, legacyComment.data(), legacyComment.size());
    EXPECT_EQ(FormatDbcMessageInfo(*message),
              L"消息 : " + std::wstring(128, L'M') + L"\r\nID : 0(0x0)\r\n帧类型 : 标准帧\r\n长度 : 0\r\n信号数量 : 0\r\n"
              L"注释 : 发动机\r\n");

    DbcSelectedSignal s;
    // 0x7FF would fit a standard 11-bit id, so the extended type in the result can only come from
    // the flag set next.
    s.MessageId = 0x7FF;
    s.Extended = 1;
    s.Signal.valueType = SIGCODEC_VALUE_DOUBLE;
    std::memset(s.Signal.name, 'S', sizeof s.Signal.name);
    std::memset(s.Signal.unit, 'u', sizeof s.Signal.unit);
    std::memset(s.Signal.comment, 'c', sizeof s.Signal.comment);
    // This text gets its own line, ahead of the one built from ValueDescs, even though both carry
    // the same label.
    std::strcpy(s.Signal.valueText, "Open");
    DbcValDescPair pair{-1.5, {}};
    std::memset(pair.description, 'd', sizeof pair.description);
    s.ValueDescs = {pair};
    EXPECT_EQ(FormatDbcSignalInfo(s), L"信号\t : " + std::wstring(128, L'S') +
                                          L"\r\nID\t : 2047(0x7FF)\r\n帧类型\t : 扩展帧\r\n起始位\t : 0\r\n长度(位)\t : 0\r\n"
                                          L"因子\t : 0.000000\r\n偏移\t : 0.000000\r\n范围\t : [0.000000 , 0.000000]\r\n"
                                          L"值类型\t : 双精度浮点型\r\n字节序\t : Intel\r\n"
                                          L"单位\t : " + std::wstring(11, L'u') + L"\r\n"
                                          L"注释\t : " + std::wstring(201, L'c') + L"\r\n"
                                          L"值描述\t : Open\r\n"
                                          L"值描述\t : [-1.500000 - " + std::wstring(128, L'd') + L"]\r\n");
}
