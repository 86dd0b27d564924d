#pragma once
// Editor of one watched periodic CAN FD message (the time-out trigger event):
// channel, protocol (CAN or CAN FD), frame format, identifier and period.
// Works on its own copy; after OK, Entry() carries the edited entry, whose
// MsgFlag holds only the extended-frame (bit 6) and CAN FD (bit 4) bits.
//
//   CDialogCANFDTimeoutDetectItem dlg(entry, this);
//   if (dlg.DoModal() == IDOK) entry = dlg.Entry();
#include "app/config/CANFDCfg.h"
#include "app/pages/trigger/TimeoutDetectItemBase.h"

class CDialogCANFDTimeoutDetectItem : public CTimeoutDetectItemBase {
    Q_OBJECT
public:
    explicit CDialogCANFDTimeoutDetectItem(const CANFDMsgTimeoutCfg& entry, QWidget* parent = nullptr);

    CANFDMsgTimeoutCfg Entry() const;
};
