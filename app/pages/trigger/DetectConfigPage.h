#pragma once
// The frame both detection pages share: detection on or off, continuous or
// single, what stops the alarm (the choices the model offers, with the DI
// edge and a note), the list of at most 16 rules with add, delete, modify,
// clear, up and down, and the rows numbered from 0. The pages keep their
// block; this base asks them for rows and list operations.
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/ComboTable.h"
#include "app/kit/FormPage.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/ReportList.h"
#include "app/pages/logic/DetectRules.h"

#include <algorithm>
#include <span>
#include <vector>

class CRangeNumber;
class QLineEdit;
class QVBoxLayout;

class CDetectConfigPage : public CFormPage {
    Q_OBJECT
public:
    void UpdateLanguage() override;

protected:
    // withDelay: the start-delay row of the time-out page. noticeBoxes: refusals in the
    // extended box (caption 1285) instead of the plain one.
    CDetectConfigPage(int pageId, int templateId, std::span<const ReportColumn> columns, bool withDelay,
                      bool noticeBoxes, QWidget* parent);

    // The header of the block.
    struct Header {
        int enable = 0;
        int mode = 0;
        int stopCon = 0;
        int trgEdge = 0;
    };
    // Stop choices for the current model, the header shown, the note, the rows.
    void LoadHeader(const Header& header);
    Header SavedHeader() const;
    void RebuildRows(int select = -1);
    void ShowMessage(UINT stringId);
    CRangeNumber* DelayEdit() const { return m_delay; }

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
    void RefillStopOptions();
    void ApplyNoteRule();
    void OnModify(int row);

    CReportList* m_list = nullptr;
    CRangeNumber* m_delay = nullptr;
    bool m_noticeBoxes;
    std::vector<ComboItem> m_stopOptions;
};

// The list operations over a block with 16 rule slots and Num of them in
// use, the rule edited in Dialog (constructed with a rule and the parent,
// Rule() after OK). The page gives the proposal of Add, the sameness of two
// rules and how the block is got and set.
template <class Cfg, class Rule, class Dialog>
class CDetectRulePage : public CDetectConfigPage {
public:
    const Cfg& Block() const { return m_cfg; }

protected:
    struct RuleOps {
        Rule (*propose)(const Cfg&);
        bool (*same)(const Rule&, const Rule&);
        int (IDeviceCfg::*get)(Cfg*);
        int (IDeviceCfg::*set)(const Cfg*);
    };
    CDetectRulePage(int pageId, int templateId, std::span<const ReportColumn> columns, bool withDelay,
                    bool noticeBoxes, RuleOps ops, QWidget* parent)
        : CDetectConfigPage(pageId, templateId, columns, withDelay, noticeBoxes, parent), m_ops(ops) {}

    // The block from the model (Num kept to the 16 slots) and its header shown.
    void LoadBlock() {
        m_cfg = Cfg{};
        (CDeviceCfgMgr::GetInstance()->GetCurCfg()->*m_ops.get)(&m_cfg);
        m_cfg.Num = std::clamp<int>(m_cfg.Num, 0, static_cast<int>(m_cfg.Rules.size()));
        LoadHeader({m_cfg.Enable, m_cfg.Mode, m_cfg.StopCon, m_cfg.TrgEdge});
    }
    // The header taken from the controls and the block handed to the model.
    void SaveBlock() {
        const Header h = SavedHeader();
        m_cfg.Enable = h.enable;
        m_cfg.Mode = h.mode;
        m_cfg.StopCon = h.stopCon;
        m_cfg.TrgEdge = h.trgEdge;
        (CDeviceCfgMgr::GetInstance()->GetCurCfg()->*m_ops.set)(&m_cfg);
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
