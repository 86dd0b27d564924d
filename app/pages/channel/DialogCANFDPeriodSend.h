#pragma once
// The periodic send list of one CAN FD channel: at most 32 messages, each with
// a check box for its Enable and a header box that ticks or clears them all.
// OK hands back the edited list; the channel's own switch stays with the caller.
#include "app/config/CANFDCfg.h"
#include "app/kit/BaseDlg.h"
#include "app/kit/ListEditor.h"

#include <vector>

class CDialogCANFDPeriodSend : public CBaseDlg {
    Q_OBJECT
public:
    CDialogCANFDPeriodSend(const CANFDPeriodSendCfg& cfg, QWidget* parent = nullptr);

    // The messages as edited (after OK the caller's new table).
    const std::vector<CANFDPeriodSendMsg>& Table() const { return m_table; }

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;

private:
    void SyncHeader();
    void OnHeaderClicked(bool on);

    std::vector<CANFDPeriodSendMsg> m_table;
    CListEditor<CANFDPeriodSendMsg> m_editor;
};
