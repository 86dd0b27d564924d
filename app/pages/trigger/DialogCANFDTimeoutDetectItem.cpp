/*
 * Maps the stored CAN FD time-out entry onto the fields of the shared time-out editor and back:
 * the constructor splits MsgFlag into its extended and FD choices, and Entry() rebuilds the flag
 * from the edited ones.
 */
#include "app/pages/trigger/DialogCANFDTimeoutDetectItem.h"

#include "app/pages/logic/DetectRules.h"
#include "app/pages/trigger/DetectConfigIds.h"

CDialogCANFDTimeoutDetectItem::CDialogCANFDTimeoutDetectItem(const CANFDMsgTimeoutCfg& entry, QWidget* parent)
    : CTimeoutDetectItemBase(IDD_CANFD_TIMEOUT_DETECT_ITEM, true,
                             {static_cast<int>(entry.Chn), entry.MsgID,
                              (static_cast<std::uint32_t>(entry.MsgFlag) & kMsgFlagExt) != 0,
                              (static_cast<std::uint32_t>(entry.MsgFlag) & kMsgFlagFd) != 0, entry.Period},
                             parent) {}

CANFDMsgTimeoutCfg CDialogCANFDTimeoutDetectItem::Entry() const {
    const Watched& f = Edited();
    // Starts from a fresh entry, so nothing but these four edited fields is returned.
    CANFDMsgTimeoutCfg e;
    e.Chn = static_cast<std::uint32_t>(f.chn);
    e.MsgID = f.id;
    e.MsgFlag = static_cast<std::int32_t>(BuildMsgTimeoutFlag(f.ext, f.fd));
    e.Period = f.period;
    return e;
}
