#pragma once
// The message log's list: one column of rows that only grows, fast with a
// hundred thousand rows (rows of one height, appended a batch at a time), and
// a right-button menu whose one item empties it.
#include <QStringList>
#include <QTreeView>

class QAction;
class QMenu;
class CLogRowModel;

class CListCtrlEx : public QTreeView {
    Q_OBJECT
public:
    explicit CListCtrlEx(QWidget* parent = nullptr);

    // Appends the rows and scrolls once so that the last one shows.
    void AppendRows(const QStringList& rows);
    void DeleteAllItems();
    int RowCount() const;
    QString RowText(int row) const;

    // The menu's "清空" item (command 21043); its text is the owner's to bind.
    QAction* ClearAction() const { return m_clear; }

private:
    CLogRowModel* m_model;
    QMenu* m_menu;
    QAction* m_clear;
};
