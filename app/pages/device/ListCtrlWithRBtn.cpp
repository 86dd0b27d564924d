/*
 * Lets Qt build the right-button menu from the list's own actions, so triggering the one action
 * runs ClearRows() without a menu handler.
 */
#include "app/pages/device/ListCtrlWithRBtn.h"

#include "app/pages/device/UsbDataTransferIds.h"

#include <QAction>

CListCtrlWithRBtn::CListCtrlWithRBtn(QWidget* parent) : CReportList(parent), m_clear(new QAction(this)) {
    m_clear->setObjectName(QString::number(ID_DEV_LOG_CLEAR));
    addAction(m_clear);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_clear, &QAction::triggered, this, [this] { ClearRows(); });
}
