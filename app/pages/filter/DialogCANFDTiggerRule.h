#pragma once
// Editor of a CAN FD rule set: the ordered rules (at most 32), the list mode
// (black or white list) and the condition logic (any rule or all rules). The
// dialog works on its own copy; the caller takes Whitelist(), IsAnd() and
// Rules() after OK only.
//
// Used by the CAN FD record-mode page (start, stop, message trigger and
// flip-over rules; the flip-over rules with Restricted = 1) and, as base, by
// the CAN-message page of the trigger event dialog, which keeps the list,
// its buttons and the logic selector, sets the button texts with
// SetButtonTexts and turns OnOK and OnCancel into no-ops.
#include "app/config/CANFDCfg.h"
#include "app/kit/BaseDlg.h"
#include "app/pages/filter/FilterRuleList.h"

#include <string>
#include <vector>

class QComboBox;

class CDialogCANFDTiggerRule : public CBaseDlg {
    Q_OBJECT
public:
    // A new set: white list, any rule, no rules.
    explicit CDialogCANFDTiggerRule(int channelCount, QWidget* parent = nullptr);
    // An existing set, copied in.
    CDialogCANFDTiggerRule(int channelCount, const CANFDRuleSet& set, QWidget* parent = nullptr);

    // Set before the run.
    int ListModeEditable = 1;  // 0 disables the list-mode box and its label
    int LogicEditable = 0;     // 1 enables the logic box
    int Restricted = 0;        // handed to every rule dialog (the flip-over mode)
    std::wstring Title;        // window title when not empty; also every rule dialog's title

    // Results after OK.
    int Whitelist() const { return m_set.Whitelist; }
    int IsAnd() const { return m_set.IsAnd; }
    const std::vector<CANFDFilterRule>& Rules() const { return m_set.Rules; }
    const CANFDRuleSet& RuleSet() const { return m_set; }
    int ChannelCount() const { return m_channelCount; }

    // Rebuilds the rows from the rules; the rule count.
    int RefillRuleList();
    // Texts of add, delete, modify and clear: strings 348, 349, 405, 708.
    void SetButtonTexts();

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    // OK: the list mode is taken, the dialog closes. Cancel (also Escape and the
    // window's close button): closes without results.
    virtual void OnOK();
    virtual void OnCancel();
    void reject() override { OnCancel(); }

    CFilterRuleList& RuleList() { return m_list; }
    CANFDRuleSet& Set() { return m_set; }

private:
    int m_channelCount;
    CANFDRuleSet m_set;
    CFilterRuleList m_list;
    QComboBox* m_listMode = nullptr;
    QComboBox* m_logic = nullptr;
};
