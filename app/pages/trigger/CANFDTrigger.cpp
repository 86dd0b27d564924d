/*
 * Builds a checkable trigger list and ties it to a vector of triggers through a list editor.
 * LoadConfig fills the vector from the current configuration and gives the editor its address; the
 * editor then calls back here for row texts, the enable box and the item dialog, and SaveConfig
 * passes the vector on. The channel count found on load goes to each dialog opened later.
 */
#include "app/pages/trigger/CANFDTrigger.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/IDeviceCfg.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/ReportList.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "app/pages/logic/TriggerTables.h"
#include "app/pages/trigger/CANFDTriggerIds.h"
#include "app/pages/trigger/DialogCANFDTriggerItem.h"
#include "app/pages/trigger/TriggerTypePages.h"
#include "platform/NumText.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The last three columns take the texts of TriggerRowTexts in this order; the first is left for
// the row's number.
constexpr ReportColumn kCANFDTriggerColumns[] = {
    {IDS_TRG_COL_ENABLE, 40}, {IDS_TRG_COL_REPEAT, 80}, {IDS_TRG_COL_EVENT, 150}, {IDS_TRG_COL_ACTIONS, 200}};

}  // namespace

// Actions are numbered from 0, although the rows count from 1: two actions give "[0] first; [1]
// second; " with the last separator kept, and an empty action list leaves just the label and its
// colon.
QStringList TriggerRowTexts(const CANFDTriggerCfg& trigger) {
    const std::wstring repeat = LoadLangString(trigger.Repeat != 0 ? IDS_TRG_REPEAT : IDS_TRG_SINGLE);
    const std::wstring event = LoadLangString(IDS_TRG_EVENT) + L":" + GetTriggerEventName(trigger.Event.Type);
    std::wstring actions = LoadLangString(IDS_TRG_ACTION) + L":";
    for (size_t k = 0; k < trigger.Actions.size(); ++k)
        actions += plat::WFormat(L"[%d] %ls; ", static_cast<int>(k), GetTriggerActionName(trigger.Actions[k].Type).c_str());
    return {QString::fromStdWString(repeat), QString::fromStdWString(event), QString::fromStdWString(actions)};
}

CCANFDTrigger::CCANFDTrigger(QWidget* parent) : CFormPage(kCanFdTriggerPageId, IDD_CANFD_TRIGGER_PAGE, parent) {
    auto* top = new QVBoxLayout(this);
    auto* group = AddCtrl<QGroupBox>(IDC_TRG_GROUP);
    auto* box = new QWidget(group);
    (new QVBoxLayout(group))->addWidget(box);
    CReportList* list = BuildListWithButtons(*this, box, IDC_FD_TRG_LIST, kCANFDTriggerColumns);
    list->SetCheckBoxes(true);
    list->KeepColumnsAtLeast(90);
    top->addWidget(group, 1);
    BindText(IDC_TRG_GROUP, IDS_TRG_GROUP);

    ListEditorOptions options;
    options.maxCount = kCanFdMaxTriggers;
    options.maxMessageId = IDS_TRG_LIST_FULL;
    options.firstNumber = 1;
    m_editor.Attach(*this, list, TriggerRowTexts, options);
    // Any nonzero Enable shows as ticked, but ticking a box writes exactly 1 and clearing it
    // writes 0.
    m_editor.SetCheck([](const CANFDTriggerCfg& t) { return t.Enable != 0; },
                      [](CANFDTriggerCfg& t, bool on) { t.Enable = on ? 1 : 0; });
    // The trigger is overwritten only after OK, so a cancelled dialog leaves it as it was.
    // Capturing this makes the dialog use the channel count of the latest load, not the one at
    // construction.
    m_editor.SetItemDialog([this](CANFDTriggerCfg& trigger, bool isNew) {
        std::unique_ptr<CDialogCANFDTriggerItem> dlg =
            isNew ? std::make_unique<CDialogCANFDTriggerItem>(m_channelCount, this)
                  : std::make_unique<CDialogCANFDTriggerItem>(m_channelCount, trigger, this);
        if (dlg->DoModal() != IDOK) return false;
        trigger = dlg->Trigger();
        return true;
    });
    // Event and action names follow the language (the column titles follow through the list's builder).
    BindRetext(list, [this, list] { m_editor.Rebuild(list->SelectedRow()); });
}

// The vector is emptied first, so without a current configuration the page shows no triggers
// instead of those of the previous load.
void CCANFDTrigger::LoadConfig() {
    // A type index outside the model table keeps the count it had.
    if (const DeviceModelRow* row = ModelRowOf(CDeviceCfgMgr::GetInstance()->GetCurrent())) m_channelCount = row->CanCount;
    m_triggers.clear();
    if (IDeviceCfg* cfg = CurCfg()) cfg->GetTrigger(m_triggers);
    m_editor.SetItems(&m_triggers);
}

// Without a current configuration nothing is stored and the page keeps its triggers.
void CCANFDTrigger::SaveConfig() {
    if (IDeviceCfg* cfg = CurCfg()) cfg->SetTrigger(m_triggers);
}
