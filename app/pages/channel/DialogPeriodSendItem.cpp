#include "app/pages/channel/DialogPeriodSendItem.h"

#include "app/kit/RangeNumber.h"
#include "app/pages/channel/DialogFdMsgItemIds.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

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
        NumberRule rule;
    } numbers[] = {
        {IDC_FDMSG_PERIOD_LABEL, IDC_FDMSG_PERIOD, IDC_FDMSG_PERIOD_UNIT, kSendPeriodRule},
        {IDC_FDMSG_COUNT_LABEL, IDC_FDMSG_COUNT, IDC_FDMSG_COUNT_UNIT, kSendCountRule},
    };
    for (const auto& n : numbers) {
        grid->addWidget(AddCtrl<QLabel>(n.label), row, 0);
        auto* edit = AddCtrl<CRangeNumber>(n.edit);
        edit->SetRule(n.rule);
        grid->addWidget(edit, row, 1);
        grid->addWidget(AddCtrl<QLabel>(n.unit), row++, 2, 1, 2);
        for (int t : {n.label, n.unit}) BindTemplateText(t);
    }
    BindTemplateText(IDC_FDMSG_ENABLE);
    BuildButtons(grid, row);
}

BOOL CDialogPeriodSendItem::OnDialogInit() {
    Ctrl<QCheckBox>(IDC_FDMSG_ENABLE)->setChecked(m_msg.Enable != 0);
    Ctrl<CRangeNumber>(IDC_FDMSG_PERIOD)->setText(QString::number(m_msg.Period));
    Ctrl<CRangeNumber>(IDC_FDMSG_COUNT)->setText(QString::number(m_msg.Cnt));
    ShowFrame(m_msg.MsgFlag, static_cast<std::uint32_t>(m_msg.MsgID), m_msg.DataLen, m_msg.Data);
    return TRUE;
}

bool CDialogPeriodSendItem::Accept() {
    // The leaving rules of both numbers hold at OK too.
    auto* period = Ctrl<CRangeNumber>(IDC_FDMSG_PERIOD);
    auto* count = Ctrl<CRangeNumber>(IDC_FDMSG_COUNT);
    period->OnEnKillFocus();
    count->OnEnKillFocus();
    FdMsgFields fields;
    if (!ReadFrame(fields)) return false;
    m_msg = BuildPeriodSendMsg(Ctrl<QCheckBox>(IDC_FDMSG_ENABLE)->isChecked(), static_cast<int>(period->Value()),
                               static_cast<int>(count->Value()), fields);
    return true;
}
