/*
 * Carries navigator arguments to widgets, wraps view model events and integer properties, and
 * answers questions about binding rules for the item models. The overloads that take a request
 * read its values into "leave as is" defaults and pass them to the plain versions. Null widgets,
 * view models and requests are tolerated.
 */
#include "bindery/qt/WidgetHelpers.h"

#include <QCursor>
#include <QTextDocument>
#include <QWidget>

#include "bindery/vm/Binding.h"
#include "bindery/vm/Navigator.h"
#include "bindery/vm/ViewModel.h"

void HandlePos(QWidget* widget, int x, int y, bool atCursor) {
    if (!widget) return;
    if (atCursor) {
        QPoint c = QCursor::pos();
        // With the cursor at (30, 200) and a widget of 100 by 80, tx is -20 and becomes 0, while
        // ty is 160.
        int tx = c.x() - widget->width() / 2;
        int ty = c.y() - widget->height() / 2;
        widget->move(tx < 0 ? 0 : tx, ty < 0 ? 0 : ty);
        return;
    }
    if (x == -1 || y == -1) return;
    widget->move(x, y);
}

void HandleWindowSize(QWidget* widget, int width, int height) {
    if (!widget || width == 0 || height == 0) return;
    widget->resize(width, height);
}

void HandlePos(QWidget* widget, vm::NavigatorRequest* request) {
    if (!request) return;
    // The defaults mean "do not move", so a request that sets no position leaves the widget where
    // it is.
    int x = -1, y = -1;
    bool atCursor = false;
    request->GetPos(x, y, atCursor);
    HandlePos(widget, x, y, atCursor);
}

void HandleWindowSize(QWidget* widget, vm::NavigatorRequest* request) {
    if (!request) return;
    int w = 0, h = 0;
    request->GetWindowSize(w, h);
    HandleWindowSize(widget, w, h);
}

void EventOn(vm::ViewModel* vm, events::EventListener* listener, const char* const* names, int count) {
    if (!vm || !names) return;
    for (int i = 0; i < count; ++i) vm->On(names[i], listener);
}

// Undoes EventOn only when given the same listener and the same names.
void EventOff(vm::ViewModel* vm, events::EventListener* listener, const char* const* names, int count) {
    if (!vm || !names) return;
    for (int i = 0; i < count; ++i) vm->Off(names[i], listener);
}

int GetPropInt(vm::ViewModel* vm, const std::string& name, int defaultValue) {
    base::Value v;
    if (!vm || !vm->GetPropW(name, v)) return defaultValue;
    return v.I32();
}

bool SetPropInt(vm::ViewModel* vm, const std::string& name, int value) {
    return vm ? vm->SetPropW(name, base::Value(value)) : false;
}

int ToFlags(const std::vector<vm::DataBinding*>& rules, const QModelIndex& index, vm::ViewModel* rowVm) {
    // The sign is tested before the cast, because -1, the column of an invalid index, would turn
    // into a huge unsigned number.
    if (index.column() < 0 || static_cast<size_t>(index.column()) >= rules.size()) return Qt::ItemIsEnabled;
    const vm::DataBinding* rule = rules[static_cast<size_t>(index.column())];
    if (!rule) return Qt::ItemIsEnabled;
    bool checkable = !vm::RuleExtra(rule, "check").empty();
    int flags = checkable ? (Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled) : Qt::ItemIsEnabled;
    // Either side can forbid editing: a two-way rule still gives a read-only cell when the row's
    // property is one-way. Without a row only the rule's mode counts.
    bool readOnly = rule->mode == vm::DataBinding::OneWay || rule->mode == vm::DataBinding::Once ||
                    (rowVm && rowVm->IsPropOneWay(rule->path));
    if (!readOnly) flags |= Qt::ItemIsEditable;
    if (rowVm) flags |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return flags;
}

std::string ConvertHtmlToPlainText(const std::string& html) {
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(html.c_str()));
    return doc.toPlainText().toUtf8().toStdString();
}

namespace vm {

std::string RuleExtra(const DataBinding* rule, const char* key) {
    if (!rule) return std::string();
    auto it = rule->extras.find(key);
    // A missing key and a key with an empty value look the same, so ToFlags treats an empty
    // "check" as not checkable.
    return it == rule->extras.end() ? std::string() : it->second;
}

int AlignmentOf(const std::string& text) {
    if (text == "left") return Qt::AlignLeft | Qt::AlignVCenter;
    if (text == "right") return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignCenter;
}

void ReleaseRuleList(std::vector<DataBinding*>& rules) {
    std::vector<DataBinding*> old;
    // The caller's list is emptied before the first Unref, so code that runs during a release
    // cannot meet a rule already given up.
    old.swap(rules);
    for (DataBinding* r : old)
        if (r) r->Unref();
}

}  // namespace vm
