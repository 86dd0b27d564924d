#pragma once
// The transfer log of the record-file transfer page, embedded in its second
// tab: one time-stamped row per event, the newest scrolled into view.
#include "platform/SystemTime.h"

#include <QWidget>

#include <functional>
#include <string>

class CListCtrlWithRBtn;

class CDialogDevListTransferInfo : public QWidget {
    Q_OBJECT
public:
    explicit CDialogDevListTransferInfo(QWidget* parent = nullptr);

    // Appends ">hh:mm:ss.mmm  " of the clock's time and the text.
    void AppendLog(const std::wstring& text);
    void ClearLog();
    CListCtrlWithRBtn* List() const { return m_list; }

    // The time of a row: the computer's local time unless a test sets another clock.
    std::function<SYSTEMTIME()> clock;

private:
    CListCtrlWithRBtn* m_list;
};
