/*
 * A table header that puts filter widgets into its title cells and keeps them in step with
 * view-model properties. The binding text yields one rule per column, and rules, titleWidgets,
 * optionsText and popupPos run parallel, indexed by column. User edits go through OnChangeImpl to
 * the view model; its changes return through OnPropChangeEvent, with writingBack shutting out the
 * echo of the header's own writes. Widgets get their place while their section is painted, and
 * paintEvent then hides those whose column has scrolled away.
 */
#include "bindery/qt/QHeaderViewExt.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>

#include "bindery/base/Log.h"
#include "bindery/base/StrUtils.h"
#include "bindery/qt/CCheckComboBox.h"
#include "bindery/qt/QtValue.h"
#include "bindery/qt/TableRules.h"
#include "bindery/qt/WidgetHelpers.h"
#include "bindery/vm/Binding.h"
#include "bindery/vm/ViewModel.h"

namespace {


// The view-model property named by the rule's key, as text (strings only).
QString GetPropEx(vm::ViewModel* viewModel, const vm::DataBinding* rule, const char* key) {
    base::Value v;
    if (!viewModel || !viewModel->GetPropW(vm::RuleExtra(rule, key), v)) return QString();
    return QString::fromUtf8(vm::ValueText(v).c_str());
}

// Clearing and refilling move the current index, which would otherwise be written to the view
// model as a user's choice. The earlier blocking state is restored, not just switched off, so a
// caller's own block survives. Options are split at line breaks: "a\nb" gives two entries, empty
// text gives one empty entry.
void SetOptions(QComboBox* box, const QString& options) {
    bool blocked = box->blockSignals(true);
    box->clear();
    box->addItems(options.split('\n'));
    box->blockSignals(blocked);
}

}  // namespace

QHeaderViewExt::QHeaderViewExt(Qt::Orientation orientation, vm::ViewModel* vm, const std::string& text, QWidget* parent)
    : QHeaderView(orientation, parent), viewModel(vm), writingBack(false) {
    // The static initialiser runs the registration once, however many headers are made. Rule
    // pointers travel in QVariants as the widgets' "data-binding" property.
    static const int type = qRegisterMetaType<vm::DataBinding*>("DataBinding*");
    (void)type;
    if (viewModel) {
        // The reference is held until the destructor, so the pointer stays valid for as long as
        // the header is subscribed.
        viewModel->Ref();
        viewModel->On("prop-changed", this);
        viewModel->On("rebind", this);
    }
    Init(text);
}

QHeaderViewExt::~QHeaderViewExt() {
    if (viewModel) {
        // The member is cleared first, so anything that calls back into the header during the
        // teardown finds no view model. Unref comes last, since Off still needs the object.
        vm::ViewModel* vm = viewModel;
        viewModel = nullptr;
        vm->Off("prop-changed", this);
        vm->Off("rebind", this);
        vm->Unref();
    }
    Clear();
}

// Null means either a column out of range or a column without a widget. A non-null result
// therefore proves that the column is also a valid index into rules.
QWidget* QHeaderViewExt::TitleWidget(int column) const {
    if (column < 0 || static_cast<size_t>(column) >= titleWidgets.size()) return nullptr;
    return titleWidgets[static_cast<size_t>(column)];
}

void QHeaderViewExt::ReleaseRules() { vm::ReleaseRuleList(rules); }

// The widgets still carry pointers to the rules released here. Cutting their signals keeps a
// widget that awaits deletion from bringing such a pointer into OnChangeImpl.
void QHeaderViewExt::Clear() {
    ReleaseRules();
    for (QWidget* w : titleWidgets) {
        if (!w) continue;
        // Later: the widget may be the one whose signal led here.
        w->disconnect(this);
        w->hide();
        w->deleteLater();
    }
    titleWidgets.clear();
    optionsText.clear();
    popupPos.clear();
}

// Rebuilds everything from the text, so it can be called again with new rules; the old widgets and
// rules go first.
void QHeaderViewExt::Init(const std::string& text) {
    Clear();
    vm::DataBindingParser::FromString(text, rules);
    // The vectors get their full length before the loop, so a column without a widget keeps a null
    // entry and the indexes stay aligned.
    titleWidgets.assign(rules.size(), nullptr);
    optionsText.assign(rules.size(), QString());
    popupPos.assign(rules.size(), QPoint(0, 0));
    bool any = false;
    for (size_t i = 0; i < rules.size(); ++i) {
        vm::DataBinding* rule = rules[i];
        // Compared in lower case, so "ComboBox" and "combobox" are the same. An unknown kind gets
        // no widget, like an empty one.
        std::string kind = base::StrUtils::ToLower(vm::RuleExtra(rule, "titlewidget"));
        if (kind.empty()) continue;
        base::Value filter;
        bool haveFilter = viewModel && viewModel->GetPropW(vm::RuleExtra(rule, "titlefilter"), filter);
        QString f = QString::fromUtf8(vm::ValueText(filter).c_str());
        QWidget* widget = nullptr;
        if (kind == "combobox") {
            QComboBox* box = new QComboBox(this);
            box->setProperty("data-binding", QVariant::fromValue(rule));
            box->setCursor(Qt::ArrowCursor);
            optionsText[i] = GetPropEx(viewModel, rule, "titlefilteroptions");
            box->addItems(optionsText[i].split('\n'));
            // Needs the options in place to find its entry, and comes before the connect so that
            // the starting value is not written back as an edit.
            if (haveFilter) box->setProperty("currentText", f);
            connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, &QHeaderViewExt::onSelectionChanged);
            widget = box;
        } else if (kind == "edit") {
            QLineEdit* edit = new QLineEdit(this);
            edit->setProperty("data-binding", QVariant::fromValue(rule));
            if (haveFilter) edit->setProperty("text", f);
            // textEdited fires for typing but not when the text is set from code, so updates from
            // the view model need no signal blocking.
            connect(edit, &QLineEdit::textEdited, this, &QHeaderViewExt::OnEditeChange);
            widget = edit;
        } else if (kind == "checkcombobox") {
            CCheckComboBox* box = new CCheckComboBox(this);
            // The braces turn the rule's option text into a binding text, which the box handles by
            // itself. That is why OnPropChangeEvent passes over this kind.
            if (viewModel) box->bindToVm(viewModel, "{" + vm::RuleExtra(rule, "titlefilteroptions") + "}");
            box->setCursor(Qt::ArrowCursor);
            widget = box;
        } else if (kind == "checkbox") {
            QCheckBox* box = new QCheckBox(this);
            box->setChecked(false);
            // This kind has no filter property; a click is only passed on as the header's
            // checkboxCurrentColumn signal.
            connect(box, &QCheckBox::stateChanged, this, &QHeaderViewExt::OnCheckboxCurrentColumn);
            widget = box;
        }
        if (!widget) continue;
        any = true;
        titleWidgets[i] = widget;
        std::string enable = vm::RuleExtra(rule, "titlewidgetenable");
        base::Value on;
        // The widget stays enabled when the rule names no such property or the view model does not
        // supply it.
        if (!enable.empty() && viewModel && viewModel->GetPropW(enable, on)) widget->setEnabled(on.Bool());
    }
    // With widgets the height is two bands of 25: paintSection draws the title in the upper one
    // and places the widget in the lower one.
    setFixedHeight(any ? 50 : 30);
}

// Takes over the look and behaviour settings only; the sizes of the individual sections are not
// copied. A null header changes nothing.
void QHeaderViewExt::CloneProps(QHeaderView* other) {
    if (!other) return;
    setCascadingSectionResizes(other->cascadingSectionResizes());
    setDefaultSectionSize(other->defaultSectionSize());
    setHighlightSections(other->highlightSections());
    setMinimumSectionSize(other->minimumSectionSize());
    setSortIndicatorShown(other->isSortIndicatorShown());
    // The column and direction too: a fresh header would claim column 0 sorted
    // descending, whatever the table was (or was not) sorted by.
    setSortIndicator(other->sortIndicatorSection(), other->sortIndicatorOrder());
    setStretchLastSection(other->stretchLastSection());
    setSectionsClickable(other->sectionsClickable());
}

bool QHeaderViewExt::OnEvent(events::Event* event) {
    // While OnChangeImpl is writing, the change comes from the widget itself, and a refused value
    // is put right there.
    if (!writingBack && event && event->GetType() == "prop-changed") OnPropChangeEvent(event);
    return false;
}

// With a name, the event's own texts are used and an event whose old and new value match is
// dropped. An empty name means a general refresh: each property is read again from the view model.
void QHeaderViewExt::OnPropChangeEvent(events::Event* e) {
    std::string name = vm::ParamText(e, "name");
    std::string old = vm::ParamText(e, "old");
    std::string value = vm::ParamText(e, "value");
    if (!name.empty() && old == value) return;
    for (size_t i = 0; i < titleWidgets.size() && i < rules.size(); ++i) {
        QWidget* w = titleWidgets[i];
        if (!w) continue;
        vm::DataBinding* rule = rules[i];
        std::string enable = vm::RuleExtra(rule, "titlewidgetenable");
        base::Value on;
        if (((!name.empty() && name == enable) || (name.empty() && !enable.empty())) && viewModel &&
            viewModel->GetPropW(enable, on))
            w->setEnabled(on.Bool());
        if (qobject_cast<CCheckComboBox*>(w) || qobject_cast<QCheckBox*>(w)) continue;
        std::string t = vm::RuleExtra(rule, "titlefilter");
        std::string n = name, v = value;
        // In a refresh the filter property stands in for the missing name. With "titlefilter" set
        // to city, n and t both become "city" and v its current value, so the n == t tests below
        // hold.
        if (name.empty()) {
            base::Value filter;
            if (!viewModel || !viewModel->GetPropW(t, filter) || filter.Type() != base::Value::TYPE_STRING) continue;
            n = t;
            v = vm::ValueText(filter);
        }
        QString text = QString::fromUtf8(v.c_str());
        if (QComboBox* box = qobject_cast<QComboBox*>(w)) {
            std::string o = vm::RuleExtra(rule, "titlefilteroptions");
            if (name == o || name.empty()) {
                // The view model's texts are UTF-8, and so is the option text of a change
                // event: read byte by byte it would show other options than a refresh does.
                QString options = name.empty() ? GetPropEx(viewModel, rule, "titlefilteroptions") : QString::fromUtf8(value.c_str());
                // Refilling resets the selection to the first entry, so it is done only when the
                // options really differ.
                if (options != optionsText[i]) {
                    optionsText[i] = options;
                    SetOptions(box, options);
                }
            }
            if (n == t && box->currentText() != text) {
                // The view model's own value: nothing to write back.
                bool blocked = box->blockSignals(true);
                box->setCurrentText(text);
                box->blockSignals(blocked);
            }
        } else if (QLineEdit* edit = qobject_cast<QLineEdit*>(w)) {
            // Setting the text moves the cursor to the end, so a field that already shows the
            // value is left alone.
            if (n == t && edit->property("text") != QVariant(text)) edit->setProperty("text", text);
        }
    }
}

// Finds the widget through sender() and its rule through the "data-binding" property, so it works
// only when called from a slot. widgetProp names the Qt property that holds the value:
// "currentText" or "text".
void QHeaderViewExt::OnChangeImpl(const std::string& widgetProp) {
    QWidget* w = qobject_cast<QWidget*>(sender());
    BINDERY_CHECK(w, );
    vm::DataBinding* item = w->property("data-binding").value<vm::DataBinding*>();
    BINDERY_CHECK(item, );
    if (!viewModel) return;
    base::Value value;
    vm::VariantToValue(w->property(widgetProp.c_str()), value);
    std::string name = vm::RuleExtra(item, "titlefilter");
    // Set around the write because the view model may raise prop-changed before SetPropW returns.
    writingBack = true;
    base::Value current;
    if (!viewModel->SetPropW(name, value) && viewModel->GetPropW(name, current)) {
        // Refused: the widget shows the view model's value again.
        bool blockedHeader = blockSignals(true);
        // Without the block, putting the old value back would count as another edit and start the
        // write again.
        bool blockedWidget = w->blockSignals(true);
        w->setProperty(widgetProp.c_str(), QString::fromUtf8(vm::ValueText(current).c_str()));
        w->blockSignals(blockedWidget);
        blockSignals(blockedHeader);
    }
    writingBack = false;
}

void QHeaderViewExt::onSelectionChanged(int) { OnChangeImpl("currentText"); }
void QHeaderViewExt::OnEditeChange(const QString&) { OnChangeImpl("text"); }

void QHeaderViewExt::OnCheckboxCurrentColumn(int state) {
    QWidget* w = qobject_cast<QWidget*>(sender());
    BINDERY_CHECK(w, );
    size_t column = 0;
    // The position in titleWidgets is the column number; column stays 0 if the sender is not
    // found.
    for (size_t i = 0; i < titleWidgets.size(); ++i)
        if (titleWidgets[i] == w) column = i;
    emit checkboxCurrentColumn(state, column);
}

void QHeaderViewExt::paintSection(QPainter* painter, const QRect& rect, int section) const {
    painter->save();
    // Enclosed in save and restore so that pen, font or clip changes made by the base class do not
    // carry over into the title drawn below.
    QHeaderView::paintSection(painter, rect, section);
    painter->restore();
    QWidget* w = TitleWidget(section);
    if (!w) return;
    const vm::DataBinding* rule = rules[static_cast<size_t>(section)];
    // The lower band, slightly inset: a section covering 0..99 by 0..49 gives 1..97 by 25..47.
    QRect area(QPoint(rect.left() + 1, rect.top() + 25), QPoint(rect.right() - 2, rect.bottom() - 2));
    painter->save();
    // The title as every other column's: the rule's UTF-8 text through the translators.
    painter->drawText(QRect(rect.left() + 1, rect.top(), rect.right() - rect.left(), 25), Qt::AlignLeft | Qt::AlignVCenter,
                      vm::ColumnTitle(rule));
    painter->restore();
    QCheckBox* check = qobject_cast<QCheckBox*>(w);
    if (!check) w->setGeometry(area);
    if (CCheckComboBox* box = qobject_cast<CCheckComboBox*>(w)) {
        QPoint p = box->mapToGlobal(area.topLeft());
        QPoint& last = popupPos[static_cast<size_t>(section)];
        // An open popup is a window of its own and does not follow the header. Showing it again
        // moves it along, but only when the cell's global position has changed since the last
        // paint.
        if (p != last && box->view() && box->view()->isVisible()) box->showPopup();
        last = p;
    }
    if (check) {
        QRect c = rect;
        // Moves the left edge to just before the middle of the section: a width of 100 gives 45.
        // At widths of 11 or less d is not positive and the edge stays.
        int d = (rect.right() - rect.left() + 1) / 2 - 5;
        if (d > 0) c.setLeft(rect.left() + d);
        if (!vm::RuleExtra(rule, "check").empty()) {
            int off = (sectionSize(section) - check->width()) / 2;
            std::string align = vm::RuleExtra(rule, "titlewidgetalign");
            if (align == "right") c.setLeft(c.left() + off - 2);
            else if (align != "center") c.setLeft(check->x() - off + 2);
        }
        check->setGeometry(c);
    }
    // Brings back a widget hidden by paintEvent once its section is painted again, and shows a new
    // one for the first time.
    if (w->isHidden()) w->show();
}

void QHeaderViewExt::paintEvent(QPaintEvent* event) {
    // Has to come first: painting the sections shows their widgets, and the loop below then hides
    // the ones out of view.
    QHeaderView::paintEvent(event);
    // Column positions come from the table, so nothing is hidden unless the header's direct parent
    // is a QTableView with a model.
    QTableView* table = qobject_cast<QTableView*>(parentWidget());
    if (!table || !table->model()) return;
    int n = table->model()->columnCount();
    int width = viewport()->width();
    // Column 0 and checkboxes are exempt and stay as paintSection left them.
    for (int c = 1; c < n; ++c) {
        QWidget* w = TitleWidget(c);
        if (!w || qobject_cast<QCheckBox*>(w)) continue;
        int x = table->columnViewportPosition(c);
        // Only the column's left edge counts: in a viewport 400 wide, x = -20 and x = 410 hide the
        // widget, while x = 390 keeps it.
        if (x < 0 || x > width) w->hide();
    }
}
