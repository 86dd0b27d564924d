#pragma once
// The two condition dialogs of classic recording. CDialogTriggerID edits a
// frame-ID condition (channel, frame format, comparison, one ID or a range,
// and, where the opener asks for them, a data length with data code and
// mask); CDialogTriggerDI a digital-input edge. Both work on their own copy;
// the opener reads Condition() after OK.
#include "app/config/IniTriggerSections.h"
#include "app/kit/BaseDlg.h"
#include "app/kit/ComboTable.h"

#include <array>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class CCANDataEdit;
class CMaskEdit;

class CDialogTriggerID : public CBaseDlg {
    Q_OBJECT
public:
    // A new condition: frame ID, "==", ID 0, CAN0, standard, length 8, no data.
    CDialogTriggerID(const std::wstring& title, int channelCount, QWidget* parent = nullptr);
    // An existing condition, copied in.
    CDialogTriggerID(const CanIdCondition& condition, const std::wstring& title, int channelCount,
                     QWidget* parent = nullptr);

    // Set before the run. Comparisons offered by Op value 0..7; the channel
    // list enabled; length, data code and mask used.
    std::array<bool, 8> Offers{true, true, true, true, true, true, true, true};
    bool ChannelChoice = true;
    bool DataFields = false;

    const CanIdCondition& Condition() const { return m_cond; }
    void UpdateLanguage() override;

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;

private:
    void ApplyLengthRule();
    void ApplyCompareRule();
    void OnHexToggled();
    void OnEditBytes();
    void OnOk();
    int SelectedLength() const;

    CanIdCondition m_cond;
    std::wstring m_title;
    int m_channelCount;
    std::vector<ComboItem> m_compares;
    QComboBox* m_channel = nullptr;
    QComboBox* m_format = nullptr;
    QComboBox* m_compare = nullptr;
    QComboBox* m_length = nullptr;
    CMaskEdit* m_start = nullptr;
    CMaskEdit* m_end = nullptr;
    QCheckBox* m_hex = nullptr;
    CCANDataEdit* m_code = nullptr;
    CCANDataEdit* m_mask = nullptr;
};

class CDialogTriggerDI : public CBaseDlg {
    Q_OBJECT
public:
    // A new condition: digital input 0, rising edge.
    CDialogTriggerDI(const std::wstring& title, int diCount, QWidget* parent = nullptr);
    CDialogTriggerDI(const CanIdCondition& condition, const std::wstring& title, int diCount,
                     QWidget* parent = nullptr);

    bool ChannelChoice = true;
    const CanIdCondition& Condition() const { return m_cond; }
    void UpdateLanguage() override;

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;

private:
    void OnOk();

    CanIdCondition m_cond;
    std::wstring m_title;
    int m_diCount;
    QComboBox* m_channel = nullptr;
    QComboBox* m_edge = nullptr;
};
