/*
 * Lets the user edit a copy of a CAN FD rule set and hands it back through the getters. The rule
 * list works directly on the rules inside m_set, so adding, changing or moving a rule alters the
 * copy at once. The logic box also writes its choice at once, while the list mode waits until
 * OnOK. BuildDialog creates and wires the controls, and OnDialogInit then loads the set and the
 * caller's public options into them.
 */
#include "app/pages/filter/DialogCANFDTiggerRule.h"

#include "app/kit/CtrlUtility.h"
#include "app/kit/MessageBoxHost.h"
#include "app/pages/filter/DialogCANFDTiggerRuleIds.h"
#include "app/pages/logic/CANFDFilterRules.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

CANFDRuleSet NewRuleSet() {
    CANFDRuleSet set;
    set.SetDefaults();  // white list, any rule
    return set;
}

}  // namespace

CDialogCANFDTiggerRule::CDialogCANFDTiggerRule(int channelCount, QWidget* parent)
    : CDialogCANFDTiggerRule(channelCount, NewRuleSet(), parent) {}

CDialogCANFDTiggerRule::CDialogCANFDTiggerRule(int channelCount, const CANFDRuleSet& set, QWidget* parent)
    : CBaseDlg(IDD_CANFD_RULESET, parent), m_channelCount(channelCount), m_set(set) {}

void CDialogCANFDTiggerRule::BuildDialog() {
    auto* top = new QVBoxLayout(this);
    m_list.Build(*this, top, IDC_RULESET_LIST, 195);
    // The inputs are fetched when a rule dialog opens, not now, so Restricted and Title count even
    // if the caller sets them after this runs.
    m_list.SetDialogInputs([this] { return CFilterRuleList::DialogInputs{m_channelCount, Restricted, Title}; });

    auto* modes = new QHBoxLayout;
    modes->addWidget(AddCtrl<QLabel>(IDC_RULESET_LISTMODE_LABEL));
    m_listMode = AddCtrl<QComboBox>(IDC_RULESET_LISTMODE);
    modes->addWidget(m_listMode);
    modes->addSpacing(16);
    modes->addWidget(AddCtrl<QLabel>(IDC_RULESET_LOGIC_LABEL));
    m_logic = AddCtrl<QComboBox>(IDC_RULESET_LOGIC);
    modes->addWidget(m_logic);
    modes->addStretch(1);
    auto* ok = AddCtrl<QPushButton>(IDC_RULESET_OK);
    auto* cancel = AddCtrl<QPushButton>(IDC_RULESET_CANCEL);
    ok->setDefault(true);
    modes->addWidget(ok);
    modes->addWidget(cancel);
    top->addLayout(modes);
    for (int id : {IDC_RULESET_LISTMODE_LABEL, IDC_RULESET_LOGIC_LABEL, IDC_RULESET_OK, IDC_RULESET_CANCEL})
        BindTemplateText(id);
    BindCombo(m_listMode, RuleListModeTable(), 1);
    for (int v : {0, 1}) AddComboItem(m_logic, static_cast<DWORD>(v), QString::fromWCharArray(RuleLogicText(v)));

    // The activated signal fires on a user's choice and not on selection by code, so loading the
    // box in OnDialogInit does not write back to m_set.
    connect(m_logic, qOverload<int>(&QComboBox::activated), this,
            [this](int) { m_set.IsAnd = static_cast<int>(GetComboSelData(m_logic)); });
    // Both lambdas call virtual methods, so a derived dialog's OnOK and OnCancel take effect
    // without reconnecting the buttons.
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

BOOL CDialogCANFDTiggerRule::OnDialogInit() {
    SelectComboByData(m_listMode, 1);
    SelectComboByData(m_logic, static_cast<DWORD>(m_set.IsAnd));
    m_listMode->setEnabled(ListModeEditable != 0);
    GetDlgItem(IDC_RULESET_LISTMODE_LABEL)->setEnabled(ListModeEditable != 0);
    m_logic->setEnabled(LogicEditable != 0);
    if (!Title.empty()) setWindowTitle(QString::fromStdWString(Title));
    SelectComboByData(m_listMode, static_cast<DWORD>(m_set.Whitelist));
    // The list keeps a pointer into m_set, so this must precede RefillRuleList, which builds the
    // rows from it.
    m_list.SetRules(&m_set.Rules);
    RefillRuleList();
    return TRUE;
}

int CDialogCANFDTiggerRule::RefillRuleList() { return m_list.Refill(); }

void CDialogCANFDTiggerRule::SetButtonTexts() {
    const std::pair<int, UINT> texts[] = {
        {IDC_LIST_ADD, IDS_RULES_ADD}, {IDC_LIST_DELETE, IDS_RULES_DELETE},
        {IDC_LIST_MODIFY, IDS_RULES_MODIFY}, {IDC_LIST_CLEAR, IDS_RULES_CLEAR}};
    for (const auto& [id, text] : texts) BindText(id, text);
}

void CDialogCANFDTiggerRule::OnOK() {
    m_set.Whitelist = static_cast<int>(GetComboSelData(m_listMode));
    QDialog::accept();
}

// The QDialog:: prefix is needed: this class overrides reject() to call OnCancel, so a plain
// reject() would recurse without end.
void CDialogCANFDTiggerRule::OnCancel() { QDialog::reject(); }
