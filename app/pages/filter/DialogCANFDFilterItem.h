#pragma once
// Editor of one CAN FD filter rule: the frame kind (CAN(FD) frames, error
// frames or both) and, each behind its own box, channel, protocol, frame
// format, frame type, length, ID range, time-of-day range and data pattern.
// Works on its own copy; the caller takes Rule() only after OK.
#include "app/kit/BaseDlg.h"
#include "app/config/CANFDCfg.h"

#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QTimeEdit;
class CCANDataEdit;
class CHexEdit;

class CDialogCANFDFilterItem : public CBaseDlg {
    Q_OBJECT
public:
    // A new rule (CAN and CAN FD frames, no further criterion).
    explicit CDialogCANFDFilterItem(int channelCount, QWidget* parent = nullptr);
    // An existing rule, copied in.
    CDialogCANFDFilterItem(int channelCount, const CANFDFilterRule& rule, QWidget* parent = nullptr);

    // Set before the run. Restricted: the flip-over mode, where only channel, protocol,
    // frame format and ID range of a CAN(FD)-frame rule can be chosen. Title: when not
    // empty, the window title.
    int Restricted = 0;
    std::wstring Title;

    // The edited rule (after OK).
    const CANFDFilterRule& Rule() const { return m_rule; }
    int ChannelCount() const { return m_channelCount; }

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;

private:
    // The enable rule (and the restricted mode) on the current controls.
    void ApplyEnableRule();
    void FillLengths(bool canFd, int select);
    // The controls as a rule, on top of the rule the dialog was opened with.
    CANFDFilterRule ReadControls() const;
    void OnOk();

    int m_channelCount;
    CANFDFilterRule m_rule;
    QButtonGroup* m_kind = nullptr;
    QCheckBox* m_box[8] = {};  // criteria bits 0..7 of CAN(FD)-frame rules
    QCheckBox* m_errChnBox = nullptr;
    QCheckBox* m_bothChnBox = nullptr;
    QComboBox* m_chn[3] = {};  // channel of CAN(FD) frames, error frames, both kinds
    QComboBox* m_fd = nullptr;
    QComboBox* m_ext = nullptr;
    QComboBox* m_rtr = nullptr;
    QComboBox* m_len = nullptr;
    CHexEdit* m_beginId = nullptr;
    CHexEdit* m_endId = nullptr;
    QTimeEdit* m_beginTime = nullptr;
    QTimeEdit* m_endTime = nullptr;
    CCANDataEdit* m_filterData = nullptr;
    CCANDataEdit* m_maskData = nullptr;
    bool m_fdLengths = true;
};
