#include "app/convert/ui/InfoDisplayDlg.h"

#include "app/convert/ConvertPageState.h"
#include "app/convert/ui/DataConverterIds.h"
#include "app/convert/ui/ListCtrlEx.h"
#include "app/shell/settings/ResourceText.h"

#include <QAction>
#include <QTime>
#include <QVBoxLayout>

CInfoDisplayDlg::CInfoDisplayDlg(QWidget* parent) : QWidget(parent), CCtrlHost(this, IDD_INFO_DISPLAY) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = AddCtrl<CListCtrlEx>(IDC_CONV_LIST);
    layout->addWidget(m_list);
    BindText(m_list->ClearAction(), ResTextId(IDR_LOG_MENU, ID_LOG_CLEAR));
    // Rows cleared are not said again.
    connect(m_list->ClearAction(), &QAction::triggered, this, [this] { std::vector<Entry>().swap(m_entries); });
}

void CInfoDisplayDlg::OnRecvText(const std::wstring& text) { Append({Entry{QString(), text, nullptr, false}}); }

void CInfoDisplayDlg::AppendText(std::function<std::wstring()> text) {
    if (!text) return;
    std::wstring now = text();
    Append({Entry{QString(), std::move(now), std::move(text), false}});
}

void CInfoDisplayDlg::AppendTexts(const QStringList& texts) {
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& text : texts) entries.push_back(Entry{QString(), text.toStdWString(), nullptr, true});
    Append(std::move(entries));
}

void CInfoDisplayDlg::Append(std::vector<Entry> entries) {
    if (entries.empty()) return;
    const QTime now = QTime::currentTime();
    const QString stamp =
        QString::fromStdWString(LogRowText(now.hour(), now.minute(), now.second(), now.msec(), std::wstring()));
    QStringList rows;
    rows.reserve(static_cast<int>(entries.size()));
    for (Entry& entry : entries) {
        entry.stamp = stamp;
        RowsOf(entry, rows);
        m_entries.push_back(std::move(entry));
    }
    m_list->AppendRows(rows);
}

void CInfoDisplayDlg::RowsOf(const Entry& entry, QStringList& rows) {
    const QString text = QString::fromStdWString(entry.text);
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
        rows.append(entry.stamp + text);
        return;
    }
    // A row holds one line: a line feed in it would show as cut text.
    QStringList lines = QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.back().isEmpty()) lines.removeLast();
    for (const QString& line : lines) rows.append(entry.stamp + line);
}

void CInfoDisplayDlg::OnUpdateLang() {
    ApplyTexts();
    if (m_entries.empty()) return;
    // The rows said before the switch, each in the language chosen now, at the time they came.
    QStringList rows;
    rows.reserve(static_cast<int>(m_entries.size()));
    for (Entry& entry : m_entries) {
        if (entry.again) entry.text = entry.again();
        else if (entry.library && m_libraryRetext) entry.text = m_libraryRetext(entry.text);
        RowsOf(entry, rows);
    }
    m_list->DeleteAllItems();
    m_list->AppendRows(rows);
}
