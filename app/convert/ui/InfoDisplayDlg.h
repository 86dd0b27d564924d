#pragma once
// The conversion page's message log (template 148): every line time-stamped
// as it arrives, the newest in view.
#include "app/convert/ui/ConvertListeners.h"
#include "app/kit/CtrlHost.h"
#include "app/kit/RetextLog.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CListCtrlEx;

class CInfoDisplayDlg : public QWidget, public CCtrlHost, public IOnDataRecvListener, public IOnUpdateLangListener {
    Q_OBJECT
public:
    explicit CInfoDisplayDlg(QWidget* parent = nullptr);

    // A text that reads the same in every language.
    void OnRecvText(const std::wstring& text) override;
    // A text of the page, said again by `text` after a language switch.
    void AppendText(std::function<std::wstring()> text);
    // A batch of the library's messages, stamped with one time and scrolled
    // to once; each line of a text is a row of its own. After a language
    // switch they are said again through the library (SetLibraryRetext).
    void AppendTexts(const QStringList& texts);
    void SetLibraryRetext(std::function<std::wstring(const std::wstring&)> retext) { m_libraryRetext = std::move(retext); }
    // The panel's texts and every row in the language chosen now.
    void OnUpdateLang() override;

    CListCtrlEx* List() const { return m_list; }

private:
    // Texts stamped with one time and shown at once: each said by its Say, or kept as it came.
    void Append(std::vector<std::pair<std::wstring, CRetextLog::Say>> texts);
    // The rows of a line (a text of several lines is a row a line).
    static void RowsOf(const CRetextLog::Line& line, QStringList& rows);

    CListCtrlEx* m_list;
    CRetextLog m_log;
    std::function<std::wstring(const std::wstring&)> m_libraryRetext;
};
