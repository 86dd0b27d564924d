#pragma once
// The list of the transfer log: a report list whose right-button menu holds
// one item, "清空", that deletes every row.
#include "app/kit/ReportList.h"

class QAction;

class CListCtrlWithRBtn : public CReportList {
    Q_OBJECT
public:
    explicit CListCtrlWithRBtn(QWidget* parent = nullptr);
    // The menu item (object name = its command id); its owner binds the text.
    QAction* ClearAction() const { return m_clear; }

private:
    QAction* m_clear;
};
