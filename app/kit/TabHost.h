#pragma once
// Tabs of child pages (per channel, per kind): the children are created once
// by the owner and added with a caption; SetShownCount shows the first n tabs
// only (a model with fewer channels), captions are set again on Retext (the
// owner binds it: host.BindRetext(tabs, [tabs] { tabs->Retext(); })), and
// mayLeave can veto leaving the current tab (the child's values are bad).
#include <QTabWidget>

#include <functional>
#include <vector>

class CTabHost : public QTabWidget {
    Q_OBJECT
public:
    explicit CTabHost(QWidget* parent = nullptr);

    // Adds the child as the next tab; caption(index) gives its text.
    int AddChild(QWidget* child, std::function<QString(int index)> caption);
    template <class T>
    T* Child(int index) const {
        return qobject_cast<T*>(widget(index));
    }
    int ChildCount() const { return count(); }

    // Removes the last tab and deletes its child.
    void RemoveLastChild();
    // Shows tabs 0..n-1 and hides the others; the current tab moves into range.
    void SetShownCount(int n);
    int ShownCount() const { return m_shown; }
    void Retext();

    // Asked before the user leaves tab `from` for `to`; false keeps `from`.
    std::function<bool(int from, int to)> mayLeave;
    // After the user (or SetShownCount) changed the current tab.
    std::function<void(int from, int to)> onSwitched;

private:
    std::vector<std::function<QString(int)>> m_captions;
    int m_shown = 0;
    int m_current = -1;
    bool m_reverting = false;
};
