/*
 * Shows the forwarding rules as a checkable list and edits them through a dialog. m_rules is the
 * working copy shared by the list editor, the row check boxes and the header box: LoadConfig fills
 * it from the current configuration and SaveConfig writes it back whole. Code that changes m_rules
 * past the editor has to refresh the list itself, as LoadConfig and SetAllEnabled do.
 */
#include "app/pages/network/CANFDForwarder.h"

#include "app/config/DeviceCfgMgr.h"
#include "app/kit/MessageBoxHost.h"
#include "app/pages/logic/NetRules.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "app/pages/network/CANFDForwarderIds.h"
#include "app/pages/network/DialogCANFDForwarder.h"
#include "app/pages/network/NetFormRows.h"

#include <QHBoxLayout>

namespace {

constexpr ReportColumn kCANFDForwarderColumns[] = {{IDS_FWD_COL_INDEX, 60},      {IDS_FWD_COL_MODE, 90},
                                     {IDS_FWD_COL_NIC, 90},        {IDS_FWD_COL_LOCAL_PORT, 80},
                                     {IDS_FWD_COL_REMOTE_IP, 140}, {IDS_FWD_COL_REMOTE_PORT, 80}};

}  // namespace

CCANFDForwarder::CCANFDForwarder(QWidget* parent)
    : CFormPage(IDD_CANFD_FORWARDER_PAGE, IDD_CANFD_FORWARDER_TEMPLATE, parent) {
    auto* layout = new QHBoxLayout(this);
    auto* list = AddCtrl<CReportList>(IDC_FWD_LIST);
    list->SetColumns(kCANFDForwarderColumns);
    list->SetCheckBoxes(true);
    list->SetHeaderCheck(CReportList::HeaderCheck::ClicksOnly);
    layout->addWidget(list, 1);
    layout->addLayout(AddListButtonColumn(*this));

    ListEditorOptions options;
    options.maxCount = kMaxForwarders;
    options.maxMessageId = IDS_FWD_FULL;
    options.firstNumber = 1;
    m_editor.Attach(*this, list,
                    [](const CANFDForwarderCfg& rule) {
                        const auto cells = ForwarderRowTexts(0, rule);  // the editor numbers the rows
                        QStringList texts;
                        // Cell 0 is the rule's number, passed as a dummy 0 and left out here; the
                        // cells from 1 on follow the column order, mode first.
                        for (size_t i = 1; i < cells.size(); ++i) texts << QString::fromStdWString(cells[i]);
                        return texts;
                    },
                    options);
    // A nonzero Enable counts as on, but a click stores 1 or 0.
    m_editor.SetCheck([](const CANFDForwarderCfg& r) { return r.Enable != 0; },
                      [](CANFDForwarderCfg& r, bool on) { r.Enable = on ? 1 : 0; });
    m_editor.SetItemDialog([this](CANFDForwarderCfg& rule, bool isNew) { return EditRule(rule, isNew); });
    m_editor.onChanged = [this] { SyncHeader(); };
    connect(list, &CReportList::HeaderCheckClicked, this, [this](bool on) { SetAllEnabled(on); });
    BindRetext(list, [this, list] {
        list->RetextColumns();
        m_editor.Rebuild(list->SelectedRow());
    });
    // The editor is given the address of m_rules, so the vector must outlive it; the class
    // declares m_rules first, which destroys it after the editor.
    m_editor.SetItems(&m_rules);
}

bool CCANFDForwarder::EditRule(CANFDForwarderCfg& rule, bool isNew) {
    const int type = CDeviceCfgMgr::GetInstance()->GetCurrent();
    CDialogCANFDForwarder dlg(m_channels, type, isNew ? CDialogCANFDForwarder::NewRule() : rule,
                              ForwarderInterfaces(type, !isNew), this);
    if (dlg.DoModal() != IDOK) return false;
    rule = dlg.GetRule();
    return true;
}

void CCANFDForwarder::LoadConfig() {
    const int type = CDeviceCfgMgr::GetInstance()->GetCurrent();
    // A type without a model row keeps the channel count of the load before, or the initial 4.
    if (const DeviceModelRow* row = ModelRowOf(type)) m_channels = row->CanCount;
    m_rules.clear();
    CurCfg()->GetForwarder(m_rules);
    m_editor.SetItems(&m_rules);
    SyncHeader();
}

void CCANFDForwarder::SaveConfig() { CurCfg()->SetForwarder(m_rules); }

void CCANFDForwarder::SyncHeader() { m_editor.List()->SetHeaderChecked(AllForwardersEnabled(m_rules)); }

void CCANFDForwarder::SetAllEnabled(bool on) {
    for (CANFDForwarderCfg& rule : m_rules) rule.Enable = on ? 1 : 0;
    m_editor.Rebuild(m_editor.List()->SelectedRow());
    // The clicked state is set as it is, not worked out from the rules as in SyncHeader, so it
    // also holds for an empty list.
    m_editor.List()->SetHeaderChecked(on);
}
