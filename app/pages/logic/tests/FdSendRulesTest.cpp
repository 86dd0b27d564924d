/*
 * Pins the rules for editing CAN and CAN FD send messages: packing the dialog choices into a flag
 * word and back, valid lengths and identifiers, building messages from the fields, and the list
 * texts. The choices are list positions 0 or 1 that BuildFdMsgFlag and SplitFdMsgFlag convert. The
 * message builders take the same FdMsgFields for periodic and single messages.
 */
#include "app/pages/logic/FdSendRules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

FdMsgChoices Choices(int fd, int brs, int ext, int remote) {
    FdMsgChoices c;
    c.fd = fd;
    c.brs = brs;
    c.ext = ext;
    c.remote = remote;
    return c;
}

TEST(FdSendRulesTest, FlagWord) {
    struct Case {
        FdMsgChoices choices;
        std::int32_t flag;
    };
    const Case cases[] = {
        {Choices(0, 0, 0, 0), 0},
        {Choices(1, 1, 1, 1), kFdMsgFd | kFdMsgBrs | kFdMsgExt},  // CAN FD is always a data frame
        // A CAN frame keeps the switch its greyed list holds: a message opened and
        // closed with OK comes back as it was stored.
        {Choices(0, 1, 0, 1), kFdMsgRemote | kFdMsgBrs},
        {Choices(0, 0, 1, 0), kFdMsgExt},
    };
    for (const Case& c : cases) EXPECT_EQ(BuildFdMsgFlag(c.choices), c.flag);
    // Splitting reverses building only for words that building can produce: the remote choice
    // dropped for CAN FD above comes back as 0.
    EXPECT_EQ(SplitFdMsgFlag(kFdMsgFd | kFdMsgBrs | kFdMsgExt), Choices(1, 1, 1, 0));
    EXPECT_EQ(SplitFdMsgFlag(kFdMsgRemote | 0x8), Choices(0, 0, 0, 1));  // bits it does not set are not kept
}

TEST(FdSendRulesTest, LengthsAndIdentifiers) {
    EXPECT_EQ(FdMsgLengths(false).size(), 9u);
    EXPECT_EQ(FdMsgLengths(true).back(), 64);
    // A length that plain CAN does not offer falls back to 0, not to the nearest valid value 8.
    EXPECT_EQ(FdLengthAfterTypeChange(false, 64), 0);
    EXPECT_EQ(FdLengthAfterTypeChange(false, 12), 0);
    EXPECT_EQ(FdLengthAfterTypeChange(true, 8), 8);
    EXPECT_EQ(FdLengthAfterTypeChange(false, 8), 8);

    // The limits are the largest 11-bit and 29-bit identifiers, 0x7FF and 0x1FFFFFFF, and each
    // format has its own refusal id.
    EXPECT_EQ(CheckFdMsgId(0x800, false), 465u);
    EXPECT_EQ(CheckFdMsgId(0x7FF, false), 0u);
    EXPECT_EQ(CheckFdMsgId(0x800, true), 0u);
    EXPECT_EQ(CheckFdMsgId(0x20000000, true), 466u);
}

TEST(FdSendRulesTest, MessagesAreRebuiltFromTheFields) {
    FdMsgFields f;
    f.choices = Choices(1, 0, 0, 0);
    f.length = 12;
    f.id = 0x123;
    f.bytes = {0x11, 0x22, 0x33};
    const CANFDPeriodSendMsg m = BuildPeriodSendMsg(true, 100, 0, f);
    EXPECT_EQ(m.DataLen, 12);
    EXPECT_EQ(m.MsgID, 0x123);
    EXPECT_EQ(m.MsgFlag, kFdMsgFd);
    EXPECT_EQ(m.Data[2], 0x33);
    // DataLen is 12 but only three bytes were given, so bytes 3 to 11 belong to the message and
    // must be zero, not leftovers.
    EXPECT_TRUE(std::all_of(m.Data + 3, m.Data + kCanFdMaxData, [](std::uint8_t b) { return b == 0; }));

    // Bytes beyond the length are kept but not counted; more than 64 are dropped.
    f.length = 2;
    f.bytes.assign(70, 0xAB);
    const CANFDSendMsg s = BuildSendMsg(3, f);
    EXPECT_EQ(s.Chn, 3);
    EXPECT_EQ(s.DataLen, 2);
    EXPECT_EQ(s.Data[63], 0xAB);

    EXPECT_EQ(NewSendMsg().DataLen, 8);
    const CANFDPeriodSendMsg n = NewPeriodSendMsg();
    EXPECT_EQ(n.Enable, 1);
    EXPECT_EQ(n.Period, 1000);
    EXPECT_EQ(n.DataLen, 8);
}

TEST(FdSendRulesTest, ListTextsAndLimits) {
    CANFDPeriodSendMsg m = NewPeriodSendMsg();
    m.MsgID = 0x1AB;
    // Row index 0 is shown as 1.
    EXPECT_EQ(PeriodSendRowTexts(0, m),
              (std::array<std::wstring, 5>{L"1", L"1000ms", L"0", L"0x1AB", L"[CAN],[标准帧],[数据帧],[长度:8]"}));
    // CAN FD texts name the bit rate switch where plain CAN texts name data or remote frame, and
    // the position of the frame format differs as well.
    EXPECT_EQ(FdMsgFlagText(kFdMsgFd | kFdMsgBrs | kFdMsgExt, 64), L"[CANFD],[加速],[扩展帧],[长度:64]");
    EXPECT_EQ(FdMsgFlagText(kFdMsgFd, 12), L"[CANFD],[不加速],[标准帧],[长度:12]");
    EXPECT_EQ(FdMsgFlagText(kFdMsgRemote | kFdMsgExt, 0), L"[CAN],[扩展帧],[远程帧],[长度:0]");

    std::vector<CANFDPeriodSendMsg> table;
    // An empty table counts as all enabled.
    EXPECT_TRUE(AllPeriodMsgsEnabled(table));
    // The table holds at most 32 messages: with 31 one more fits, with 32 none.
    table.assign(31, NewPeriodSendMsg());
    EXPECT_TRUE(CanAddPeriodMsg(table));
    table.push_back(NewPeriodSendMsg());
    EXPECT_FALSE(CanAddPeriodMsg(table));
    EXPECT_TRUE(AllPeriodMsgsEnabled(table));
    table[5].Enable = 0;
    EXPECT_FALSE(AllPeriodMsgsEnabled(table));
}

}  // namespace
