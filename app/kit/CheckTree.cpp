/*
 * Turns Qt's itemChanged into ItemCheckChanged and tells the user's changes from those made by
 * code. The input handlers raise m_userDepth around the base class call, which fires itemChanged
 * before it returns when it toggles a box, so a depth above zero marks a user's action.
 * CarryToChildren takes such a change down the branch first; the item's own signal follows those
 * of its descendants.
 */
#include "app/kit/CheckTree.h"

#include <functional>
#include <vector>

CCheckTree::CCheckTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column != 0 || m_carrying) return;
        const bool user = m_userDepth > 0;
        if (user) CarryToChildren(item, item->checkState(0));
        emit ItemCheckChanged(item, item->checkState(0) == Qt::Checked, user);
    });
}

QTreeWidgetItem* CCheckTree::AddItem(QTreeWidgetItem* parent, const QString& text, qulonglong data, bool checked) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setData(0, Qt::UserRole, data);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Set for an unchecked item too: Qt draws no box until the item has a check state.
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

void CCheckTree::CarryToChildren(QTreeWidgetItem* item, Qt::CheckState state) {
    std::vector<QTreeWidgetItem*> changed;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem* child = parent->child(i);
            child->setCheckState(0, state);
            changed.push_back(child);
            walk(child);
        }
    };
    // Silences the itemChanged handler during the walk, so that listeners hear of the children
    // below, once the whole branch has its new state.
    m_carrying = true;
    walk(item);
    m_carrying = false;
    for (QTreeWidgetItem* child : changed) emit ItemCheckChanged(child, state == Qt::Checked, true);
}

void CCheckTree::mousePressEvent(QMouseEvent* event) {
    ++m_userDepth;
    QTreeWidget::mousePressEvent(event);
    --m_userDepth;
}

void CCheckTree::mouseReleaseEvent(QMouseEvent* event) {
    ++m_userDepth;
    QTreeWidget::mouseReleaseEvent(event);
    --m_userDepth;
}

void CCheckTree::mouseDoubleClickEvent(QMouseEvent* event) {
    ++m_userDepth;
    QTreeWidget::mouseDoubleClickEvent(event);
    --m_userDepth;
}

void CCheckTree::keyPressEvent(QKeyEvent* event) {
    ++m_userDepth;
    QTreeWidget::keyPressEvent(event);
    --m_userDepth;
}
