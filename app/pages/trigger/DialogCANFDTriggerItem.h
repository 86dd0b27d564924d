#pragma once
// One trigger of a CAN FD network logger: enable, repeat mode, the event (one
// host page switched by the event type) and one to eight actions (one host
// per tab). The dialog works on its own copy; the caller takes Trigger()
// after OK.
//
//   CDialogCANFDTriggerItem dlg(channelCount, trigger, this);  // or (channelCount, this) for a new one
//   if (dlg.DoModal() == IDOK) trigger = dlg.Trigger();
#include "app/config/CANFDCfg.h"
#include "app/kit/BaseDlg.h"
#include "app/kit/CtrlHost.h"
#include "app/kit/FieldTable.h"

#include <QWidget>

#include <map>
#include <span>
#include <vector>

class CTabHost;
class CTypeHost;

// What the two hosts share: the type combo with its description over the
// page of the selected type, and the registry of the pages by type.
class CTriggerTypeHost : public QWidget, public CCtrlHost {
    Q_OBJECT
public:
    QWidget* FindPage(int type) const;
    void ShowTypePage(int type);
    int SelectedType() const;
    CTypeHost* Types() const { return m_types; }

protected:
    struct HostIds {
        int group, combo, desc, comboLabel, descLabel;
        UINT groupText, comboLabelText, descLabelText;
    };
    CTriggerTypeHost(int templateId, const HostIds& ids, QWidget* parent);
    // Registers the pages and fills the combo from the type table.
    void Finish(std::map<int, QWidget*> pages, std::span<const struct TriggerTypeRow> table);
    // Selects the type (the first when absent) and shows its page.
    void SelectType(int type);

    std::map<int, QWidget*> m_pages;

private:
    CTypeHost* m_types = nullptr;
};

// The event host: the event-type combo, its description and the page of the type.
class CDialogCANFDTriggerEvent : public CTriggerTypeHost {
    Q_OBJECT
public:
    CDialogCANFDTriggerEvent(int channelCount, QWidget* parent);

    // Selects the record's type and loads its page alone.
    void LoadEvent(const CANFDTriggerEventCfg& event);
    // The selected type's page writes the host's record, which takes the type.
    void SaveEvent(CANFDTriggerEventCfg& out);

private:
    CANFDTriggerEventCfg m_record;
};

// An action host: the action-type combo, its description and the page of the type.
class CDialogCANFDTriggerAction : public CTriggerTypeHost {
    Q_OBJECT
public:
    explicit CDialogCANFDTriggerAction(QWidget* parent);

    // Selects the record's type; every page loads from the record.
    void LoadAction(const CANFDTriggerActionCfg& action);
    void SaveAction(CANFDTriggerActionCfg& out);

private:
    CANFDTriggerActionCfg m_record;
};

class CDialogCANFDTriggerItem : public CBaseDlg {
    Q_OBJECT
public:
    // A new trigger: enabled, repeated, fired by the key, no actions.
    explicit CDialogCANFDTriggerItem(int channelCount, QWidget* parent = nullptr);
    CDialogCANFDTriggerItem(int channelCount, const CANFDTriggerCfg& trigger, QWidget* parent = nullptr);

    const CANFDTriggerCfg& Trigger() const { return m_trigger; }

    // Adds one action tab; false (with message 1095) when eight are there.
    bool AddActionTab();
    int ActionTabCount() const;
    CDialogCANFDTriggerEvent* EventHost() const { return m_event; }
    CDialogCANFDTriggerAction* ActionHost(int index) const;
    void UpdateLanguage() override;
    // The switch and the repeat choice (the event and the actions are the hosts').
    static const CFieldTable<CANFDTriggerCfg>& Fields();

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;

private:
    void LoadTrigger();
    void SaveTrigger();

    int m_channelCount;
    CANFDTriggerCfg m_trigger;
    CTabHost* m_tabs = nullptr;
    CDialogCANFDTriggerEvent* m_event = nullptr;
};
