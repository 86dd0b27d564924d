/*
 * Edits one trigger in tabs: the first tab hosts the event and the following ones an action each.
 * A host pairs a type combo with a map of pages keyed by type number; loading copies a record into
 * the host and its pages, and saving lets the selected type's page write into that record. The
 * dialog builds its tabs first, fills them from m_trigger in OnDialogInit, and writes m_trigger
 * again only when OK is pressed, so Cancel leaves it as it was given.
 */
#include "app/pages/trigger/DialogCANFDTriggerItem.h"

#include "app/config/CANFDJson.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/ComboTable.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/KitMessages.h"
#include "app/kit/TabHost.h"
#include "app/kit/TypeHost.h"
#include "app/pages/logic/TriggerTables.h"
#include "app/pages/trigger/CANFDTriggerIds.h"
#include "app/pages/trigger/TriggerTypePages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The repeated mode leads the list, which makes it the entry that OrFirst() in Fields() falls back
// to.
constexpr ComboItem kRepeatOptions[] = {{1, IDS_TRG_REPEAT}, {0, IDS_TRG_SINGLE}};

}  // namespace

// Type hosts ---------------------------------------------------------------------------------------------

CTriggerTypeHost::CTriggerTypeHost(int templateId, const HostIds& ids, QWidget* parent)
    : QWidget(parent), CCtrlHost(this, templateId) {
    auto* layout = new QVBoxLayout(this);
    auto* group = AddCtrl<QGroupBox>(ids.group, this);
    auto* inner = new QVBoxLayout(group);
    // The type host takes the combo, description and label ids here, before BindText below refers
    // to them.
    m_types = new CTypeHost(*this, ids.combo, ids.desc, group, ids.comboLabel, ids.descLabel);
    inner->addWidget(m_types);
    layout->addWidget(group);
    BindText(ids.group, ids.groupText);
    BindText(ids.comboLabel, ids.comboLabelText);
    BindText(ids.descLabel, ids.descLabelText);
}

void CTriggerTypeHost::Finish(std::map<int, QWidget*> pages, std::span<const TriggerTypeRow> table) {
    // The map has to be in place before the loop, since FindPage searches it. A table row whose
    // type has no page is still added, with a null page.
    m_pages = std::move(pages);
    for (const TriggerTypeRow& row : table)
        m_types->AddType(static_cast<DWORD>(row.type), row.nameId, row.descId, FindPage(row.type));
    m_types->Finish();
}

// Returns null for a type that was not registered, so callers need to check the result.
QWidget* CTriggerTypeHost::FindPage(int type) const {
    auto it = m_pages.find(type);
    return it == m_pages.end() ? nullptr : it->second;
}

void CTriggerTypeHost::ShowTypePage(int type) { m_types->ShowType(static_cast<DWORD>(type)); }

int CTriggerTypeHost::SelectedType() const { return static_cast<int>(m_types->CurrentType()); }

// Reads the type back from the combo instead of trusting the argument: if the requested type is
// not listed, the first entry is selected and its page must be the one shown.
void CTriggerTypeHost::SelectType(int type) {
    SelectComboOrFirst(m_types->Combo(), static_cast<int>(type));
    ShowTypePage(static_cast<int>(GetComboSelData(m_types->Combo())));
}

// Event host ------------------------------------------------------------------------------------------

CDialogCANFDTriggerEvent::CDialogCANFDTriggerEvent(int channelCount, QWidget* parent)
    : CTriggerTypeHost(IDD_CANFD_TRIGGER_EVENT,
                       {IDC_EVT_GROUP, IDC_EVT_TYPE, IDC_EVT_DESC, IDC_EVT_TYPE_LABEL, IDC_EVT_DESC_LABEL, 1265, 1266,
                        1267},
                       parent) {
    // The keys are the type numbers stored in the records, not positions; 3 and 6 have no page
    // here.
    Finish({{1, new CDialogCANFDTriggerEventDI(nullptr)},
            {2, new CDialogCANFDTriggerEventCANMsg(channelCount, nullptr)},
            {4, new CDialogCANFDTriggerEventGPS(nullptr)},
            {5, new CDialogCANFDTriggerEventSD(nullptr)},
            {7, new CDialogCANFDTriggerEventPeriodMsg(nullptr)},
            {8, new CDialogCANFDTriggerEventDBCSignals(nullptr)},
            {9, new CDialogCANFDTriggerEventPowerDelay(nullptr)}},
           TriggerEventTable());
}

void CDialogCANFDTriggerEvent::LoadEvent(const CANFDTriggerEventCfg& event) {
    // Keeps the whole record, so that whatever the selected page does not write is returned
    // unchanged by SaveEvent.
    m_record = event;
    SelectType(event.Type);
    // Uses the selected type and not event.Type, because SelectType may have fallen back to the
    // first entry.
    LoadThroughPage(m_pages, SelectedType(), m_record);
}

void CDialogCANFDTriggerEvent::SaveEvent(CANFDTriggerEventCfg& out) {
    SaveThroughPage(m_pages, SelectedType(), m_record);
    out = m_record;
}

// Action host -------------------------------------------------------------------------------------------

CDialogCANFDTriggerAction::CDialogCANFDTriggerAction(QWidget* parent)
    : CTriggerTypeHost(IDD_CANFD_TRIGGER_ACTION,
                       {IDC_ACT_GROUP, IDC_ACT_TYPE, IDC_ACT_DESC, IDC_ACT_TYPE_LABEL, IDC_ACT_DESC_LABEL, 1278, 1279,
                        1280},
                       parent) {
    Finish({{1, new CDialogCANFDTriggerActionDO(nullptr)},
            {2, new CDialogCANFDTriggerActionCANFDMsgs(nullptr)},
            {3, new CDialogCANFDTriggerActionBuzzer(nullptr)},
            {4, new CDialogCANFDTriggerActionCtrlRecord(nullptr)},
            {7, new CDialogCANFDTriggerActionVin(nullptr)}},
           TriggerActionTable());
    // A tab added with the button is never given a record through LoadAction, so its own record
    // has to start with a valid type.
    m_record.Type = 1;
}

// Unlike the event host, this fills all pages, so switching the type in the combo brings up a page
// that already shows the record.
void CDialogCANFDTriggerAction::LoadAction(const CANFDTriggerActionCfg& action) {
    m_record = action;
    SelectType(action.Type);
    // Every page shows the record, whatever the type.
    for (const auto& [type, page] : m_pages) LoadThroughPage(m_pages, type, m_record);
}

void CDialogCANFDTriggerAction::SaveAction(CANFDTriggerActionCfg& out) {
    SaveThroughPage(m_pages, SelectedType(), m_record);
    out = m_record;
}

// Item dialog ----------------------------------------------------------------------------------------------

CDialogCANFDTriggerItem::CDialogCANFDTriggerItem(int channelCount, QWidget* parent)
    : CDialogCANFDTriggerItem(channelCount, NewEditorTrigger(), parent) {}

// Takes the working copy; the channel count is kept because the event host that needs it is not
// created until BuildDialog.
CDialogCANFDTriggerItem::CDialogCANFDTriggerItem(int channelCount, const CANFDTriggerCfg& trigger, QWidget* parent)
    : CBaseDlg(IDD_CANFD_TRIGGER_ITEM, parent), m_channelCount(channelCount), m_trigger(trigger) {}

// Built on the first call and shared by all instances of the dialog, so the table must not hold
// anything that belongs to one of them. Preparing, loading and saving the two head controls all go
// through it.
const CFieldTable<CANFDTriggerCfg>& CDialogCANFDTriggerItem::Fields() {
    static const auto table = CFieldTable<CANFDTriggerCfg>(TriggerDesc(), kCanFdTriggerPlace)
                                  .Check(IDC_TRG_ENABLE, &CANFDTriggerCfg::Enable)
                                  .Combo(IDC_TRG_REPEAT, &CANFDTriggerCfg::Repeat, kRepeatOptions).OrFirst()
                                  .Label(IDC_TRG_REPEAT_LABEL);
    return table;
}

void CDialogCANFDTriggerItem::BuildDialog() {
    auto* top = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    head->addWidget(AddCtrl<QCheckBox>(IDC_TRG_ENABLE));
    head->addSpacing(24);
    head->addWidget(AddCtrl<QLabel>(IDC_TRG_REPEAT_LABEL));
    auto* repeat = AddCtrl<QComboBox>(IDC_TRG_REPEAT);
    head->addWidget(repeat);
    head->addStretch(1);
    top->addLayout(head);

    m_tabs = AddCtrl<CTabHost>(IDC_TRG_TABS);
    top->addWidget(m_tabs, 1);
    // The event host must be the first child: ActionTabCount and ActionHost both rely on the
    // actions starting at tab 1.
    m_event = new CDialogCANFDTriggerEvent(m_channelCount, m_tabs);
    m_tabs->AddChild(m_event, [](int) { return QString::fromStdWString(LoadLangString(IDS_TRG_COL_EVENT)); });
    // Gives the dialog one action tab from the start. LoadTrigger keeps it for a trigger without
    // actions, so OK then stores one action.
    AddActionTab();

    auto* foot = AddButtonRow(*this, {IDC_TRG_ADD_ACTION}, {IDC_TRG_OK, IDC_TRG_CANCEL});
    foot->insertWidget(1, AddCtrl<QLabel>(IDC_TRG_NOTE));
    top->addLayout(foot);
    // Looks the controls up by id, so it has to follow their creation above.
    Fields().Prepare(*this);
    BindTemplateText(IDC_TRG_NOTE);
    BindRetext(m_tabs, [this] { m_tabs->Retext(); });
    Ctrl<QPushButton>(IDC_TRG_OK)->setDefault(true);

    connect(Ctrl<QPushButton>(IDC_TRG_ADD_ACTION), &QPushButton::clicked, this, [this] { AddActionTab(); });
    connect(Ctrl<QPushButton>(IDC_TRG_OK), &QPushButton::clicked, this, [this] {
        // Saves before closing, so that Trigger() already holds the result when DoModal returns.
        SaveTrigger();
        accept();
    });
    connect(Ctrl<QPushButton>(IDC_TRG_CANCEL), &QPushButton::clicked, this, [this] { reject(); });
}

BOOL CDialogCANFDTriggerItem::OnDialogInit() {
    LoadTrigger();
    return TRUE;
}

// Leaves out the event tab: four tabs mean three actions. Before BuildDialog there are no tabs and
// the count is 0.
int CDialogCANFDTriggerItem::ActionTabCount() const { return m_tabs ? m_tabs->ChildCount() - 1 : 0; }

// Takes an action index, not a tab index: action 0 sits on tab 1.
CDialogCANFDTriggerAction* CDialogCANFDTriggerItem::ActionHost(int index) const {
    return m_tabs ? m_tabs->Child<CDialogCANFDTriggerAction>(index + 1) : nullptr;
}

bool CDialogCANFDTriggerItem::AddActionTab() {
    // Checked before a host is created, so a refused call changes nothing. The limit holds for the
    // button and for LoadTrigger alike.
    if (ActionTabCount() >= kCanFdMaxTriggerActions) {
        ShowNoticeMessageById(this, IDS_TRG_TOO_MANY_ACTIONS);
        return false;
    }
    auto* host = new CDialogCANFDTriggerAction(m_tabs);
    m_tabs->AddChild(host, [](int) { return QString::fromStdWString(LoadLangString(IDS_TRG_COL_ACTIONS)); });
    return true;
}

void CDialogCANFDTriggerItem::LoadTrigger() {
    Fields().Load(*this, m_trigger);
    m_event->LoadEvent(m_trigger.Event);
    const int n = static_cast<int>(m_trigger.Actions.size());
    if (n >= 1) {
        while (ActionTabCount() > 1) m_tabs->RemoveLastChild();
        // One tab is left at this point, so three actions need two more. With ten stored actions
        // the eighth attempt is refused, and the break keeps the message from appearing again.
        for (int i = 1; i < n; ++i)
            if (!AddActionTab()) break;
        // Bounded by both counts, because actions beyond the tab limit have no host to load into.
        for (int t = 0; t < ActionTabCount() && t < n; ++t) ActionHost(t)->LoadAction(m_trigger.Actions[t]);
    }
    m_tabs->setCurrentIndex(0);
}

void CDialogCANFDTriggerItem::SaveTrigger() {
    Fields().Save(*this, m_trigger);
    m_event->SaveEvent(m_trigger.Event);
    // The list is rebuilt from the tabs, so the order of the tabs becomes the order of the
    // actions.
    m_trigger.Actions.clear();
    for (int t = 0; t < ActionTabCount(); ++t) {
        CANFDTriggerActionCfg action;
        ActionHost(t)->SaveAction(action);
        m_trigger.Actions.push_back(std::move(action));
    }
}

void CDialogCANFDTriggerItem::UpdateLanguage() {
    CBaseDlg::UpdateLanguage();
    // The hosts have controls and ids of their own, so they are retexted one by one. The
    // dynamic_cast is needed because CCtrlHost is a plain second base next to QWidget; embedded
    // CBaseDlg dialogs are skipped.
    for (QWidget* child : findChildren<QWidget*>())
        if (auto* host = dynamic_cast<CCtrlHost*>(child); host && !qobject_cast<CBaseDlg*>(child)) host->ApplyTexts();
}
