#pragma once
// The frame both detection pages share: detection on or off, continuous or
// single, what stops the alarm (the choices the model offers, with the DI
// edge and a note), the list of at most 16 rules with add, delete, modify,
// clear, up and down, and the rows numbered from 0. The pages keep their
// block; this base asks them for rows and list operations.
#include "app/kit/ComboTable.h"
#include "app/kit/FormPage.h"
#include "app/kit/ReportList.h"

#include <span>
#include <vector>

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
    QLineEdit* DelayEdit() const { return m_delay; }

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
    QLineEdit* m_delay = nullptr;
    bool m_noticeBoxes;
    std::vector<ComboItem> m_stopOptions;
};
