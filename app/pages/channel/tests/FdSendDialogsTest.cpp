// The CAN FD periodic send list and the two message editors.
#include "app/shell/settings/GenGlobal.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/ReportList.h"
#include "app/pages/channel/DialogCANFDPeriodSend.h"
#include "app/pages/channel/DialogCANFDPeriodSendIds.h"
#include "app/pages/channel/DialogCANFDSendItem.h"
#include "app/pages/channel/DialogFdMsgItemIds.h"
#include "app/pages/channel/DialogPeriodSendItem.h"
#include "testkit/pages/PageHarness.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int kFdModel = 19;  // eight CAN channels

// Picks the entry by its stored data and not by its text. Qt emits activated only for a user's
// choice, not for setCurrentIndex, so it is emitted by hand. A value the list lacks ends just this
// helper, as ASSERT leaves the function it stands in; the calling test goes on.
void Choose(CCtrlHost& d, int id, DWORD value) {
    auto* combo = d.Ctrl<QComboBox>(id);
    const int index = combo->findData(static_cast<uint>(value));
    ASSERT_GE(index, 0) << id << " " << value;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// With nothing selected the data is invalid and toUInt gives 0, so a 0 can mean the entry of value
// 0 or no selection.
DWORD Value(CCtrlHost& d, int id) { return d.Ctrl<QComboBox>(id)->currentData().toUInt(); }

// Real key events, unlike setText, pass the edit's key handling and input checks one character at
// a time. The selection makes the first key replace the old text.
void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// The event goes straight to the edit, so what it does on losing the focus is done on return, with
// no window needing the real focus.
void Leave(QLineEdit* edit) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
}

// Takes one message from CAN FD to CAN and back to see what survives: length 64 does not fit a CAN
// frame and falls to 0, while 8 is in both lists and stays.
TEST(FdSendDialogs, ControllerTypeRule) {
    testkit::PageHarness h(kFdModel);
    CANFDPeriodSendMsg fd64 = NewPeriodSendMsg();
    fd64.MsgFlag = kFdMsgFd | kFdMsgBrs;
    fd64.DataLen = 64;
    CDialogPeriodSendItem dlg(fd64);
    dlg.EnsureBuilt();
    EXPECT_EQ(Value(dlg, IDC_FDMSG_LENGTH), 64u);
    EXPECT_TRUE(dlg.Ctrl<QWidget>(IDC_FDMSG_BRS)->isEnabled());
    EXPECT_FALSE(dlg.Ctrl<QWidget>(IDC_FDMSG_FRAME)->isEnabled());
    Choose(dlg, IDC_FDMSG_CONTROLLER, 0);
    EXPECT_EQ(Value(dlg, IDC_FDMSG_LENGTH), 0u);
    // The lengths 0 to 8 of a CAN frame.
    EXPECT_EQ(dlg.Ctrl<QComboBox>(IDC_FDMSG_LENGTH)->count(), 9);
    EXPECT_FALSE(dlg.Ctrl<QWidget>(IDC_FDMSG_BRS)->isEnabled());
    Choose(dlg, IDC_FDMSG_LENGTH, 8);
    Choose(dlg, IDC_FDMSG_FRAME, 1);
    Choose(dlg, IDC_FDMSG_CONTROLLER, 1);
    EXPECT_EQ(Value(dlg, IDC_FDMSG_LENGTH), 8u);
    EXPECT_EQ(Value(dlg, IDC_FDMSG_FRAME), 0u);  // CAN FD sends data frames only

    // A CAN frame keeps the switch the disabled list still shows (switching
    // back to CAN FD brings it back as it was).
    Choose(dlg, IDC_FDMSG_CONTROLLER, 0);
    // The 1 comes from fd64, whose flag holds kFdMsgBrs; no step above chose another value.
    EXPECT_EQ(Value(dlg, IDC_FDMSG_BRS), 1u);
    Choose(dlg, IDC_FDMSG_FRAME, 1);
    dlg.Ctrl<QPushButton>(IDC_FDMSG_OK)->click();
    ASSERT_EQ(dlg.result(), IDOK);
    // The FD bit is gone, the remote bit comes from the frame list and the BRS bit from the list
    // that is disabled but still read.
    EXPECT_EQ(dlg.Msg().MsgFlag, kFdMsgRemote | kFdMsgBrs);
}

// The flag word of a message opened in its editor with the given flag and closed with OK.
template <class Dialog, class Msg>
std::int32_t FlagAfterOk(Msg msg, std::int32_t flag) {
    msg.MsgFlag = flag;
    Dialog dlg(msg);
    dlg.EnsureBuilt();
    // The type of dlg depends on a template parameter, so the word template is needed for
    // Ctrl<QPushButton> to be read as a member template.
    dlg.template Ctrl<QPushButton>(IDC_FDMSG_OK)->click();
    EXPECT_EQ(dlg.result(), IDOK);
    return dlg.Msg().MsgFlag;
}

// A message opened and closed with OK, nothing edited, comes back as stored:
// a CAN message with the switch bit (a file may hold one) included.
TEST(FdSendDialogs, OkWithoutAnEditKeepsTheFlagWord) {
    testkit::PageHarness h(kFdModel);
    for (const std::int32_t flag : {0, kFdMsgBrs, kFdMsgBrs | kFdMsgExt, kFdMsgBrs | kFdMsgRemote, kFdMsgRemote | kFdMsgExt,
                                    kFdMsgFd, kFdMsgFd | kFdMsgBrs | kFdMsgExt}) {
        // The helper does not print its input; the trace tells which flag word failed.
        SCOPED_TRACE(flag);
        EXPECT_EQ(FlagAfterOk<CDialogPeriodSendItem>(NewPeriodSendMsg(), flag), flag);
        EXPECT_EQ(FlagAfterOk<CDialogCANFDSendItem>(NewSendMsg(), flag), flag);
    }
}

TEST(FdSendDialogs, IdentifierCheckAndDataAtOk) {
    testkit::PageHarness h(kFdModel);
    CDialogCANFDSendItem dlg;
    dlg.EnsureBuilt();
    EXPECT_EQ(dlg.Ctrl<QComboBox>(IDC_FDMSG_CHANNEL)->count(), 8);
    // The text is read as hexadecimal: 0x800 is one above 0x7FF, the highest 11-bit identifier,
    // and the editor still stands at the standard format.
    dlg.Ctrl<QLineEdit>(IDC_FDMSG_ID)->setText("800");
    dlg.Ctrl<QPushButton>(IDC_FDMSG_OK)->click();
    EXPECT_NE(dlg.result(), IDOK);
    ASSERT_EQ(h.boxes.shown.size(), 1u);
    EXPECT_EQ(h.boxes.shown[0].text, LoadLangString(IDS_FDMSG_STD_ID_RANGE));
    EXPECT_EQ(h.boxes.shown[0].caption, LoadLangString(1285));
    EXPECT_EQ(dlg.Ctrl<QLineEdit>(IDC_FDMSG_ID)->text(), "800");  // the input stays

    // With the extended format the same 800 is valid, so the second OK on this dialog is accepted
    // without retyping it.
    Choose(dlg, IDC_FDMSG_FORMAT, 1);
    Choose(dlg, IDC_FDMSG_CONTROLLER, 1);
    Choose(dlg, IDC_FDMSG_LENGTH, 12);
    Choose(dlg, IDC_FDMSG_CHANNEL, 5);
    // Three bytes for a length of 12: OK fills the other nine with zeros.
    dlg.Ctrl<QLineEdit>(IDC_FDMSG_DATA)->setText("11 22 33");
    dlg.Ctrl<QPushButton>(IDC_FDMSG_OK)->click();
    ASSERT_EQ(dlg.result(), IDOK);
    const CANFDSendMsg& m = dlg.Msg();
    EXPECT_EQ(m.Chn, 5);
    EXPECT_EQ(m.MsgID, 0x800u);
    EXPECT_EQ(m.MsgFlag, kFdMsgFd | kFdMsgExt);
    EXPECT_EQ(m.DataLen, 12);
    EXPECT_EQ(m.Data[2], 0x33);
    EXPECT_TRUE(std::all_of(m.Data + 3, m.Data + 12, [](std::uint8_t b) { return b == 0; }));

    // The check at the end compares the whole list of boxes, so the one from the first refusal has
    // to go.
    h.boxes.shown.clear();
    CANFDSendMsg far = m;
    far.Chn = 20;  // the model has eight channels: the first is selected
    CDialogCANFDSendItem again(far);
    again.EnsureBuilt();
    EXPECT_EQ(Value(again, IDC_FDMSG_CHANNEL), 0u);
    EXPECT_EQ(again.Ctrl<QLineEdit>(IDC_FDMSG_DATA)->text(), "11 22 33 00 00 00 00 00 00 00 00 00");
    // One above 0x1FFFFFFF, the highest 29-bit identifier; the editor opened as extended from the
    // stored flag.
    again.Ctrl<QLineEdit>(IDC_FDMSG_ID)->setText("20000000");
    again.Ctrl<QPushButton>(IDC_FDMSG_OK)->click();
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{LoadLangString(IDS_FDMSG_EXT_ID_RANGE)}));
}

// The maximum acts during typing, the minimum only on leaving or at OK: 1000 starts as 1, and
// raising that to 10 at once would spoil the number.
TEST(FdSendDialogs, PeriodAndCountClampTheMinimumWhenLeft) {
    testkit::PageHarness h(kFdModel);
    CDialogPeriodSendItem dlg;
    dlg.EnsureBuilt();
    auto* period = dlg.Ctrl<QLineEdit>(IDC_FDMSG_PERIOD);
    Type(period, "1000");
    EXPECT_EQ(period->text(), "1000");
    Type(period, "5");
    EXPECT_EQ(period->text(), "5");
    Leave(period);
    EXPECT_EQ(period->text(), "10");
    // 7000 is still within the range; the fifth digit makes it 70000, which is cut to 60000
    // without leaving the field.
    Type(period, "70000");
    EXPECT_EQ(period->text(), "60000");
    // 0 is outside 10..60000 too: it never reaches the device.
    Type(period, "0");
    Leave(period);
    EXPECT_EQ(period->text(), "10");
    auto* count = dlg.Ctrl<QLineEdit>(IDC_FDMSG_COUNT);
    Type(count, "99999");
    EXPECT_EQ(count->text(), "65535");
    Type(period, "7");  // not left: OK applies the rule
    dlg.Ctrl<QPushButton>(IDC_FDMSG_OK)->click();
    ASSERT_EQ(dlg.result(), IDOK);
    EXPECT_EQ(dlg.Msg().Period, 10);
    EXPECT_EQ(dlg.Msg().Cnt, 65535);
    // Enable and DataLen were not touched, so these are the values a new message starts with.
    EXPECT_EQ(dlg.Msg().Enable, 1);
    EXPECT_EQ(dlg.Msg().DataLen, 8);
}

TEST(FdSendDialogs, ListLimitAndHeaderBox) {
    testkit::PageHarness h(kFdModel);
    CANFDPeriodSendCfg cfg;
    CDialogCANFDPeriodSend dlg(cfg);
    dlg.EnsureBuilt();
    auto* list = dlg.Ctrl<CReportList>(IDC_PSEND_LIST);
    EXPECT_TRUE(list->HeaderChecked());  // no message is off

    // Each editor that Add opens is answered by a press on its OK, so the loop below runs without
    // a user and takes the new message as it is.
    h.modal.hook = [](QDialog& d) {
        d.findChild<QPushButton*>(QString::number(IDC_FDMSG_OK))->click();
        return d.result();
    };
    for (int i = 0; i < 32; ++i) dlg.Ctrl<QPushButton>(IDC_PSEND_ADD)->click();
    EXPECT_TRUE(h.boxes.shown.empty());
    EXPECT_EQ(dlg.Table().size(), 32u);
    // The 33rd message is refused before an editor opens, so neither the table nor the count of
    // modal runs grows.
    dlg.Ctrl<QPushButton>(IDC_PSEND_ADD)->click();
    EXPECT_EQ(dlg.Table().size(), 32u);
    EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{LoadLangString(IDS_PSEND_FULL)}));
    EXPECT_EQ(h.modal.runs.size(), 32u);  // no dialog for the refused one
    // Rows count from 0 and the shown number from 1.
    EXPECT_EQ(list->Text(31, 0), "32");
    EXPECT_EQ(list->Text(0, 1), "1000ms");
    EXPECT_EQ(list->Text(0, 4).toStdWString(), L"[CAN],[标准帧],[数据帧],[长度:8]");

    EXPECT_TRUE(list->HeaderChecked());
    // Unticking one row writes Enable in the table and takes the header's tick away, since that
    // stands for all messages being on.
    list->SetChecked(7, false);
    EXPECT_EQ(dlg.Table()[7].Enable, 0);
    EXPECT_FALSE(list->HeaderChecked());
    // Emitted as a click on the header box would do it; the dialog has to carry the state to each
    // message and row.
    emit list->HeaderCheckClicked(true);
    EXPECT_TRUE(std::all_of(dlg.Table().begin(), dlg.Table().end(), [](const CANFDPeriodSendMsg& m) { return m.Enable == 1; }));
    EXPECT_TRUE(list->IsChecked(7));
    EXPECT_TRUE(list->HeaderChecked());
    emit list->HeaderCheckClicked(false);
    EXPECT_TRUE(std::none_of(dlg.Table().begin(), dlg.Table().end(), [](const CANFDPeriodSendMsg& m) { return m.Enable; }));
    EXPECT_FALSE(list->HeaderChecked());

    // Move a message down, then remove it: the row at its place is selected.
    list->SelectRow(0);
    dlg.Ctrl<QPushButton>(IDC_PSEND_DOWN)->click();
    EXPECT_EQ(list->SelectedRow(), 1);
    dlg.Ctrl<QPushButton>(IDC_PSEND_DELETE)->click();
    EXPECT_EQ(dlg.Table().size(), 31u);
    EXPECT_EQ(list->SelectedRow(), 1);
    dlg.Ctrl<QPushButton>(IDC_PSEND_CLEAR)->click();
    EXPECT_TRUE(dlg.Table().empty());
    EXPECT_TRUE(list->HeaderChecked());
}

}  // namespace
