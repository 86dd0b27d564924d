#pragma once
// Picks CAN channels as a bit mask (bit i = CANi). The boxes shown follow the
// current device model; the caller's channel count n decides which bits are
// read and written: bits at and above n stay as given.
//   CDialogChnlSelect dlg(channelCount, rule.ChnFlag, this);
//   if (dlg.DoModal() == IDOK) rule.ChnFlag = dlg.GetMask();
#include "app/kit/BaseDlg.h"

class CDialogChnlSelect : public CBaseDlg {
    Q_OBJECT
public:
    CDialogChnlSelect(int channelCount, UINT mask, QWidget* parent = nullptr);
    // The resulting mask: the given one until OK.
    UINT GetMask() const { return m_mask; }

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;

private:
    void OnOK();

    int m_count;
    UINT m_given;
    UINT m_mask;
};
