/*
 * Puts a channel list above the frame fields that the base dialog builds, and turns both into one
 * message. BuildDialog creates the rows, OnDialogInit fills them from m_msg, and Accept replaces
 * m_msg only once the frame fields have been read successfully.
 */
#include "app/pages/channel/DialogCANFDSendItem.h"

#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/pages/channel/DialogFdMsgItemIds.h"
#include "app/pages/logic/PageLogicUtil.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

CDialogCANFDSendItem::CDialogCANFDSendItem(QWidget* parent) : CDialogCANFDSendItem(NewSendMsg(), parent) {}

CDialogCANFDSendItem::CDialogCANFDSendItem(const CANFDSendMsg& msg, QWidget* parent)
    : CDialogFdMsgItem(IDD_CANFD_SEND_ITEM, parent), m_msg(msg) {}

void CDialogCANFDSendItem::BuildDialog() {
    auto* grid = new QGridLayout(this);
    grid->addWidget(AddCtrl<QLabel>(IDC_FDMSG_CHANNEL_LABEL), 0, 0);
    grid->addWidget(AddCtrl<QComboBox>(IDC_FDMSG_CHANNEL), 0, 1);
    BindTemplateText(IDC_FDMSG_CHANNEL_LABEL);
    BuildButtons(grid, BuildFrameRows(grid, 1));
}

BOOL CDialogCANFDSendItem::OnDialogInit() {
    auto* channels = Ctrl<QComboBox>(IDC_FDMSG_CHANNEL);
    channels->clear();
    const DeviceModelRow* row = ModelRowOf(CDeviceCfgMgr::GetInstance()->GetCurrent());
    // Without a known current model the list stays empty; with a CanCount of 2 it offers 0 and 1.
    for (int ch = 0; ch < (row ? row->CanCount : 0); ++ch) AddComboItem(channels, static_cast<DWORD>(ch), QString::number(ch));
    SelectComboByData(channels, static_cast<DWORD>(m_msg.Chn));
    ShowFrame(m_msg.MsgFlag, m_msg.MsgID, m_msg.DataLen, m_msg.Data);
    return TRUE;
}

bool CDialogCANFDSendItem::Accept() {
    FdMsgFields fields;
    if (!ReadFrame(fields)) return false;
    const DWORD chn = GetComboSelData(Ctrl<QComboBox>(IDC_FDMSG_CHANNEL));
    // With nothing selected, as in an empty list, the message goes to channel 0.
    m_msg = BuildSendMsg(chn == static_cast<DWORD>(CB_ERR) ? 0 : static_cast<int>(chn), fields);
    return true;
}
