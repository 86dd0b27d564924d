/*
 * Edits one periodic message on its own copy, m_msg. The enable box, period and count go through
 * the field table, while the frame goes through the inherited rows. Accept collects both into
 * temporaries and replaces m_msg only when the frame is accepted, so a refused identifier leaves
 * the message unchanged.
 */
#include "app/pages/channel/DialogPeriodSendItem.h"

#include "app/config/CANFDJson.h"
#include "app/kit/RangeNumber.h"
#include "app/pages/channel/DialogFdMsgItemIds.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

namespace {
// Period (ms; a 0 left in the field stays 0) and count fields.
constexpr NumberRule kSendPeriodRule{.min = 10, .max = 60000};
constexpr NumberRule kSendCountRule{.min = 0, .max = 65535};
}  // namespace

const CFieldTable<CANFDPeriodSendMsg>& CDialogPeriodSendItem::Fields() {
    using R = CANFDPeriodSendMsg;
    // An entry of a channel's period-send table.
    static const std::string place = std::string(kCanFdChannelPlace) + "/" +
                                     CanChannelDesc().PlaceOf([](auto& ch) -> auto& { return ch.PSend.Table; });
    // The place is derived from the PSend.Table member through the channel description instead of
    // being typed out. It is a static declared first because this initializer uses it.
    static const auto table = CFieldTable<R>(PeriodMsgDesc(), place)
                                  .Check(IDC_FDMSG_ENABLE, &R::Enable)
                                  .Number(IDC_FDMSG_PERIOD, &R::Period, kSendPeriodRule).Label(IDC_FDMSG_PERIOD_LABEL)
                                  .Number(IDC_FDMSG_COUNT, &R::Cnt, kSendCountRule).Label(IDC_FDMSG_COUNT_LABEL);
    return table;
}

CDialogPeriodSendItem::CDialogPeriodSendItem(QWidget* parent)
    : CDialogPeriodSendItem(NewPeriodSendMsg(), parent) {}

CDialogPeriodSendItem::CDialogPeriodSendItem(const CANFDPeriodSendMsg& msg, QWidget* parent)
    : CDialogFdMsgItem(IDD_PERIOD_SEND_ITEM, parent), m_msg(msg) {}

void CDialogPeriodSendItem::BuildDialog() {
    auto* grid = new QGridLayout(this);
    grid->addWidget(AddCtrl<QCheckBox>(IDC_FDMSG_ENABLE), 0, 0, 1, 2);
    int row = BuildFrameRows(grid, 1);
    const struct {
        int label, edit, unit;
    } numbers[] = {
        {IDC_FDMSG_PERIOD_LABEL, IDC_FDMSG_PERIOD, IDC_FDMSG_PERIOD_UNIT},
        {IDC_FDMSG_COUNT_LABEL, IDC_FDMSG_COUNT, IDC_FDMSG_COUNT_UNIT},
    };
    // The frame rows start at 1 and end with row 6 free, so the period takes row 6, the count row
    // 7 and the buttons row 8.
    for (const auto& n : numbers) {
        grid->addWidget(AddCtrl<QLabel>(n.label), row, 0);
        grid->addWidget(AddCtrl<CRangeNumber>(n.edit), row, 1);
        grid->addWidget(AddCtrl<QLabel>(n.unit), row++, 2, 1, 2);
        BindTemplateText(n.unit);
    }
    Fields().Prepare(*this);
    BuildButtons(grid, row);
}

BOOL CDialogPeriodSendItem::OnDialogInit() {
    Fields().Load(*this, m_msg);
    ShowFrame(m_msg.MsgFlag, static_cast<std::uint32_t>(m_msg.MsgID), m_msg.DataLen, m_msg.Data);
    return TRUE;
}

bool CDialogPeriodSendItem::Accept() {
    // The leaving rules of both numbers hold at OK too.
    CANFDPeriodSendMsg rows;
    // Carries only the enable state, period and count; the frame part of this record is not used.
    Fields().Save(*this, rows);
    FdMsgFields fields;
    if (!ReadFrame(fields)) return false;
    // The message is built anew as a whole, not patched member by member.
    m_msg = BuildPeriodSendMsg(rows.Enable != 0, rows.Period, rows.Cnt, fields);
    return true;
}
