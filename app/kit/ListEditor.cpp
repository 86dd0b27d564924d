/*
 * Runs the add, modify, delete, move and clear operations on items that a derived class holds.
 * Attach wires the buttons and the double click to the same methods a page can call directly. An
 * operation checks its preconditions, changes the items through the virtual hooks and then calls
 * Changed, which rebuilds the rows, selects one and runs onChanged; on a false return none of that
 * follows. Rows match items by index, so code that alters the items itself must call Rebuild.
 */
#include "app/kit/ListEditor.h"

#include "app/kit/KitMessages.h"

#include <QAbstractButton>
#include <QSignalBlocker>

void CListEditorBase::Attach(CCtrlHost& host, CReportList* list, ListEditorOptions options) {
    m_list = list;
    m_options = std::move(options);
    const std::pair<int, bool (CListEditorBase::*)()> buttons[] = {
        {IDC_LIST_ADD, &CListEditorBase::Add},   {IDC_LIST_DELETE, &CListEditorBase::Delete},
        {IDC_LIST_MODIFY, &CListEditorBase::Modify}, {IDC_LIST_UP, &CListEditorBase::Up},
        {IDC_LIST_DOWN, &CListEditorBase::Down}, {IDC_LIST_CLEAR, &CListEditorBase::Clear},
    };
    // The connections live as long as the button and capture this, so the editor must outlast
    // them. Attaching twice to one host would run an operation twice per click.
    for (const auto& [id, op] : buttons) {
        // A list without a button for an operation simply does not offer it.
        if (auto* button = qobject_cast<QAbstractButton*>(host.GetDlgItem(id)))
            QObject::connect(button, &QAbstractButton::clicked, button, [this, op = op] { (this->*op)(); });
    }
    if (m_list) {
        QObject::connect(m_list, &CReportList::RowDoubleClicked, m_list, [this](int row) {
            if (row >= 0) Modify();
        });
        // Rebuilding blocks the list's signals, so this is a user's (or a page's) check.
        QObject::connect(m_list, &CReportList::RowCheckChanged, m_list, [this](int row, bool on) {
            // Only the item is written; no rebuild follows, so the selection is left alone.
            SetItemChecked(row, on);
            if (onChanged) onChanged();
        });
    }
}

void CListEditorBase::Rebuild(int select) {
    if (!m_list) return;
    {
        const QSignalBlocker quiet(m_list);
        // Row 0 decides for the whole list; an empty list has no check boxes.
        m_list->SetCheckBoxes(Count() > 0 ? RowChecked(0).has_value() : false);
        m_list->ClearRows();
        for (int i = 0; i < Count(); ++i) {
            QStringList texts = RowTexts(i);
            // With firstNumber 1, item 0 is numbered "1"; with -1 the texts start in column 0.
            if (m_options.firstNumber >= 0) texts.prepend(QString::number(i + m_options.firstNumber));
            const int row = m_list->AddRow(texts, static_cast<qulonglong>(i));
            if (const std::optional<bool> on = RowChecked(i)) m_list->SetChecked(row, *on);
        }
    }
    if (select >= 0) m_list->SelectRow(select);
}

void CListEditorBase::Refuse(UINT stringId) const {
    QWidget* parent = m_list ? m_list->window() : nullptr;
    if (m_options.showMessage) m_options.showMessage(parent, stringId);
    else ShowNoticeMessageById(parent, stringId);
}

void CListEditorBase::Changed(int select) {
    Rebuild(select);
    if (onChanged) onChanged();
}

bool CListEditorBase::Add() {
    if (!HasItems()) return false;
    // Tested before AddItem, so with a maximum of 16 and 16 items no item dialog opens.
    if (m_options.maxCount > 0 && Count() >= m_options.maxCount) {
        Refuse(m_options.maxMessageId);
        return false;
    }
    if (!AddItem()) return false;
    Changed(Count() - 1);
    return true;
}

bool CListEditorBase::Modify() {
    const int row = m_list ? m_list->SelectedRow() : -1;
    if (!HasItems() || row < 0 || row >= Count()) return false;
    if (!ModifyItem(row)) return false;
    Changed(row);
    return true;
}

bool CListEditorBase::Delete() {
    const int row = m_list ? m_list->SelectedRow() : -1;
    if (!HasItems() || row < 0 || row >= Count()) return false;
    EraseItem(row);
    Changed(row);  // the row now at that place, or the last one
    return true;
}

bool CListEditorBase::Up() {
    const int row = m_list ? m_list->SelectedRow() : -1;
    // Row 0 has nothing above it; row 2 swaps with row 1 and stays selected there.
    if (!HasItems() || row <= 0 || row >= Count()) return false;
    SwapItems(row, row - 1);
    Changed(row - 1);
    return true;
}

bool CListEditorBase::Down() {
    const int row = m_list ? m_list->SelectedRow() : -1;
    if (!HasItems() || row < 0 || row + 1 >= Count()) return false;
    SwapItems(row, row + 1);
    Changed(row + 1);
    return true;
}

bool CListEditorBase::Clear() {
    if (!HasItems()) return false;
    ClearItems();
    Changed(-1);
    return true;
}
