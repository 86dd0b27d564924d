/*
 * Builds, fills and reads the frame part of a message editor. A derived dialog calls
 * BuildFrameRows and BuildButtons while it is built, ShowFrame to fill the controls, and ReadFrame
 * from its Accept to get the values back. Between those calls the controls are the only place the
 * frame is held. ControllerRule fits the other lists to the controller type, both after ShowFrame
 * and when the user picks another type.
 */
#include "app/pages/channel/DialogFdMsgItem.h"

#include "foundation/Utility.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/HexEdit.h"
#include "app/kit/KitMessages.h"
#include "app/pages/channel/DialogFdMsgItemIds.h"
#include "app/pages/logic/PageLogicUtil.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

// The list is rebuilt because the lengths on offer depend on the controller type. The wanted
// length goes through FdLengthAfterTypeChange since the new list may lack it: 64 is a CAN FD
// length, but a classic frame carries at most 8 bytes.
void FillLengths(QComboBox* combo, bool fd, int select) {
    combo->clear();
    for (int n : FdMsgLengths(fd)) AddComboItem(combo, static_cast<DWORD>(n), QString::number(n));
    SelectComboByData(combo, static_cast<DWORD>(FdLengthAfterTypeChange(fd, select)));
}

int Selected(CCtrlHost& host, int id) { return static_cast<int>(GetComboSelData(host.Ctrl<QComboBox>(id))); }

}  // namespace

int CDialogFdMsgItem::BuildFrameRows(QGridLayout* grid, int row) {
    const struct {
        int label, combo;
        std::span<const ComboItem> items;
    } lists[] = {
        {IDC_FDMSG_CONTROLLER_LABEL, IDC_FDMSG_CONTROLLER, FdControllerOptions()},
        {IDC_FDMSG_BRS_LABEL, IDC_FDMSG_BRS, FdBrsOptions()},
        {IDC_FDMSG_FORMAT_LABEL, IDC_FDMSG_FORMAT, FdFrameFormatOptions()},
        {IDC_FDMSG_FRAME_LABEL, IDC_FDMSG_FRAME, FdFrameTypeOptions()},
        {IDC_FDMSG_SEND_TYPE_LABEL, IDC_FDMSG_SEND_TYPE, FdSendTypeOptions()},
    };
    int column = 0;
    for (const auto& l : lists) {
        grid->addWidget(AddCtrl<QLabel>(l.label), row, column);
        auto* combo = AddCtrl<QComboBox>(l.combo);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        grid->addWidget(combo, row, column + 1);
        BindTemplateText(l.label);
        BindCombo(l.combo, l.items, 0);
        // Two label and list pairs fill a row. The fifth list stops at column 2 without advancing
        // the row, which leaves columns 2 and 3 free for the length below. Started at row 1, the
        // lists take rows 1, 1, 2, 2 and 3, the length shares row 3, and the method returns 6.
        if ((column += 2) == 4) {
            column = 0;
            ++row;
        }
    }
    grid->addWidget(AddCtrl<QLabel>(IDC_FDMSG_LENGTH_LABEL), row, 2);
    auto* length = AddCtrl<QComboBox>(IDC_FDMSG_LENGTH);
    FillLengths(length, false, 8);
    grid->addWidget(length, row++, 3);

    grid->addWidget(AddCtrl<QLabel>(IDC_FDMSG_ID_LABEL), row, 0);
    auto* id = AddCtrl<CHexEdit>(IDC_FDMSG_ID);
    id->SetMaxChars();
    grid->addWidget(id, row++, 1);
    grid->addWidget(AddCtrl<QLabel>(IDC_FDMSG_DATA_LABEL), row, 0);
    auto* data = AddCtrl<CCANDataEdit>(IDC_FDMSG_DATA);
    data->SetMaxBytes(kCanFdMaxData);
    // Room for 16 bytes at three characters each, 48 in all.
    data->setMinimumWidth(data->fontMetrics().horizontalAdvance(QString(3 * 16, '0')));
    grid->addWidget(data, row++, 1, 1, 3);
    for (int t : {IDC_FDMSG_LENGTH_LABEL, IDC_FDMSG_ID_LABEL, IDC_FDMSG_DATA_LABEL}) BindTemplateText(t);

    connect(Ctrl<QComboBox>(IDC_FDMSG_CONTROLLER), qOverload<int>(&QComboBox::activated), this, [this] { ControllerRule(); });
    return row;
}

// Call it after the other rows are added: the button row spans the columns the grid has at that
// moment.
void CDialogFdMsgItem::BuildButtons(QGridLayout* grid, int row) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = AddCtrl<QPushButton>(IDC_FDMSG_OK);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(AddCtrl<QPushButton>(IDC_FDMSG_CANCEL));
    grid->addLayout(buttons, row, 0, 1, grid->columnCount());
    BindTemplateText(IDC_FDMSG_OK);
    BindTemplateText(IDC_FDMSG_CANCEL);
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(Ctrl<QPushButton>(IDC_FDMSG_CANCEL), &QPushButton::clicked, this, [this] { reject(); });
}

void CDialogFdMsgItem::ShowFrame(std::int32_t flag, std::uint32_t id, int length, const std::uint8_t* data) {
    const FdMsgChoices c = SplitFdMsgFlag(flag);
    SelectComboByData(Ctrl<QComboBox>(IDC_FDMSG_CONTROLLER), static_cast<DWORD>(c.fd));
    SelectComboByData(Ctrl<QComboBox>(IDC_FDMSG_BRS), static_cast<DWORD>(c.brs));
    SelectComboByData(Ctrl<QComboBox>(IDC_FDMSG_FORMAT), static_cast<DWORD>(c.ext));
    SelectComboByData(Ctrl<QComboBox>(IDC_FDMSG_FRAME), static_cast<DWORD>(c.remote));
    SelectComboByData(Ctrl<QComboBox>(IDC_FDMSG_SEND_TYPE), static_cast<DWORD>(c.sendType));
    // Filled for the frame's own type first. ControllerRule takes the length from this list, so a
    // 64 has to be selectable before it runs.
    FillLengths(Ctrl<QComboBox>(IDC_FDMSG_LENGTH), c.fd != 0, length);
    Ctrl<QLineEdit>(IDC_FDMSG_ID)->setText(QString::number(id, 16).toUpper());
    // Keeps a stored length outside the valid range from reading beyond the data; the caller's
    // buffer must hold kCanFdMaxData bytes or at least length.
    const int shown = std::clamp(length, 0, kCanFdMaxData);
    Ctrl<QLineEdit>(IDC_FDMSG_DATA)->setText(QString::fromStdWString(BytesToHexText(data, shown)));
    ControllerRule();
}

void CDialogFdMsgItem::ControllerRule() {
    const bool fd = Selected(*this, IDC_FDMSG_CONTROLLER) == 1;
    auto* frame = Ctrl<QComboBox>(IDC_FDMSG_FRAME);
    // Done before the list is disabled, since a disabled list keeps its selection and ReadFrame
    // still reads it.
    if (fd) SelectComboByData(frame, 0);  // CAN FD has no remote frames
    Ctrl<QWidget>(IDC_FDMSG_BRS)->setEnabled(fd);
    frame->setEnabled(!fd);
    // The selected length is read as an argument, before FillLengths clears the list, so the
    // choice carries over.
    FillLengths(Ctrl<QComboBox>(IDC_FDMSG_LENGTH), fd, Selected(*this, IDC_FDMSG_LENGTH));
}

bool CDialogFdMsgItem::ReadFrame(FdMsgFields& fields) {
    fields.choices.fd = Selected(*this, IDC_FDMSG_CONTROLLER);
    fields.choices.brs = Selected(*this, IDC_FDMSG_BRS);
    fields.choices.ext = Selected(*this, IDC_FDMSG_FORMAT);
    fields.choices.remote = Selected(*this, IDC_FDMSG_FRAME);
    fields.choices.sendType = Selected(*this, IDC_FDMSG_SEND_TYPE);
    fields.length = Selected(*this, IDC_FDMSG_LENGTH);
    // Held in 64 bits so that the check sees the whole number: 100000001 hexadecimal cut to 32
    // bits would be 1 and pass.
    std::uint64_t id = 0;
    ScanHex64(Ctrl<QLineEdit>(IDC_FDMSG_ID)->text().toStdWString(), &id);
    fields.id = id;
    if (const UINT refused = CheckFdMsgId(id, fields.choices.ext != 0)) {
        ShowNoticeMessageById(this, refused);
        return false;
    }
    BYTE bytes[kCanFdMaxData] = {};
    int count = 0;
    Ctrl<CCANDataEdit>(IDC_FDMSG_DATA)->GetData(bytes, &count, kCanFdMaxData);
    // The byte count comes from the typed text and can differ from fields.length, which comes from
    // the list.
    fields.bytes.assign(bytes, bytes + std::clamp(count, 0, kCanFdMaxData));
    return true;
}

void CDialogFdMsgItem::OnOk() {
    if (Accept()) accept();
}
