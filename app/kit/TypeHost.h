#pragma once
// A page switched by a type combo: one child page per type value, created
// once by the owner, all in one stack; only the selected type's page shows,
// with the description of the type under the combo. The owner reaches a page
// through Page(type) and its own load/save interface.
// Selection: a user's choice in the combo (activated) calls onTypeChanged;
// ShowType is the code's way and calls nothing.
#include "app/kit/ComboTable.h"
#include "app/kit/CtrlHost.h"

#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QComboBox;
class QLabel;
class QStackedWidget;

class CTypeHost : public QWidget {
    Q_OBJECT
public:
    // comboId, descId: the ids of the type combo and the description label
    // (0: no description). comboLabelId, descLabelId: labels in front of the
    // combo and the description (0: none); the owner binds their texts.
    CTypeHost(CCtrlHost& host, int comboId, int descId, QWidget* parent, int comboLabelId = 0, int descLabelId = 0);

    // The rows in combo order: value, name string id, description string id,
    // page (null: the type has no page; its area shows empty).
    void AddType(DWORD value, UINT nameStringId, UINT descStringId, QWidget* page);
    // Fills the combo once every type is added; selects the first type.
    void Finish();

    QWidget* Page(DWORD type) const;
    template <class T>
    T* PageAs(DWORD type) const {
        return qobject_cast<T*>(Page(type));
    }
    QWidget* CurrentPage() const;
    DWORD CurrentType() const { return m_current; }
    void ShowType(DWORD type);
    QComboBox* Combo() const { return m_combo; }

    // The user chose another type (after the new page shows).
    std::function<void(DWORD from, DWORD to)> onTypeChanged;

private:
    void Show(DWORD type);
    CCtrlHost& m_host;
    QComboBox* m_combo;
    QLabel* m_desc = nullptr;
    QStackedWidget* m_stack;
    std::vector<ComboItem> m_items;
    std::map<DWORD, QWidget*> m_pages;  // ordered by type value
    QWidget* m_empty = nullptr;          // shown for a type without a page
    std::map<DWORD, UINT> m_descIds;
    DWORD m_current = 0;
};
