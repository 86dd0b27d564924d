#pragma once
// The conversion page's message log (template 148): every line time-stamped
// as it arrives, the newest in view.
#include "app/convert/ui/ConvertListeners.h"
#include "app/kit/CtrlHost.h"

#include <QStringList>
#include <QWidget>

class CListCtrlEx;

class CInfoDisplayDlg : public QWidget, public CCtrlHost, public IOnDataRecvListener, public IOnUpdateLangListener {
    Q_OBJECT
public:
    explicit CInfoDisplayDlg(QWidget* parent = nullptr);

    void OnRecvText(const std::wstring& text) override;
    // A batch of texts, stamped with one time and scrolled to once; each line
    // of a text is a row of its own.
    void AppendTexts(const QStringList& texts);
    void OnUpdateLang() override { ApplyTexts(); }

    CListCtrlEx* List() const { return m_list; }

private:
    CListCtrlEx* m_list;
};
