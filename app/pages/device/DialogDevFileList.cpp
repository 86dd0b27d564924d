/*
 * Turns the stored file records into rows with check boxes and hands back the records whose rows
 * are ticked. Row r stands for m_files[r], because RefillList adds one row per record in order and
 * GetCheckedFiles indexes by row. New records therefore need a RefillList before the ticks are
 * read, or a tick would pick another record. The rows follow the header through SetAllChecked,
 * which both header connections end in.
 */
#include "app/pages/device/DialogDevFileList.h"

#include "foundation/Utility.h"
#include "app/kit/ReportList.h"
#include "app/pages/device/UsbDataTransferIds.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr ReportColumn kDevFileListColumns[] = {{IDS_DEV_FILE_COL_NAME, 300}, {IDS_DEV_FILE_COL_SIZE, 100}};

}  // namespace

CDialogDevFileList::CDialogDevFileList(QWidget* parent) : QWidget(parent), m_list(new CReportList(this)) {
    setObjectName(QString::number(IDD_DEV_FILE_LIST_TEMPLATE));
    m_list->setObjectName(QString::number(IDC_DEV_FILE_LIST));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    m_list->SetCheckBoxes(true);
    m_list->SetColumns(kDevFileListColumns);
    m_list->header()->setDefaultAlignment(Qt::AlignCenter);
    m_list->header()->setSectionsMovable(true);
    m_list->header()->setSectionsClickable(true);
    // Only the header's own clicks tick or clear the rows.
    m_list->SetHeaderCheck(CReportList::HeaderCheck::ClicksOnly);
    connect(m_list, &CReportList::HeaderCheckClicked, this, [this](bool on) { SetAllChecked(on); });
    // Toggles the header's box first, then reads it back, so rows and box end in the same state.
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column != 0) return;
        m_list->SetHeaderChecked(!m_list->HeaderChecked());
        SetAllChecked(m_list->HeaderChecked());
    });
}

void CDialogDevFileList::Retext() { m_list->RetextColumns(); }

void CDialogDevFileList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int width = m_list->viewport()->width();
    // Multiplied before divided to keep the precision: a viewport of 500 gives 350 and 110 and
    // leaves 40 unused.
    m_list->setColumnWidth(0, width * 70 / 100);
    m_list->setColumnWidth(1, width * 22 / 100);
}

void CDialogDevFileList::SetAllChecked(bool on) {
    for (int r = 0; r < m_list->RowCount(); ++r) m_list->SetChecked(r, on);
}

void CDialogDevFileList::RefillList() {
    // Holds back the list's own signals until the method returns, so its slots meet no half-filled
    // list.
    const QSignalBlocker quiet(m_list);
    m_list->ClearRows();
    for (const DevFileRecord& f : m_files) {
        const int row = m_list->AddRow({QString::fromStdWString(AnsiToWide(f.Path)),
                                        QString::fromStdWString(FormatByteSize(static_cast<std::int64_t>(f.Size)))});
        for (int c = 0; c < 2; ++c) m_list->topLevelItem(row)->setTextAlignment(c, Qt::AlignCenter);
    }
}

int CDialogDevFileList::GetCheckedFiles(std::vector<DevFileRecord>& out) const {
    out.clear();
    // The second bound keeps the index valid when SetFiles has stored fewer records than the rows
    // still show.
    for (int r = 0; r < m_list->RowCount() && r < static_cast<int>(m_files.size()); ++r)
        if (m_list->IsChecked(r)) out.push_back(m_files[static_cast<size_t>(r)]);
    return 1;
}
