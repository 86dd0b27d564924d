#pragma once
// One VIN request target: channel, CAN or CAN FD, standard or extended frame,
// request and response address and the data identifier, in hexadecimal.
//   CDialogCANFDVinConfigItem dlg(target, this);
//   if (dlg.DoModal() == IDOK) target = dlg.GetTarget();
#include "app/config/CANFDCfg.h"
#include "app/kit/BaseDlg.h"

class CDialogCANFDVinConfigItem : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDialogCANFDVinConfigItem(const VinRequestTarget& target, QWidget* parent = nullptr);
    const VinRequestTarget& GetTarget() const { return m_target; }

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;

private:
    void FillCombos();
    void SetTarget();
    void ReadTarget();
    // The address hints name the range of the frame format chosen.
    void ShowAddressHints();
    // Both addresses are identifiers of the chosen frame format: one that
    // does not fit is named in a message and keeps the dialog open.
    bool AddressesFit();

    VinRequestTarget m_target;
};
