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
}

void CInfoDisplayDlg::OnRecvText(const std::wstring& text) { AppendTexts({QString::fromStdWString(text)}); }

void CInfoDisplayDlg::AppendTexts(const QStringList& texts) {
    if (texts.isEmpty()) return;
    const QTime now = QTime::currentTime();
    const QString stamp =
        QString::fromStdWString(LogRowText(now.hour(), now.minute(), now.second(), now.msec(), std::wstring()));
    QStringList rows;
    rows.reserve(texts.size());
    for (const QString& text : texts) {
        if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
            rows.append(stamp + text);
            continue;
        }
        // A row holds one line: a line feed in it would show as cut text.
        QStringList lines = QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
        if (lines.size() > 1 && lines.back().isEmpty()) lines.removeLast();
        for (const QString& line : lines) rows.append(stamp + line);
    }
    m_list->AppendRows(rows);
}
