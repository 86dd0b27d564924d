#pragma once
// The list editor: the controller behind a report list whose rows are the
// items of a vector the page owns. It serves the list buttons of every list
// page and list dialog, found by their conventional control ids:
//   IDC_LIST_ADD 1234 "添加", IDC_LIST_DELETE 1233 "删除", IDC_LIST_MODIFY 1201
//   "修改" (also a double click on a row), IDC_LIST_UP 1078 "↑",
//   IDC_LIST_DOWN 1079 "↓", IDC_LIST_CLEAR 1232 "清空" (no question).
// Buttons act on the first selected row. After every change the rows are
// rebuilt from the vector and the affected row is selected and scrolled into
// view. An add beyond the maximum shows maxMessageId (string 769), an item
// equal to another (the "same" predicate) duplicateMessageId (string 770);
// a refused operation leaves the vector unchanged.
//
//   m_editor.Attach(*this, list, [](const Rule& r) { return QStringList{...}; },
//                   {.maxCount = 16});
//   m_editor.SetItemDialog([this](Rule& r, bool isNew) {
//       CRuleDlg dlg(r, this);            // a CBaseDlg: DoModal goes through the modal seam
//       return dlg.DoModal() == IDOK;
//   });
//   m_editor.SetItems(&m_rules);           // on load (and when another list is shown)
#include "app/kit/CtrlHost.h"
#include "app/kit/ReportList.h"

#include <functional>
#include <optional>
#include <vector>

constexpr int IDC_LIST_ADD = 1234;
constexpr int IDC_LIST_DELETE = 1233;
constexpr int IDC_LIST_MODIFY = 1201;
constexpr int IDC_LIST_UP = 1078;
constexpr int IDC_LIST_DOWN = 1079;
constexpr int IDC_LIST_CLEAR = 1232;

struct ListEditorOptions {
    int maxCount = 0;               // 0: no limit
    UINT maxMessageId = 769;
    UINT duplicateMessageId = 770;
    int firstNumber = 1;            // column 0 numbers the rows from 0 or 1; -1: no number column
    // How a refusal is shown (default: the notice box, caption string 1285).
    std::function<void(QWidget* parent, UINT stringId)> showMessage{};
};

// The item-independent part: rows, buttons, selection, messages.
class CListEditorBase {
public:
    virtual ~CListEditorBase() = default;

    // Connects the buttons present on the host and the list's double click.
    void Attach(CCtrlHost& host, CReportList* list, ListEditorOptions options);
    CReportList* List() const { return m_list; }
    const ListEditorOptions& Options() const { return m_options; }

    // Rebuilds the rows and selects `select` (none when -1).
    void Rebuild(int select = -1);
    // The operations behind the buttons; true when the list changed.
    bool Add();
    bool Modify();
    bool Delete();
    bool Up();
    bool Down();
    bool Clear();
    // Runs after every change made through the editor.
    std::function<void()> onChanged;

protected:
    virtual int Count() const = 0;
    virtual QStringList RowTexts(int index) const = 0;
    virtual bool HasItems() const = 0;
    // The row's check box from the item (nothing: the list has no check boxes).
    virtual std::optional<bool> RowChecked(int index) const { return std::nullopt; }
    virtual void SetItemChecked(int index, bool on) {}
    // Add: the new item is made and checked; false when cancelled or refused.
    virtual bool AddItem() = 0;
    virtual bool ModifyItem(int index) = 0;
    virtual void EraseItem(int index) = 0;
    virtual void SwapItems(int a, int b) = 0;
    virtual void ClearItems() = 0;
    void Refuse(UINT stringId) const;
    void Changed(int select);

private:
    CReportList* m_list = nullptr;
    ListEditorOptions m_options;
};

template <class Item>
class CListEditor : public CListEditorBase {
public:
    using RowTextsFn = std::function<QStringList(const Item&)>;

    void Attach(CCtrlHost& host, CReportList* list, RowTextsFn texts, ListEditorOptions options = {}) {
        m_texts = std::move(texts);
        CListEditorBase::Attach(host, list, std::move(options));
    }
    // The vector shown and edited (owned by the page); null shows nothing.
    void SetItems(std::vector<Item>* items) {
        m_items = items;
        Rebuild(-1);
    }
    std::vector<Item>* Items() const { return m_items; }
    // Equal items are refused with duplicateMessageId.
    void SetSame(std::function<bool(const Item&, const Item&)> same) { m_same = std::move(same); }
    // Edits an item in the item dialog; false when the user cancelled.
    void SetItemDialog(std::function<bool(Item&, bool isNew)> edit) { m_edit = std::move(edit); }
    // The item an add starts from (default: Item{} through the item dialog);
    // nothing cancels the add. Pages that add from edits on the page (no
    // dialog) give it and leave the item dialog unset.
    void SetNewItem(std::function<std::optional<Item>()> make) { m_make = std::move(make); }
    // Rows with check boxes: the check shows a member of the item, and a
    // check the user changes is written back to it.
    void SetCheck(std::function<bool(const Item&)> get, std::function<void(Item&, bool)> set) {
        m_getCheck = std::move(get);
        m_setCheck = std::move(set);
    }

protected:
    int Count() const override { return m_items ? static_cast<int>(m_items->size()) : 0; }
    QStringList RowTexts(int index) const override { return m_texts ? m_texts((*m_items)[index]) : QStringList(); }
    bool HasItems() const override { return m_items != nullptr; }
    bool AddItem() override {
        std::optional<Item> item = m_make ? m_make() : std::optional<Item>(Item{});
        if (!item) return false;
        if (m_edit && !m_edit(*item, true)) return false;
        if (IsDuplicate(*item, -1)) return false;
        m_items->push_back(std::move(*item));
        return true;
    }
    bool ModifyItem(int index) override {
        if (!m_edit) return false;
        Item copy = (*m_items)[index];
        if (!m_edit(copy, false)) return false;
        if (IsDuplicate(copy, index)) return false;
        (*m_items)[index] = std::move(copy);
        return true;
    }
    std::optional<bool> RowChecked(int index) const override {
        if (!m_getCheck) return std::nullopt;
        return m_getCheck((*m_items)[index]);
    }
    void SetItemChecked(int index, bool on) override {
        if (m_setCheck && m_items && index >= 0 && index < Count()) m_setCheck((*m_items)[index], on);
    }
    void EraseItem(int index) override { m_items->erase(m_items->begin() + index); }
    void SwapItems(int a, int b) override { std::swap((*m_items)[a], (*m_items)[b]); }
    void ClearItems() override { m_items->clear(); }

private:
    bool IsDuplicate(const Item& item, int except) const {
        if (!m_same) return false;
        for (int i = 0; i < Count(); ++i) {
            if (i != except && m_same((*m_items)[i], item)) {
                Refuse(Options().duplicateMessageId);
                return true;
            }
        }
        return false;
    }

    std::vector<Item>* m_items = nullptr;
    RowTextsFn m_texts;
    std::function<bool(const Item&, const Item&)> m_same;
    std::function<bool(Item&, bool)> m_edit;
    std::function<std::optional<Item>()> m_make;
    std::function<bool(const Item&)> m_getCheck;
    std::function<void(Item&, bool)> m_setCheck;
};
