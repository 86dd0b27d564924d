#pragma once
// Editor of one data detection rule: channel, frame type (kept in bit 30 of
// the ID code), ID code and mask (with the ID bit editor), data length and
// data code and mask (with the byte bit editor). Works on its own copy; the
// caller takes Rule() after OK.
#include "app/config/IniTriggerSections.h"
#include "app/kit/BaseDlg.h"

class QComboBox;
class CCANDataEdit;
class CHexEdit;

class CDialogDataDetectItem : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDialogDataDetectItem(const DataDetectRule& rule, QWidget* parent = nullptr);

    const DataDetectRule& Rule() const { return m_rule; }

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;

private:
    void OnFormatChanged();
    void OnIdEditor();
    void OnDataEditor();
    void OnOk();

    DataDetectRule m_rule;
    QComboBox* m_channel = nullptr;
    QComboBox* m_format = nullptr;
    QComboBox* m_length = nullptr;
    CHexEdit* m_idCode = nullptr;
    CHexEdit* m_idMask = nullptr;
    CCANDataEdit* m_dataCode = nullptr;
    CCANDataEdit* m_dataMask = nullptr;
};
