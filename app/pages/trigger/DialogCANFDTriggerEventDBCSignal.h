#pragma once
// One DBC signal condition of a trigger: the signal is chosen from the DBC
// files of the device's CAN channels (through the DBC file manager in its
// signal-selection mode); the condition fires on listed values or on a value
// range, inside or outside. The dialog works on its own copy.
//
//   CDialogCANFDTriggerEventDBCSignal dlg(this);
//   dlg.SetCondition(cond);
//   if (dlg.DoModal() == IDOK) cond = dlg.Condition();
#include "app/device/DeviceDbcFiles.h"
#include "app/config/CANFDCfg.h"
#include "app/kit/BaseDlg.h"

#include <vector>

class CCheckTree;
class QComboBox;

class CDialogCANFDTriggerEventDBCSignal : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDialogCANFDTriggerEventDBCSignal(QWidget* parent = nullptr);

    void SetCondition(const CANFDSignalCondition& cond) { m_cond = cond; }
    const CANFDSignalCondition& Condition() const { return m_cond; }

    // Applies a chosen signal (what the selection button does after the manager's OK).
    void ApplySelection(const DbcSelectedSignal& selected);

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;

private:
    void ShowCondition();
    // Channel, frame, multiplexing, name, ID, multiplexer value and range of m_cond.
    void ShowSignalFields();
    void FillValueTree(const DbcSelectedSignal& signal);
    void CheckValues();
    void FillValueTypes(bool hasDescriptions);
    void RefillValueTypes(bool selectFirstWhenGone);
    void ApplyMultiplexRule();
    void ApplyValueTypeRule();
    void OnSelectSignal();
    void OnOK();

    CANFDSignalCondition m_cond;
    bool m_hasDescriptions = true;
    CCheckTree* m_values = nullptr;
};
