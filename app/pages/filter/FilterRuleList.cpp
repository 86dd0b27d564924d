/*
 * Builds the rule list with its buttons and connects them to a list editor that changes the
 * caller's rule vector in place. Adding or modifying opens the rule dialog through EditFilterRule,
 * with inputs requested at that moment. The owner calls Build first, then SetRules, then Refill.
 */
#include "app/pages/filter/FilterRuleList.h"

#include "app/kit/ButtonRow.h"
#include "app/kit/MessageBoxHost.h"
#include "app/pages/filter/DialogCANFDFilterItem.h"
#include "app/pages/filter/DialogCANFDTiggerRuleIds.h"
#include "app/pages/logic/CANFDFilterRules.h"

#include <QBoxLayout>

// The dialog edits its own copy, and rule is overwritten only after IDOK.
bool EditFilterRule(QWidget* parent, CANFDFilterRule& rule, const CFilterRuleList::DialogInputs& in) {
    CDialogCANFDFilterItem dlg(in.channelCount, rule, parent);
    dlg.Restricted = in.restricted;
    dlg.Title = in.title;
    if (dlg.DoModal() != IDOK) return false;
    rule = dlg.Rule();
    return true;
}

CReportList* CFilterRuleList::Build(CCtrlHost& host, QBoxLayout* layout, int listId, int conditionWidth) {
    auto* list = host.AddCtrl<CReportList>(listId);
    const ReportColumn columns[] = {{IDS_RULES_COL_INDEX, 40},
                                    {IDS_RULES_COL_KIND, 110},
                                    {IDS_RULES_COL_CHANNEL, 90},  // "Channel:23" fits
                                    {IDS_RULES_COL_CONDITION, conditionWidth}};
    list->SetColumns(columns);
    // A column cannot be made narrower than 90 % of its first width.
    list->KeepColumnsAtLeast(90);
    // Room for a condition of a few criteria beside the other columns.
    int width = 0;
    // With a condition width of 195 the columns add up to 40 + 110 + 90 + 195 = 435, so the list
    // is at least 575 wide.
    for (const ReportColumn& c : columns) width += c.width;
    list->setMinimumWidth(width + 140);
    layout->addWidget(list, 1);

    auto* buttons = new QHBoxLayout;
    AddListButtons(host, buttons);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    m_editor.Attach(host, list,
                    [](const CANFDFilterRule& r) {
                        // Three texts for four columns: the index is not among them.
                        return QStringList{QString::fromStdWString(DescribeRuleKind(r)),
                                           QString::fromStdWString(DescribeRuleChannel(r)),
                                           QString::fromStdWString(DescribeRuleCondition(r))};
                    },
                    {.maxCount = kMaxFilterRules, .maxMessageId = IDS_RULES_FULL});
    m_editor.SetNewItem([] { return std::optional<CANFDFilterRule>(NewFilterRule()); });
    // A new rule starts as the rule dialog's new rule.
    m_editor.SetItemDialog([this, list](CANFDFilterRule& rule, bool) {
        // Without a registered input function the dialog gets the defaults: channel count 0,
        // unrestricted, no title.
        return EditFilterRule(list->window(), rule, m_inputs ? m_inputs() : DialogInputs{});
    });
    host.BindRetext(list, [this, list] {
        list->RetextColumns();
        // Row texts are made from the rules, so new column titles alone would leave them in the
        // old language; the selected row is passed along.
        m_editor.Rebuild(list->SelectedRow());
    });
    return list;
}

int CFilterRuleList::Refill() {
    m_editor.Rebuild(-1);
    return m_editor.Items() ? static_cast<int>(m_editor.Items()->size()) : 0;
}
