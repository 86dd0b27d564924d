#pragma once
// A tree with check boxes in which a check the user gives a parent carries to
// all its descendants. Checks set by code stay where they are set (loading
// a state must not rewrite the children); ItemCheckChanged fires for both,
// with userAction telling them apart.
#include <QTreeWidget>

class CCheckTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CCheckTree(QWidget* parent = nullptr);
    // A new checkable item under parent (top level when null).
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const QString& text, qulonglong data = 0, bool checked = false);
    static bool IsChecked(const QTreeWidgetItem* item) { return item && item->checkState(0) == Qt::Checked; }

signals:
    void ItemCheckChanged(QTreeWidgetItem* item, bool checked, bool userAction);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CarryToChildren(QTreeWidgetItem* item, Qt::CheckState state);
    int m_userDepth = 0;  // inside an input event handler
    bool m_carrying = false;
};
