#pragma once
// One CAN FD message with its channel (CANFDSendMsg): what a trigger's send
// action sends. Run it modally; after OK, Msg() is the edited message.
//
//   CDialogCANFDSendItem dlg(msg, this);   // or CDialogCANFDSendItem dlg(this) for a new one
//   if (dlg.DoModal() == IDOK) msg = dlg.Msg();
#include "app/config/CANFDCfg.h"
#include "app/pages/channel/DialogFdMsgItem.h"

class CDialogCANFDSendItem : public CDialogFdMsgItem {
    Q_OBJECT
public:
    // A new message: channel 0, standard CAN data frame, 8 data bytes of 0.
    explicit CDialogCANFDSendItem(QWidget* parent = nullptr);
    CDialogCANFDSendItem(const CANFDSendMsg& msg, QWidget* parent = nullptr);

    const CANFDSendMsg& Msg() const { return m_msg; }

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    bool Accept() override;

private:
    CANFDSendMsg m_msg;
};
