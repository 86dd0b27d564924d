/*
 * Turns the binding properties set on Qt widgets into binding items of a BindingContext, or into
 * item models for table, list and tree views. widget_binder_init builds the register, which stores
 * one binder under each widget class name. A value binder's Bind fetches the rule text, parses it,
 * adds an item to the context and, for rules that write back, connects the widget's signals to the
 * context's OnChanged slot. The menu binder does the same for actions and OnCommand, while the
 * view binders leave the context alone and hand the view to a model's Create.
 */
#include "bindery/qt/WidgetBinder.h"

#include <QAbstractSlider>
#include <QAction>
#include <QListView>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>

#include "bindery/base/Log.h"
#include "bindery/qt/BindingContext.h"
#include "bindery/qt/CMenuContainer.h"
#include "bindery/qt/CommandBindingItemQt.h"
#include "bindery/qt/ListModelOverViewModel.h"
#include "bindery/qt/TreeModelOverViewModel.h"
#include "bindery/qt/DataBindingItemQt.h"
#include "bindery/qt/QtValue.h"
#include "bindery/qt/HighTableModelOverViewModel.h"
#include "bindery/qt/TableModelOverViewModel.h"
#include "bindery/vm/ViewModelArray.h"
#include "bindery/vm/ViewModelHTable.h"
#include "bindery/vm/ViewModelTree.h"

namespace vm {

namespace {

// A present property whose text can be a rule: longer than 2 and opening with "{".
bool BraceRule(QWidget* w, const char* name, std::string& rule) {
    // rule is overwritten even when the result is false, so callers may use it only after true.
    // "{a}" passes with three characters; "{}" is too short, and " {a}" fails because its first
    // character is a space.
    QVariant p = w->property(name);
    if (!p.isValid()) return false;
    rule = Utf8(p.toString());
    return rule.size() > 2 && rule[0] == '{';
}

// The signal comes in as text from the SIGNAL macro, so one helper serves signals with different
// arguments; Qt drops those arguments because OnChanged takes none.
void ConnectChanged(BindingContext* ctx, QObject* w, const char* signal) {
    QObject::connect(w, signal, ctx, SLOT(OnChanged()));
}

}  // namespace

WidgetBinder::~WidgetBinder() {}

// A valid property wins over the widget's own text, even when its value is empty; whether the text
// is a proper rule is left to the parser. The fallback applies whatever bindingProp names, and it
// fills rule even when it returns false.
bool GetDataBindingRule(QWidget* w, const char* bindingProp, std::string& rule) {
    if (!w) return false;
    QVariant p = w->property(bindingProp);
    if (p.isValid()) {
        rule = Utf8(p.toString());
        return true;
    }
    // Rich text is read as plain text on purpose: the HTML that Qt generates carries a style block
    // with braces, which would pass the "{" test below for a text without a rule.
    QString text;
    if (QLabel* label = qobject_cast<QLabel*>(w)) text = label->text();
    else if (QLineEdit* edit = qobject_cast<QLineEdit*>(w)) text = edit->text();
    else if (QPlainTextEdit* plain = qobject_cast<QPlainTextEdit*>(w)) text = plain->toPlainText();
    else if (QTextEdit* rich = qobject_cast<QTextEdit*>(w)) text = rich->toPlainText();
    else return false;
    rule = Utf8(text);
    // The brace may stand anywhere, unlike in BraceRule: "Total {count}" counts as a rule text
    // here, "no rule here" does not.
    return text.contains('{');
}

// A missing or unreadable rule ends the call before anything is added or connected. One-way rules
// and rules with the Explicit trigger still get their item but no signal, so editing the widget
// does not by itself start a write-back.
bool InputWidgetBinder::Bind(BindingContext* ctx, QWidget* widget, ViewModel* vm) {
    BINDERY_CHECK_TEXT(ctx != NULL && widget != NULL && vm != NULL, "ctx != NULL && widget != NULL && vm != NULL",
                       false);
    std::string text;
    if (!GetDataBindingRule(widget, "binding.value", text)) return false;
    DataBinding* rule = DataBindingParser::FromString(text);
    if (!rule) return false;
    ctx->AddDataBinding(new DataBindingItemQt(widget, prop, vm, rule));
    if (rule->mode == DataBinding::TwoWay || rule->mode == DataBinding::OneWayToModel) {
        // Changing takes both sets of signals: a line edit then reports each typed character and
        // once more when editing finishes. Check boxes and radio buttons have no entry in the
        // first set, so their toggled signal comes from the second call.
        if (rule->trigger == DataBinding::Changing) {
            ConnectWidgetChangingEvents(ctx, widget);
            ConnectWidgetChangedEvents(ctx, widget);
        } else if (rule->trigger == DataBinding::Changed) {
            ConnectWidgetChangedEvents(ctx, widget);
        }
    }
    return true;
}

// The signal text must match the class exactly, because a string connection is resolved at run
// time: valueChanged carries a double for QDoubleSpinBox and an int for QSpinBox. Line edits use
// textEdited, which Qt emits for user edits and not for setText, so filling the box from the view
// model does not come back as an edit.
bool InputWidgetBinder::ConnectWidgetChangingEvents(BindingContext* ctx, QWidget* w) {
    if (w->inherits("QDoubleSpinBox")) ConnectChanged(ctx, w, SIGNAL(valueChanged(double)));
    else if (w->inherits("QSpinBox")) ConnectChanged(ctx, w, SIGNAL(valueChanged(int)));
    else if (w->inherits("QAbstractSlider")) ConnectChanged(ctx, w, SIGNAL(valueChanged(int)));
    else if (w->inherits("QLineEdit")) ConnectChanged(ctx, w, SIGNAL(textEdited(const QString&)));
    else if (w->inherits("QDateTimeEdit")) ConnectChanged(ctx, w, SIGNAL(dateTimeChanged(const QDateTime&)));
    else if (w->inherits("QPlainTextEdit") || w->inherits("QTextEdit")) ConnectChanged(ctx, w, SIGNAL(textChanged()));
    else return false;
    return true;
}

// These signals mark the end of an edit or a completed switch. QAbstractSpinBox is the common base
// of the number boxes and the date and time edits, so its editingFinished covers them in one test.
bool InputWidgetBinder::ConnectWidgetChangedEvents(BindingContext* ctx, QWidget* w) {
    if (w->inherits("QAbstractSpinBox")) ConnectChanged(ctx, w, SIGNAL(editingFinished()));
    else if (w->inherits("QLineEdit")) ConnectChanged(ctx, w, SIGNAL(editingFinished()));
    else if (w->inherits("QCheckBox") || w->inherits("QRadioButton")) ConnectChanged(ctx, w, SIGNAL(toggled(bool)));
    else if (w->inherits("QAbstractSlider")) ConnectChanged(ctx, w, SIGNAL(sliderReleased()));
    else if (w->inherits("QStackedWidget") || w->inherits("QTabWidget")) ConnectChanged(ctx, w, SIGNAL(currentChanged(int)));
    else return false;
    return true;
}

// The rule is made one-way before the item receives it, so a mode written in the rule text cannot
// ask for write-back, and no signal is connected.
bool DisplayWidgetBinder::Bind(BindingContext* ctx, QWidget* widget, ViewModel* vm) {
    BINDERY_CHECK_TEXT(ctx != NULL && widget != NULL && vm != NULL, "ctx != NULL && widget != NULL && vm != NULL",
                       false);
    std::string text;
    if (!GetDataBindingRule(widget, "binding.value", text)) return false;
    DataBinding* rule = DataBindingParser::FromString(text);
    if (!rule) return false;
    rule->AsOneWay();
    ctx->AddDataBinding(new DataBindingItemQt(widget, prop, vm, rule));
    return true;
}

// Both properties are optional and the result is true even when neither holds a rule. The options
// item is added ahead of the value item, since a choice needs entries to select from.
bool ComboBoxWidgetBinder::Bind(BindingContext* ctx, QWidget* widget, ViewModel* vm) {
    if (!ctx || !widget) return false;
    std::string text;
    if (BraceRule(widget, "binding.options", text)) {
        DataBinding* rule = DataBindingParser::FromString(text);
        rule->AsOneWay();
        ctx->AddDataBinding(new DataBindingItemComboBox(widget, "options", vm, rule));
    }
    if (BraceRule(widget, "binding.value", text)) {
        DataBinding* rule = DataBindingParser::FromString(text);
        std::string prop = "currentText";
        base::Value v;
        // The current value is probed once, at binding time, to pick the Qt property: an integer
        // selects by currentIndex, anything else by currentText. A null view model or a failed
        // evaluation also leaves currentText, and a later change of the value's type does not
        // alter the pick.
        if (vm && vm->EvalProp(rule->path, v) && v.Type() == base::Value::TYPE_INT) prop = "currentIndex";
        ctx->AddDataBinding(new DataBindingItemComboBox(widget, prop, vm, rule));
        // Changing and Changed are treated alike here; only Explicit leaves the box unconnected.
        if ((rule->mode == DataBinding::TwoWay || rule->mode == DataBinding::OneWayToModel) &&
            rule->trigger != DataBinding::Explicit) {
            // The three signals overlap: activated reports a user's pick even of the entry already
            // chosen, editTextChanged the typing in an editable box, currentTextChanged any change
            // including one made by code. One pick can therefore reach OnChanged more than once.
            ConnectChanged(ctx, widget, SIGNAL(activated(QString)));
            ConnectChanged(ctx, widget, SIGNAL(editTextChanged(QString)));
            ConnectChanged(ctx, widget, SIGNAL(currentTextChanged(QString)));
        }
    }
    return true;
}

// The mere presence of "binding.attribute" chooses the high table, whatever its value. The view
// model must then be of the matching class: the cast gives null for a null or different one, and
// the check refuses it. What Create returns does not affect the result.
bool TableViewWidgetBinder::Bind(BindingContext*, QWidget* widget, ViewModel* vm) {
    QTableView* view = qobject_cast<QTableView*>(widget);
    if (!view) return false;
    if (view->property("binding.attribute").isValid()) {
        ViewModelHTable* ht = dynamic_cast<ViewModelHTable*>(vm);
        BINDERY_CHECK(ht, false);
        HighTableModelOverViewModel::Create(ht, view);
        return true;
    }
    ViewModelArray* a = dynamic_cast<ViewModelArray*>(vm);
    BINDERY_CHECK(a, false);
    TableModelOverViewModel::Create(a, view);
    return true;
}

// The type tag is checked before the cast, so a null view model or one that is not an array is
// refused. A widget that is no QListView just gets no model, and the result stays true.
bool ListViewWidgetBinder::Bind(BindingContext*, QWidget* widget, ViewModel* vm) {
    BINDERY_CHECK_TEXT(vm != NULL && vm->GetType() == ViewModel::VIEW_MODEL_ARRAY,
                       "vm->GetType() == ViewModel::VIEW_MODEL_ARRAY", false);
    ViewModelArray* array = dynamic_cast<ViewModelArray*>(vm);
    QListView* view = qobject_cast<QListView*>(widget);
    // A model that cannot be made logs its own check; the binding counts as made.
    if (array && view) ListModelOverViewModel::Create(array, view);
    return true;
}

bool TreeViewWidgetBinder::Bind(BindingContext*, QWidget* widget, ViewModel* vm) {
    BINDERY_CHECK_TEXT(vm != NULL && vm->GetType() == ViewModel::VIEW_MODEL_TREE,
                       "vm->GetType() == ViewModel::VIEW_MODEL_TREE", false);
    ViewModelTree* tree = dynamic_cast<ViewModelTree*>(vm);
    QTreeView* view = qobject_cast<QTreeView*>(widget);
    // The pointer can be dropped because the model makes itself the view's model and lives until
    // the view is destroyed.
    if (tree && view) TreeModelOverViewModel::Create(tree, view);
    return true;
}

// Works on any widget that carries actions, which is why menus and tool bars share it. Actions
// without the property, such as separators, are passed over.
bool MenuWidgetBinder::Bind(BindingContext* ctx, QWidget* widget, ViewModel* vm) {
    if (!ctx || !widget) return false;
    for (QAction* action : widget->actions()) {
        QVariant p = action->property("binding.command");
        if (!p.isValid()) continue;
        CommandBinding* rule = CommandBindingParser::FromString(Utf8(p.toString()));
        // The item is built before "cmd-binding" is tested below, so that mark must not be set by
        // the constructor: even the first container would then find it and leave the action
        // unconnected. A second connection to the same context would call OnCommand twice for one
        // trigger.
        auto* item = new CommandBindingItemQt(action, vm, rule, new PopMenuSupport(action, vm, true));
        // The first container to bind a shared action connects it; the others
        // only add their item.
        if (!action->property("cmd-binding").isValid())
            QObject::connect(action, SIGNAL(triggered(bool)), ctx, SLOT(OnCommand()));
        ctx->AddCommandBinding(item);
    }
    return true;
}

bool StatusBarWidgetBinder::Bind(BindingContext* ctx, QWidget* widget, ViewModel* vm) {
    QStatusBar* bar = qobject_cast<QStatusBar*>(widget);
    if (!ctx || !bar) return false;
    // The added newline ends the last rule as well, so the loop needs no extra step after it.
    // "{ab}\n{cd}" becomes ten characters: the first line ends at 4, the second runs from 5 to 9,
    // and the search from 10 finds nothing. A missing property yields one empty line, which is
    // skipped.
    std::string text = Utf8(bar->property("binding.value").toString()) + "\n";
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        std::string line = text.substr(start, end - start);
        // Lines of three characters or fewer, blank ones among them, are dropped before parsing;
        // "{ab}" is about the shortest that is read.
        if (line.size() <= 3) continue;
        DataBinding* rule = DataBindingParser::FromString(line);
        if (!rule) continue;
        // The label is made only after the rule has parsed, so a bad line leaves no empty field in
        // the bar. The bar is its parent and deletes it.
        QLabel* label = new QLabel(bar);
        label->setMinimumSize(label->sizeHint());
        label->setAlignment(Qt::AlignHCenter);
        bar->addWidget(label, 0);
        rule->AsOneWay();
        ctx->AddDataBinding(new DataBindingItemQt(label, "text", vm, rule));
    }
    return true;
}

// The container does its own binding, so its result is passed on unchanged and the context is only
// checked for null.
bool MenuContainerBinder::Bind(BindingContext* ctx, QWidget* widget, ViewModel* vm) {
    BINDERY_CHECK_TEXT(ctx != NULL && widget != NULL && vm != NULL, "ctx != NULL && widget != NULL && vm != NULL",
                       false);
    CMenuContainer* container = qobject_cast<CMenuContainer*>(widget);
    if (!container) return false;
    return container->bindToVm(vm);
}

// One binder object is registered per class name, so a binder must not keep state about a single
// widget; prop is fixed when it is built. In the table, input decides between a binder that can
// write back and one that only shows.
WidgetBinderRegister::WidgetBinderRegister() {
    const struct {
        const char* name;
        const char* prop;
        bool input;
    } kValueBinders[] = {
        {"QLabel", "text", false},           {"QLCDNumber", "value", false},     {"QTextBrowser", "html", false},
        {"QProgressBar", "value", false},    {"QGroupBox", "title", false},      {"QPushButton", "text", false},
        {"QTimeEdit", "dateTime", true},     {"QDateEdit", "dateTime", true},    {"QDateTimeEdit", "dateTime", true},
        {"QStackedWidget", "currentIndex", true}, {"QTabWidget", "currentIndex", true}, {"QLineEdit", "text", true},
        {"QRadioButton", "checked", true},   {"QCheckBox", "checked", true},     {"QPlainTextEdit", "plainText", true},
        {"QTextEdit", "html", true},         {"QAbstractSpinBox", "value", true}, {"QSlider", "value", true},
        {"QDial", "value", true},            {"QDoubleSpinBox", "value", true},  {"QSpinBox", "value", true},
    };
    for (const auto& b : kValueBinders) {
        // The casts give both arms of the conditional a common type; two unrelated pointer types
        // would not compile.
        WidgetBinder* binder = b.input ? static_cast<WidgetBinder*>(new InputWidgetBinder(b.prop))
                                       : static_cast<WidgetBinder*>(new DisplayWidgetBinder(b.prop));
        BindingContext::RegisterWidgetBinder(b.name, binder);
    }
    // These classes need more than one value property, so each has a binder of its own; QMenu and
    // QToolBar get separate objects of the same one.
    BindingContext::RegisterWidgetBinder("QComboBox", new ComboBoxWidgetBinder());
    BindingContext::RegisterWidgetBinder("QTableView", new TableViewWidgetBinder());
    BindingContext::RegisterWidgetBinder("QListView", new ListViewWidgetBinder());
    BindingContext::RegisterWidgetBinder("QTreeView", new TreeViewWidgetBinder());
    BindingContext::RegisterWidgetBinder("QMenu", new MenuWidgetBinder());
    BindingContext::RegisterWidgetBinder("QToolBar", new MenuWidgetBinder());
    BindingContext::RegisterWidgetBinder("QStatusBar", new StatusBarWidgetBinder());
    BindingContext::RegisterWidgetBinder("CMenuContainer", new MenuContainerBinder());
}

// The flag is set before the register is built, so a repeated call returns at once and does not
// replace the registered binders.
void widget_binder_init() {
    static bool done = false;
    if (done) return;
    done = true;
    new WidgetBinderRegister();
}

}  // namespace vm
