#pragma once
// The frame both detection pages share: detection on or off, continuous or
// single, what stops the alarm (the choices the model offers, with the DI
// edge and a note), the list of at most 16 rules with add, delete, modify,
// clear, up and down, and the rows numbered from 0. The pages keep their
// block; this base asks them for rows and list operations.
#include "app/config/IDeviceCfg.h"
#include "app/kit/ComboTable.h"
#include "app/kit/FormPage.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/ReportList.h"
#include "app/pages/logic/DetectRules.h"
#include "app/pages/trigger/DetectConfigIds.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

class CDetectConfigPage : public CFormPage {
    Q_OBJECT
public:
    void UpdateLanguage() override;

protected:
    // withDelay: the start-delay row of the time-out page. noticeBoxes: refusals in the
    // extended box (caption 1285) instead of the plain one.
    CDetectConfigPage(int pageId, int templateId, std::span<const ReportColumn> columns, bool withDelay,
                      bool noticeBoxes, QWidget* parent);

    // The texts of the header's switch and labels, bound after the page's field table.
    void BindHeaderTexts();
    // The stop choices of the current model (kept selected when still offered), the note of the choice.
    void RefillStopOptions();
    void ApplyNoteRule();
    std::span<const ComboItem> StopOptions() const { return m_stopOptions; }
    void RebuildRows(int select = -1);
    void ShowMessage(UINT stringId);

    // The rules in use, as list cells.
    virtual int RuleCount() const = 0;
    virtual QStringList RowTexts(int i) const = 0;
    // The list operations on the page's block. Add and Modify run the item
    // dialog and show their refusals; true when the block changed.
    virtual bool AddRule() = 0;
    virtual bool ModifyRule(int i) = 0;
    virtual int RemoveRule(int i) = 0;      // the index to select, -1 for none
    virtual int MoveRule(int i, bool up) = 0;  // the moved rule's index
    virtual void ClearRules() = 0;

private:
    void OnModify(int row);

    CReportList* m_list = nullptr;
    bool m_withDelay;
    bool m_noticeBoxes;
    std::span<const ComboItem> m_stopOptions = DetectStopTable();
};

// The list operations over a block with 16 rule slots and Num of them in
// use, the rule edited in Dialog (constructed with a rule and the parent,
// Rule() after OK). The page gives its field table (the header of the
// block, HeaderRows plus its own), the proposal of Add, the sameness of two
// rules and how the block is got and set.
template <class Cfg, class Rule, class Dialog>
class CDetectRulePage : public CDetectConfigPage {
public:
    const Cfg& Block() const { return m_cfg; }

    // The block from the model (Num kept to the 16 slots), its header shown.
    void LoadConfig() override {
        m_cfg = Cfg{};
        (CurCfg()->*m_ops.get)(&m_cfg);
        m_cfg.Num = std::clamp<int>(m_cfg.Num, 0, static_cast<int>(m_cfg.Rules.size()));
        RefillStopOptions();
        m_ops.fields().Load(*this, m_cfg);
        ApplyNoteRule();
        RebuildRows();
    }
    // The header taken from the controls and the block handed to the model.
    void SaveConfig() override {
        m_ops.fields().Save(*this, m_cfg);
        (CurCfg()->*m_ops.set)(&m_cfg);
    }
    std::vector<FieldInfo> BoundFields() const override {
        std::vector<FieldInfo> rows = m_ops.fields().Rows();
        for (FieldInfo& f : rows)
            if (f.ctrlId == IDC_DETECT_STOP) f.options = StopOptions();
        return rows;
    }

protected:
    struct RuleOps {
        const CFieldTable<Cfg>& (*fields)();
        Rule (*propose)(const Cfg&);
        bool (*same)(const Rule&, const Rule&);
        int (IDeviceCfg::*get)(Cfg*);
        int (IDeviceCfg::*set)(const Cfg*);
    };
    CDetectRulePage(int pageId, int templateId, std::span<const ReportColumn> columns, bool withDelay,
                    bool noticeBoxes, RuleOps ops, QWidget* parent)
        : CDetectConfigPage(pageId, templateId, columns, withDelay, noticeBoxes, parent), m_ops(ops) {
        m_ops.fields().Prepare(*this);
        BindHeaderTexts();
    }

    // The rows both pages have, under the block's section: switch, mode, the
    // stop choice (the model's, see BoundFields) and the DI edge.
    static CFieldTable<Cfg> HeaderRows(const RecordDesc<Cfg>& desc) {
        return CFieldTable<Cfg>(desc)
            .Check(IDC_DETECT_ENABLE, &Cfg::Enable)
            .Combo(IDC_DETECT_MODE, &Cfg::Mode, DetectModeOptions()).OrFirst()
            .Label(IDC_DETECT_MODE_LABEL)
            .Combo(IDC_DETECT_STOP, &Cfg::StopCon, DetectStopTable()).OrFirst()
            .Label(IDC_DETECT_STOP_LABEL)
            .Combo(IDC_DETECT_EDGE, &Cfg::TrgEdge, DetectEdgeOptions()).OrFirst();
    }

    int RuleCount() const override { return detect_detail::InUse(m_cfg); }
    bool AddRule() override {
        if (RuleCount() >= static_cast<int>(m_cfg.Rules.size())) {
            ShowMessage(769);
            return false;
        }
        Rule rule = m_ops.propose(m_cfg);
        return Edit(rule) && Refused(AddDetectRule(m_cfg, rule, m_ops.same)) == 0;
    }
    bool ModifyRule(int i) override {
        Rule rule = m_cfg.Rules[static_cast<size_t>(i)];
        return Edit(rule) && Refused(ReplaceDetectRule(m_cfg, i, rule, m_ops.same)) == 0;
    }
    int RemoveRule(int i) override { return RemoveDetectRule(m_cfg, i); }
    int MoveRule(int i, bool up) override { return MoveDetectRule(m_cfg, i, up); }
    void ClearRules() override { m_cfg.Num = 0; }

    Cfg m_cfg{};

private:
    bool Edit(Rule& rule) {
        Dialog dlg(rule, this);
        if (dlg.DoModal() != IDOK) return false;
        rule = dlg.Rule();
        return true;
    }
    UINT Refused(UINT stringId) {
        if (stringId) ShowMessage(stringId);
        return stringId;
    }

    RuleOps m_ops;
};
