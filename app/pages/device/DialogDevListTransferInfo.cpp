/*
 * Keeps a log as rows of a one-column list: AppendLog stamps a text with the time that clock
 * returns and scrolls to the new row, and ClearLog empties the list.
 */
#include "app/pages/device/DialogDevListTransferInfo.h"

#include "app/pages/device/ListCtrlWithRBtn.h"
#include "app/pages/device/UsbDataTransferIds.h"
#include "app/pages/logic/DeviceJobRules.h"

#include <QVBoxLayout>

CDialogDevListTransferInfo::CDialogDevListTransferInfo(QWidget* parent)
    : QWidget(parent), m_list(new CListCtrlWithRBtn(this)) {
    setObjectName(QString::number(IDD_DEV_FILE_LIST_TEMPLATE));
    m_list->setObjectName(QString::number(IDC_DEV_FILE_LIST));
    // One column without a title.
    m_list->setColumnCount(1);
    m_list->setHeaderHidden(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    clock = [] {
        SYSTEMTIME now;
        plat::GetLocalTime(&now);
        return now;
    };
}

void CDialogDevListTransferInfo::AppendLog(const std::wstring& text) {
    // A replacement for clock must be callable, as it is called unchecked; the returned row index
    // finds the item to scroll to.
    const int row = m_list->AddRow({QString::fromStdWString(FormatTransferLogLine(clock(), text))});
    m_list->scrollToItem(m_list->topLevelItem(row));
}

void CDialogDevListTransferInfo::ClearLog() { m_list->ClearRows(); }
