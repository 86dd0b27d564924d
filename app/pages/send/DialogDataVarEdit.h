#pragma once
// One variable of a frame's data: a constant (decimal or hexadecimal) or one
// of the time variables, with its bits, factor and offset. Constructed with a
// copy of the variable; after IDOK GetVar holds the edited one.
#include "app/config/DataVariable.h"
#include "app/kit/BaseDlg.h"

class CDialogDataVarEdit : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDialogDataVarEdit(const DataVariableField& var, QWidget* parent = nullptr);
    const DataVariableField& GetVar() const { return m_var; }

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;

private:
    void FillVariables();
    void ApplyKind();
    void TakeDefaultLength();
    void OnHexClicked();
    void OnOK();

    DataVariableField m_var;
};
