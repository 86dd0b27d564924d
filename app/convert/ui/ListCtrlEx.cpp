#include "app/convert/ui/ListCtrlEx.h"

#include "app/convert/ui/DataConverterIds.h"

#include <QAbstractListModel>
#include <QAction>
#include <QHeaderView>
#include <QMenu>

#include <vector>

// Rows as plain strings: a view over a vector, so a batch costs one insert.
class CLogRowModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole) return {};
        return m_rows[static_cast<size_t>(index.row())];
    }
    void Append(const QStringList& rows) {
        if (rows.isEmpty()) return;
        const int first = static_cast<int>(m_rows.size());
        beginInsertRows({}, first, first + rows.size() - 1);
        m_rows.insert(m_rows.end(), rows.begin(), rows.end());
        endInsertRows();
    }
    void Clear() {
        beginResetModel();
        m_rows.clear();
        m_rows.shrink_to_fit();
        endResetModel();
    }
    const QString& Row(int row) const { return m_rows[static_cast<size_t>(row)]; }

private:
    std::vector<QString> m_rows;
};

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTreeView(parent), m_model(new CLogRowModel(this)) {
    setModel(m_model);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setHeaderHidden(true);
    // The column is as wide as its rows, scrolled across where wider than
    // the view: the end of a long line (a damage line's frame count) is never
    // cut off. Only the rows near the end are measured, so a long log costs
    // no more.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_menu = new QMenu(this);
    m_clear = m_menu->addAction(QString());
    m_clear->setObjectName(QString::number(ID_LOG_CLEAR));
    connect(m_clear, &QAction::triggered, this, &CListCtrlEx::DeleteAllItems);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->popup(viewport()->mapToGlobal(at)); });
}

void CListCtrlEx::AppendRows(const QStringList& rows) {
    if (rows.isEmpty()) return;
    m_model->Append(rows);
    scrollToBottom();
}

void CListCtrlEx::DeleteAllItems() { m_model->Clear(); }

int CListCtrlEx::RowCount() const { return m_model->rowCount(); }

QString CListCtrlEx::RowText(int row) const {
    return row >= 0 && row < RowCount() ? m_model->Row(row) : QString();
}
