#include "app/convert/ui/FileListDlg.h"

#include "app/convert/ConvertPageState.h"
#include "app/convert/ui/DataConverterIds.h"
#include "app/kit/ReportList.h"
#include "platform/CodePage.h"
#include "platform/FileUtil.h"
#include "platform/PathText.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr ReportColumn kColumns[] = {{IDS_LIST_FILE, 300}, {IDS_LIST_TIMES, 300}};
constexpr int kRowsShown = 6;

// The library's time texts are plain digits and separators.
std::wstring TimeText(const std::string& text) { return plat::LegacyToWide(text); }

}  // namespace

CFileListDlg::CFileListDlg(QWidget* parent) : QWidget(parent), CCtrlHost(this, IDD_FILE_LIST) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = AddCtrl<CReportList>(IDC_CONV_LIST);
    m_list->SetColumns(kColumns);
    // Centred titles, as the list always had them; the header's box stays clear of them.
    m_list->header()->setDefaultAlignment(Qt::AlignCenter);
    m_list->SetCheckBoxes(true);
    // The header box acts on its clicks only: after the user cleared a few
    // rows it still says what the last click or scan did.
    m_list->SetHeaderCheck(CReportList::HeaderCheck::ClicksOnly);
    // Rows enough to see and tick files: on a small screen the page scrolls
    // before the list gets shorter than that.
    const int row = m_list->fontMetrics().height() + 4;
    m_list->setMinimumHeight(m_list->header()->sizeHint().height() + kRowsShown * row + 2 * m_list->frameWidth());
    layout->addWidget(m_list);
    BindRetext(m_list, [list = m_list] { list->RetextColumns(); });

    connect(m_list, &CReportList::HeaderCheckClicked, this, [this](bool checked) { SetAllChecked(checked); });
    connect(m_list, &CReportList::RowCheckChanged, this, [this](int row, bool checked) {
        if (m_listener) m_listener->OnItemStateChanged(row, checked ? 1 : 0);
    });
}

void CFileListDlg::OnRecvFileInfo(const SourceFileInfo& entry) {
    // A new row is no choice of the user's: the scan checks the rows afterwards.
    const QSignalBlocker quiet(m_list);
    // The row is the file's bytes (the selection goes by row); its name is shown readably.
    m_list->AddRow({QString::fromStdWString(plat::PathShown(entry.path)),
                    QString::fromStdWString(FileTimeRangeText(TimeText(entry.firstTime), TimeText(entry.lastTime)))});
}

void CFileListDlg::SetAllChecked(bool checked) {
    if (checked) m_list->SetHeaderChecked(true);
    for (int row = 0; row < m_list->RowCount(); ++row) {
        if (m_list->IsChecked(row) == checked) {
            // Unchanged rows are told too, so the selection always matches the boxes.
            if (m_listener) m_listener->OnItemStateChanged(row, checked ? 1 : 0);
            continue;
        }
        m_list->SetChecked(row, checked);
    }
}

void CFileListDlg::DeleteAllItems() {
    const QSignalBlocker quiet(m_list);
    m_list->ClearRows();
}
