#pragma once
// The timed CSV export's identifier choice (template 2062): per CAN channel
// the identifiers of the timed recording, each with a check box. The dialog
// edits a copy; the caller takes Info() after OK.
#include "app/convert/TimerIdInfo.h"
#include "app/kit/BaseDlg.h"

class CCheckTree;

class CDialogTimerIDSelect : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDialogTimerIDSelect(QWidget* parent = nullptr);
    ~CDialogTimerIDSelect() override;

    void SetInfo(const TimerIdInfo& info) { m_info = info; }
    const TimerIdInfo& Info() const { return m_info; }

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    BOOL OnDialogDestroy() override;
    void accept() override;

private:
    void FillTree();

    TimerIdInfo m_info;
    CCheckTree* m_tree = nullptr;
    bool m_filled = false;
};
