#include "app/convert/ui/InfoDisplayDlg.h"

#include "platform/FileUtil.h"
#include "platform/PathText.h"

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
    connect(m_list->ClearAction(), &QAction::triggered, this, [this] { m_log.Clear(); });
}

void CInfoDisplayDlg::OnRecvText(const std::wstring& text) { Append({{text, nullptr}}); }

void CInfoDisplayDlg::AppendText(std::function<std::wstring()> text) {
    if (text) Append({{std::wstring(), std::move(text)}});
}

void CInfoDisplayDlg::AppendTexts(const QStringList& texts) {
    std::vector<std::pair<std::wstring, CRetextLog::Say>> lines;
    lines.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& text : texts)
        lines.emplace_back(std::wstring(), [this, said = text.toStdWString()] {
            return m_libraryRetext ? m_libraryRetext(said) : said;
        });
    Append(std::move(lines));
}

void CInfoDisplayDlg::Append(std::vector<std::pair<std::wstring, CRetextLog::Say>> texts) {
    if (texts.empty()) return;
    const QTime now = QTime::currentTime();
    const std::wstring stamp = LogRowText(now.hour(), now.minute(), now.second(), now.msec(), std::wstring());
    QStringList rows;
    rows.reserve(static_cast<int>(texts.size()));
    // A text that came as it is (no way to say it again) reads the same in every language.
    for (auto& [asItCame, say] : texts)
        RowsOf(say ? m_log.Add(stamp, std::move(say)) : m_log.AddAsItCame(stamp, std::move(asItCame)), rows);
    m_list->AppendRows(rows);
}

void CInfoDisplayDlg::RowsOf(const CRetextLog::Line& line, QStringList& rows) {
    const QString stamp = QString::fromStdWString(line.stamp);
    const QString text = QString::fromStdWString(plat::PathShown(line.text));
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
        rows.append(stamp + text);
        return;
    }
    // A row holds one line: a line feed in it would show as cut text.
    QStringList lines = QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.back().isEmpty()) lines.removeLast();
    for (const QString& l : lines) rows.append(stamp + l);
}

void CInfoDisplayDlg::OnUpdateLang() {
    ApplyTexts();
    if (m_log.Lines().empty()) return;
    // The rows said before the switch, each in the language chosen now, at the time they came.
    m_log.Retext();
    QStringList rows;
    rows.reserve(static_cast<int>(m_log.Lines().size()));
    for (const CRetextLog::Line& line : m_log.Lines()) RowsOf(line, rows);
    m_list->DeleteAllItems();
    m_list->AppendRows(rows);
}
