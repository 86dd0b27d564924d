#pragma once
// The CAN FD rule list that the rule-set dialog and the CAN FD filter page
// share: a report of the rules (index, frame kind, channel, condition) with
// the buttons add, delete, modify, up, down and clear; add and modify open
// the rule dialog. At most 32 rules (string 769).
#include "app/config/CANFDCfg.h"
#include "app/kit/CtrlHost.h"
#include "app/kit/ListEditor.h"

#include <functional>
#include <string>
#include <vector>

class QBoxLayout;

class CFilterRuleList {
public:
    // What the rule dialog is opened with.
    struct DialogInputs {
        int channelCount = 0;
        int restricted = 0;
        std::wstring title;
    };

    // Creates the list (with its id) and the button row on host's widget, binds their
    // texts and adds both to layout. conditionWidth: the width of the condition column.
    CReportList* Build(CCtrlHost& host, QBoxLayout* layout, int listId, int conditionWidth);
    // Asked each time the rule dialog opens.
    void SetDialogInputs(std::function<DialogInputs()> inputs) { m_inputs = std::move(inputs); }
    // The rules shown and edited (owned by the caller).
    void SetRules(std::vector<CANFDFilterRule>* rules) { m_editor.SetItems(rules); }
    // Rebuilds the rows; the rule count.
    int Refill();
    CListEditor<CANFDFilterRule>& Editor() { return m_editor; }
    CReportList* List() const { return m_editor.List(); }

private:
    CListEditor<CANFDFilterRule> m_editor;
    std::function<DialogInputs()> m_inputs;
};

// The rule dialog on a rule; false when cancelled (the rule then stays as it was).
bool EditFilterRule(QWidget* parent, CANFDFilterRule& rule, const CFilterRuleList::DialogInputs& in);
