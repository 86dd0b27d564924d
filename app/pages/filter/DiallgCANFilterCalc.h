#pragma once
// The acceptance filter calculator: builds one classic acceptance code and
// mask from a mode and the bits of a report, from one identifier, or from
// code and mask typed directly. The behaviour lives in CAccFilterCalc; the
// dialog mirrors it. After OK the caller takes State().Code and State().Mask.
#include "app/kit/BaseDlg.h"
#include "app/pages/filter/ReportCANFilter.h"
#include "app/pages/logic/AccFilterRules.h"

class QCheckBox;
class QComboBox;
class CMaskEdit;
class QPushButton;
class CHexEdit;

class CDiallgCANFilterCalc : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDiallgCANFilterCalc(const AccFilterCalcState& start, QWidget* parent = nullptr);

    // After OK: the result; before, the state as edited.
    const AccFilterCalcState& State() const { return m_calc.State(); }
    CAccFilterCalc& Model() { return m_calc; }
    void UpdateLanguage() override;

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;

private:
    void OnModeActivated(int index);
    void OnSubmit();
    void OnCustomClicked(bool checked);
    void OnFrameTypeActivated(int index);
    void OnEditsChanged();
    void OnStartCalculator();
    void OnOk();
    // Sets every control from the model.
    void Refresh();

    CAccFilterCalc m_calc;
    CReportCANFilter* m_report = nullptr;
    QComboBox* m_mode = nullptr;
    QComboBox* m_frameType = nullptr;
    CHexEdit* m_id = nullptr;
    CMaskEdit* m_code = nullptr;
    CMaskEdit* m_mask = nullptr;
    QCheckBox* m_custom = nullptr;
    int m_shownLayout = -1;
    bool m_refreshing = false;
};
