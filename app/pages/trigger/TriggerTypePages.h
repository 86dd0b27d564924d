#pragma once
// The type pages of the trigger item dialog: one page per event type with
// parameters (digital input, CAN frames, GPS area, SD card, periodic frame
// time-out, DBC signals, power-on timer) and per action type with parameters
// (digital output, frames to send, buzzer, record control, VIN). Each page is
// a child widget of its host and moves the fields of its type between the
// record and its controls through the event or action page interface.
#include "app/config/CANFDCfg.h"
#include "app/kit/CtrlHost.h"
#include "app/kit/FieldTable.h"
#include "app/kit/ListEditor.h"
#include "app/kit/ReportList.h"
#include "app/pages/filter/DialogCANFDTiggerRule.h"
#include "app/pages/logic/TriggerTables.h"
#include "app/pages/record/ComboValues.h"

#include <QWidget>

class QRadioButton;
class CRangeNumber;

// A type page: a child widget that carries its own controls.
class CTriggerTypePage : public QWidget, public CCtrlHost {
    Q_OBJECT
public:
    CTriggerTypePage(int templateId, QWidget* parent);
};

// A list and its six buttons (add, delete, modify, up, down, clear) filling parent.
CReportList* BuildListWithButtons(CCtrlHost& host, QWidget* parent, int listId, std::span<const ReportColumn> columns);

// Event pages --------------------------------------------------------------------------

class CDialogCANFDTriggerEventDI : public CTriggerTypePage, public ICANFDTriggerEventCfgIfc {
    Q_OBJECT
public:
    explicit CDialogCANFDTriggerEventDI(QWidget* parent);
    int LoadFromRecord(const CANFDTriggerEventCfg& record) override;
    int SaveToRecord(CANFDTriggerEventCfg& record) override;
    // The input change (the channel list is the page's own).
    static const CFieldTable<CANFDTriggerEventCfg>& Fields();

private:
    int m_channelCount = 2;
};

// The rule-set editor as a page: list mode fixed (a trigger always stores a
// white list), logic as loaded, its OK and Cancel without effect.
class CDialogCANFDTriggerEventCANMsg : public CDialogCANFDTiggerRule, public ICANFDTriggerEventCfgIfc {
    Q_OBJECT
public:
    CDialogCANFDTriggerEventCANMsg(int channelCount, QWidget* parent);
    int LoadFromRecord(const CANFDTriggerEventCfg& record) override;
    int SaveToRecord(CANFDTriggerEventCfg& record) override;

protected:
    void OnOK() override {}
    void OnCancel() override {}
};

class CDialogCANFDTriggerEventGPS : public CTriggerTypePage, public ICANFDTriggerEventCfgIfc {
    Q_OBJECT
public:
    explicit CDialogCANFDTriggerEventGPS(QWidget* parent);
    int LoadFromRecord(const CANFDTriggerEventCfg& record) override;
    int SaveToRecord(CANFDTriggerEventCfg& record) override;
    // The radius (the degrees and the inside/outside choice are the page's own).
    static const CFieldTable<CANFDTriggerEventCfg>& Fields();
    // The dwell time: a row that names no key (the saved event does not keep it).
    static const CFieldTable<CANFDTriggerEventCfg>& DwellFields();

private:
    void SetInside(int isIn);
};

class CDialogCANFDTriggerEventSD : public CTriggerTypePage, public ICANFDTriggerEventCfgIfc {
    Q_OBJECT
public:
    explicit CDialogCANFDTriggerEventSD(QWidget* parent);
    int LoadFromRecord(const CANFDTriggerEventCfg& record) override;
    int SaveToRecord(CANFDTriggerEventCfg& record) override;
    static const CFieldTable<CANFDTriggerEventCfg>& Fields();
};

class CDialogCANFDTriggerEventPeriodMsg : public CTriggerTypePage, public ICANFDTriggerEventCfgIfc {
    Q_OBJECT
public:
    explicit CDialogCANFDTriggerEventPeriodMsg(QWidget* parent);
    int LoadFromRecord(const CANFDTriggerEventCfg& record) override;
    int SaveToRecord(CANFDTriggerEventCfg& record) override;
    const CANFDTriggerEventCfg& Record() const { return m_record; }

private:
    CANFDTriggerEventCfg m_record;
    CListEditor<CANFDMsgTimeoutCfg> m_editor;
};

class CDialogCANFDTriggerEventDBCSignals : public CTriggerTypePage, public ICANFDTriggerEventCfgIfc {
    Q_OBJECT
public:
    explicit CDialogCANFDTriggerEventDBCSignals(QWidget* parent);
    int LoadFromRecord(const CANFDTriggerEventCfg& record) override;
    int SaveToRecord(CANFDTriggerEventCfg& record) override;
    const CANFDTriggerEventCfg& Record() const { return m_record; }

private:
    CANFDTriggerEventCfg m_record;
    CListEditor<CANFDSignalCondition> m_editor;
};

class CDialogCANFDTriggerEventPowerDelay : public CTriggerTypePage, public ICANFDTriggerEventCfgIfc {
    Q_OBJECT
public:
    explicit CDialogCANFDTriggerEventPowerDelay(QWidget* parent);
    int LoadFromRecord(const CANFDTriggerEventCfg& record) override;
    int SaveToRecord(CANFDTriggerEventCfg& record) override;
    static const CFieldTable<CANFDTriggerEventCfg>& Fields();
};

// Action pages ---------------------------------------------------------------------------

// DO, buzzer, record control and VIN: one combo each (DO a channel combo too).
class CTriggerActionComboPage : public CTriggerTypePage, public ICANFDTriggerActionCfgIfc {
    Q_OBJECT
public:
    // field: the member of the action type's arguments the combo shows.
    CTriggerActionComboPage(int templateId, int comboId, int labelId, UINT labelString,
                            std::span<const ComboItem> options, std::int32_t actionType,
                            std::int32_t CANFDTriggerActionCfg::*field, QWidget* parent);
    int LoadFromRecord(const CANFDTriggerActionCfg& record) override;
    int SaveToRecord(CANFDTriggerActionCfg& record) override;
    const CFieldTable<CANFDTriggerActionCfg>& Fields() const { return m_fields; }

private:
    CFieldTable<CANFDTriggerActionCfg> m_fields;
};

class CDialogCANFDTriggerActionDO : public CTriggerActionComboPage {
    Q_OBJECT
public:
    explicit CDialogCANFDTriggerActionDO(QWidget* parent);
    int LoadFromRecord(const CANFDTriggerActionCfg& record) override;
    int SaveToRecord(CANFDTriggerActionCfg& record) override;
};

class CDialogCANFDTriggerActionBuzzer : public CTriggerActionComboPage {
    Q_OBJECT
public:
    explicit CDialogCANFDTriggerActionBuzzer(QWidget* parent);
};

class CDialogCANFDTriggerActionCtrlRecord : public CTriggerActionComboPage {
    Q_OBJECT
public:
    explicit CDialogCANFDTriggerActionCtrlRecord(QWidget* parent);
};

class CDialogCANFDTriggerActionVin : public CTriggerActionComboPage {
    Q_OBJECT
public:
    explicit CDialogCANFDTriggerActionVin(QWidget* parent);
};

class CDialogCANFDTriggerActionCANFDMsgs : public CTriggerTypePage, public ICANFDTriggerActionCfgIfc {
    Q_OBJECT
public:
    explicit CDialogCANFDTriggerActionCANFDMsgs(QWidget* parent);
    int LoadFromRecord(const CANFDTriggerActionCfg& record) override;
    int SaveToRecord(CANFDTriggerActionCfg& record) override;
    const CANFDTriggerActionCfg& Record() const { return m_record; }

private:
    CANFDTriggerActionCfg m_record;
    CListEditor<CANFDSendMsg> m_editor;
};

// Row texts of the lists (tests compare them).
QStringList PeriodMsgRowTexts(const CANFDMsgTimeoutCfg& msg);     // channel, "CANFD 扩展帧 0x123", "100 ms"
QStringList SignalCondRowTexts(const CANFDSignalCondition& cond);  // channel, id, name, kind, range
QStringList SendMsgRowTexts(const CANFDSendMsg& msg);             // channel, "0x..", flags text
std::wstring SendMsgFlagsText(std::int32_t flags);                // "CANFD 加速 扩展帧 "
