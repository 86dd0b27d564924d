#pragma once
// Page 29: how a classic logger sends its data over the network: resuming
// after a network loss, the upload filter list (frame-ID and time-of-day
// rows) with a timed upload of ID-filtered data, transfer encryption, the
// device ID and time stamp in the data, a network debug log and transfer
// compression.
#include "app/config/DeviceCfgClassic.h"
#include "app/config/IniIoSections.h"
#include "app/config/IniTriggerSections.h"
#include "app/kit/FormPage.h"
#include "app/kit/ListEditor.h"

#include <vector>

class CNetTransferConfig : public CFormPage {
    Q_OBJECT
public:
    explicit CNetTransferConfig(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<FieldInfo> BoundFields() const override;
    // What the model lacks is unticked on load, and saved so.
    std::vector<std::string> KeysChangedOnLoad() const override;

    // GEN EnCrypt: 0 off, else the protocol number.
    static const CFieldTable<ClassicGenCfg>& Fields();
    static const CFieldTable<TimerDataCfg>& TimerFields();  // the timed upload in [NetFlt]
    static const CFieldTable<ResumeCfg>& ResumeFields();      // [CTN]
    static const CFieldTable<CompressCfg>& CompressFields();  // GEN compression

    const std::vector<CanIdCondition>& Rows() const { return m_rows; }

private:
    // Edits a row in the dialog of its type; false when cancelled.
    bool EditRow(CanIdCondition& row, bool isNew);
    void ApplyEnabling();
    void ApplyModelRule();

    std::vector<CanIdCondition> m_rows;
    // What the current model offers (the model rule of the last load).
    bool m_resumeOffered = true;
    bool m_encryptOffered = true;
    bool m_compressOffered = true;
    bool m_timedOff = false;  // the loaded period was 0 or less
    CListEditor<CanIdCondition> m_editor;
};
