#pragma once
// One message of a CAN FD channel's periodic send list: on or off, period,
// number of sends and the frame.
#include "app/config/CANFDCfg.h"
#include "app/kit/FieldTable.h"
#include "app/pages/channel/DialogFdMsgItem.h"

class CDialogPeriodSendItem : public CDialogFdMsgItem {
    Q_OBJECT
public:
    // A new message: enabled, 1000 ms, for ever, 8 data bytes of 0.
    explicit CDialogPeriodSendItem(QWidget* parent = nullptr);
    CDialogPeriodSendItem(const CANFDPeriodSendMsg& msg, QWidget* parent = nullptr);

    // The message after OK.
    const CANFDPeriodSendMsg& Msg() const { return m_msg; }

    // On or off, period and count; the frame is the shared editor's.
    static const CFieldTable<CANFDPeriodSendMsg>& Fields();

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    bool Accept() override;

private:
    CANFDPeriodSendMsg m_msg;
};
