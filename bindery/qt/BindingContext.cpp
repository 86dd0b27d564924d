/*
 * Ties a widget tree to a view model by rules read from the widgets' dynamic properties. Bind
 * walks the tree, using a stack to choose the view model for each subtree, collects data and
 * command items, and then fills the view from the model. Afterwards widget signals write to the
 * model through OnChanged or run commands through OnCommand, while model events arrive in OnEvent,
 * which batches property changes into one delayed refresh and serves window requests at once.
 * These paths share the two item lists, so a destroyed widget's items are removed from them
 * immediately.
 */
#include "bindery/qt/BindingContext.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include "bindery/base/Log.h"
#include "bindery/base/StrUtils.h"
#include "bindery/qt/CommandBindingItemQt.h"
#include "bindery/qt/DataBindingItemQt.h"
#include "bindery/qt/QtValue.h"
#include "bindery/qt/WidgetBinder.h"
#include "bindery/vm/MenuData.h"
#include "bindery/vm/ViewModel.h"

namespace vm {

// Shared by the contexts and created by the first RegisterWidgetBinder; starting as a null
// pointer, it does not depend on the order in which static objects are constructed.
std::map<std::string, WidgetBinder*>* BindingContext::binders = nullptr;

namespace {

const char kErrorOf[] = "error.of.";
// Bind subscribes to this list, and both OnRootWidgetDestroyed and the destructor unsubscribe by
// it, so a type added here is handled at both ends but still needs its branch in OnEvent or
// ServeWindowRequest.
const char* const kContextEvents[] = {"prop-changed",   "set_menu",        "close_window",   "window_pos",
                                      "set_window_pos", "set_style_sheet", "get_style_sheet"};
const int kContextEventCount = sizeof(kContextEvents) / sizeof(kContextEvents[0]);


void SetForeground(QWidget* w, bool error) {
    if (!w) return;
    QPalette pal = w->palette();
    pal.setBrush(w->foregroundRole(), QBrush(error ? Qt::red : Qt::black));
    w->setPalette(pal);
}

bool IsWritingMode(const DataBinding* rule) {
    return rule && (rule->mode == DataBinding::TwoWay || rule->mode == DataBinding::OneWayToModel);
}

// Connects only signals the object has, so that a rule on the wrong kind of
// widget binds nothing instead of failing at run time.
void ConnectIfSignal(QObject* sender, const char* signature, const QObject* receiver, const char* slot) {
    // indexOfSignal finds only normalized signatures and answers -1 for an unknown one:
    // "doubleClicked()" on a QPushButton ends here, since that class has no such signal.
    if (sender->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signature).constData()) < 0) return;
    QByteArray sig = QByteArray("2") + signature;  // what SIGNAL() makes of it
    QObject::connect(sender, sig.constData(), receiver, slot);
}

}  // namespace

IBindingContext::~IBindingContext() {}

BindingContext::BindingContext()
    : root_widget(nullptr), root_vm(nullptr), updating_view(0), updating_model(0), pending_updates(0) {
    widget_binder_init();
    // The items travel inside QVariant properties, so their types are registered with Qt; the
    // static initializers do this only on the first construction.
    static const int itemType = qRegisterMetaType<DataBindingItemQt>("vm::DataBindingItemQt");
    static const int cmdType = qRegisterMetaType<CommandBindingItemQt>("vm::CommandBindingItemQt");
    (void)itemType;
    (void)cmdType;
}

BindingContext::~BindingContext() {
    if (root_vm) {
        for (const char* type : kContextEvents) root_vm->Off(type, this);
        ViewModel* vm = root_vm;
        root_vm = nullptr;
        // Bind stores the view model without taking a reference, so the one released here is the
        // caller's, handed over with the bind.
        vm->Unref();
    }
    // The lists are emptied before the items are deleted, so code reached from a deletion finds no
    // dangling entries in them.
    std::vector<DataBindingItemQt*> data;
    data.swap(data_items);
    std::vector<CommandBindingItemQt*> cmds;
    cmds.swap(cmd_items);
    validated_items.clear();
    for (DataBindingItemQt* item : data) delete item;
    for (CommandBindingItemQt* item : cmds) delete item;
}

// Returns nullptr when either argument is null. The result is a borrowed pointer:
// OnRootWidgetDestroyed gives up the creating reference when the root goes, so whoever needs the
// context for longer has to Ref it.
BindingContext* BindingContext::CreateAndBind(QWidget* root, ViewModel* vm) {
    BINDERY_CHECK_TEXT(root != NULL && vm != NULL, "widget != NULL && vm != NULL", nullptr);
    BindingContext* ctx = new BindingContext();
    ctx->Bind(root, vm);
    connect(root, &QObject::destroyed, ctx, &BindingContext::OnRootWidgetDestroyed);
    return ctx;
}

// A later binder for the same class name replaces the earlier one in the table.
bool BindingContext::RegisterWidgetBinder(const std::string& className, WidgetBinder* binder) {
    if (!binders) binders = new std::map<std::string, WidgetBinder*>();
    BINDERY_CHECK_TEXT(BindingContext::binders != NULL && binder != NULL,
                       "BindingContext::binders != NULL && binder != NULL", false);
    (*binders)[className] = binder;
    return true;
}

bool BindingContext::BindWidget(BindingContext* ctx, QWidget* widget, ViewModel* vm) {
    BINDERY_CHECK_TEXT(BindingContext::binders != NULL && ctx != NULL && widget != NULL,
                       "BindingContext::binders != NULL && ctx != NULL && widget != NULL", false);
    // The lookup takes the exact class name and does not climb to base classes, so a subclass with
    // its own Q_OBJECT needs its own entry. A false result does not stop the tree walk, which
    // still binds commands, visibility and children.
    auto it = binders->find(widget->metaObject()->className());
    if (it == binders->end() || !it->second) return false;
    return it->second->Bind(ctx, widget, vm);
}

// The order matters. The view is filled before the context subscribes, so changes signalled during
// that first fill schedule no refresh; InitWindow runs after subscribing, so property changes and
// window requests it raises do arrive. Sub view models are initialized before the root one.
bool BindingContext::Bind(void* root, ViewModel* vm) {
    QWidget* w = static_cast<QWidget*>(root);
    BINDERY_CHECK_TEXT(w != NULL && vm != NULL, "widget != NULL && vm != NULL", false);
    pop_menu.InitContextMenu(w, vm);
    root_widget = w;
    root_vm = vm;
    vm_stack.push(vm);
    BindWidget(w);
    vm_stack.pop();
    UpdateView(true);
    for (const char* type : kContextEvents) vm->On(type, this);
    connect(this, &BindingContext::ViewModelChanged, this, &BindingContext::OnViewModelChanged, Qt::UniqueConnection);
    for (const auto& [name, sub] : vm->GetAllSubViewModel())
        if (sub) sub->InitWindow();
    vm->InitWindow();
    return true;
}

bool BindingContext::BindWidget(QWidget* w) {
    if (!w) return false;
    bool pushed = false;
    QVariant vmName = w->property("binding.vm");
    if (vmName.isValid()) {
        QString name = vmName.toString().trimmed();
        // Both spellings are accepted: "{ address }" and "address" each give the key "address".
        if (name.size() > 2 && name.startsWith('{') && name.endsWith('}')) name = name.mid(1, name.size() - 2).trimmed();
        std::string key = Utf8(name);
        ViewModel* top = vm_stack.empty() ? nullptr : vm_stack.top();
        ViewModel* sub = top ? top->GetSubViewModel(key) : nullptr;
        // The nearest enclosing view model is asked first, then the root. A name that neither
        // knows pushes nothing, and the subtree stays with the current view model.
        if (!sub && root_vm) sub = root_vm->GetSubViewModel(key);
        if (sub) {
            vm_stack.push(sub);
            pushed = true;
        }
    }
    ViewModel* current = vm_stack.empty() ? root_vm : vm_stack.top();
    BindWidget(this, w, current);
    const QObjectList children = w->children();
    // Children that are not widgets, such as layouts, cast to null and return at once. The
    // recursion runs while this widget's view model is still on the stack, so the subtree inherits
    // it.
    for (QObject* child : children) BindWidget(qobject_cast<QWidget*>(child));
    // Must come before the pop below, because BindCommand takes its view model from the top of the
    // stack.
    BindCommand(w);
    BindReadonly(w, "binding.visible", "visible", current);
    BindReadonly(w, "binding.enable", "enabled", current);
    if (pushed) vm_stack.pop();
    return true;
}

bool BindingContext::BindCommand(QWidget* w) {
    if (!w) return false;
    std::string rule;
    QVariant p = w->property("binding.command");
    if (p.isValid()) {
        rule = Utf8(p.toString());
    } else if (w->inherits("QToolButton") || w->inherits("QPushButton")) {
        // A button without a rule is bound to the command named like the object: "save" gives
        // "{save}". An unnamed button gives "{}", whose size of 2 is turned away below.
        rule = "{" + Utf8(w->objectName()) + "}";
    } else {
        return false;
    }
    if (rule.size() <= 2 || rule[0] != '{') return true;
    ViewModel* vm = vm_stack.empty() ? root_vm : vm_stack.top();
    CommandBinding* parsed = CommandBindingParser::FromString(rule);
    auto* item = new CommandBindingItemQt(w, vm, parsed, new PopMenuSupport(w, vm, true));
    if (!AddCommandBinding(item)) return true;
    // A rule without triggers means a plain click.
    if (parsed->triggers.empty()) {
        ConnectIfSignal(w, "clicked()", this, SLOT(OnCommand()));
        return true;
    }
    for (const std::string& trigger : parsed->triggers) {
        if (RuleParser::IEqual(trigger, "double_clicked")) {
            // Item views report a double click together with the model index, so they need the
            // slot overload with that parameter.
            if (w->inherits("QAbstractItemView"))
                ConnectIfSignal(w, "doubleClicked(QModelIndex)", this, SLOT(OnCommand(QModelIndex)));
            else
                ConnectIfSignal(w, "doubleClicked()", this, SLOT(OnCommand()));
        } else if (RuleParser::IEqual(trigger, "clicked")) {
            ConnectIfSignal(w, "clicked()", this, SLOT(OnCommand()));
        }
    }
    return true;
}

bool BindingContext::BindReadonly(QWidget* w, const char* bindingProp, const char* widgetProp, ViewModel* vm) {
    if (!w || !bindingProp || !widgetProp) return false;
    std::string rule;
    QVariant p = w->property(bindingProp);
    if (p.isValid()) {
        // Only "binding.value" may fall back to GetDataBindingRule; for the other properties a
        // missing rule means there is nothing to bind.
        rule = Utf8(p.toString());
    } else if (std::string(bindingProp) != "binding.value" || !GetDataBindingRule(w, bindingProp, rule)) {
        return false;
    }
    DataBinding* parsed = DataBindingParser::FromString(rule);
    if (!parsed) return false;  // too short to be a rule; already logged
    parsed->AsOneWay();
    return AddDataBinding(new DataBindingItemQt(w, widgetProp, vm, parsed));
}

// The list takes over the item: it is deleted when its widget is destroyed or together with the
// context.
bool BindingContext::AddDataBinding(DataBindingItemQt* item) {
    BINDERY_CHECK(item != NULL, false);
    DataBinding* rule = item->rule;
    // Keyed by model path so that a refresh can find the widget whose error colour it must clear;
    // of several validated items on one path, the last added is kept.
    if (rule && !rule->validator.empty()) validated_items[rule->path] = item;
    data_items.push_back(item);
    if (rule && base::StrUtils::StartWith(rule->path, kErrorOf)) rule->AsOneWay();
    if (item->widget) {
        // OnChanged knows only the sending widget, so a copy of the item is left on it for
        // UpdateWidgetToModel to read back. This follows the AsOneWay call above, which settles
        // the mode of error rules first.
        if (IsWritingMode(rule)) item->widget->setProperty("data-binding", QVariant::fromValue(DataBindingItemQt(*item)));
        // A widget can carry several items; the unique connection keeps the cleanup slot to one
        // call per destroyed widget.
        connect(item->widget, &QObject::destroyed, this, &BindingContext::OnWidgetDestroyed, Qt::UniqueConnection);
    }
    return true;
}

bool BindingContext::AddCommandBinding(CommandBindingItemQt* item) {
    BINDERY_CHECK(item != NULL, false);
    cmd_items.push_back(item);
    if (item->object) {
        // RunCommand finds its rule through this copy, since a signal gives it only the sender.
        item->object->setProperty("cmd-binding", QVariant::fromValue(CommandBindingItemQt(*item)));
        connect(item->object, &QObject::destroyed, this, &BindingContext::OnWidgetDestroyed, Qt::UniqueConnection);
    }
    return true;
}

bool BindingContext::UpdateView(bool full) {
    UpdateViewData(full);
    UpdateViewCommand();
    return true;
}

bool BindingContext::UpdateViewData(bool full) {
    // Counts nested refreshes; OnChanged reads it to cut off runaway recursion.
    ++updating_view;
    // By index: a widget written here may report back and add nothing, but a
    // view-model reaction may destroy a widget and take its items away.
    for (size_t i = 0; i < data_items.size(); ++i) {
        DataBindingItemQt* item = data_items[i];
        DataBinding* rule = item->rule;
        if (!rule) continue;
        if (full) {
            // Hidden or disabled first, because UpdateWidgetToView writes nothing when the model
            // gives no value: a rule whose property is missing then leaves the widget hidden or
            // disabled instead of in its designed state.
            if (item->prop == "visible" && item->widget) item->widget->setProperty("visible", false);
            if (item->prop == "enabled" && item->widget) item->widget->setProperty("enabled", false);
        } else if (rule->mode == DataBinding::OneWayToModel || rule->mode == DataBinding::Once) {
            continue;
        }
        if (!base::StrUtils::StartWith(rule->path, kErrorOf)) {
            UpdateWidgetToView(*item);
            continue;
        }
        // An error rule is not read from the model; a refresh blanks its text and resets the
        // colour of the widget it reports on. The size of kErrorOf includes the terminator, so 10
        // - 1 = 9 characters are cut and "error.of.age" looks up "age".
        item->SetWidgetProp(base::Value(""));
        auto v = validated_items.find(rule->path.substr(sizeof(kErrorOf) - 1));
        if (v != validated_items.end() && v->second) SetForeground(qobject_cast<QWidget*>(v->second->widget), false);
    }
    --updating_view;
    return true;
}

void BindingContext::UpdateWidgetToView(DataBindingItemQt& item) {
    BINDERY_CHECK_TEXT(item.vm != NULL && item.rule != NULL, "item.vm != NULL && item.rule != NULL", );
    base::Value value;
    if (item.rule->GetPropW(item.vm, value)) item.SetWidgetProp(value);
}

bool BindingContext::UpdateViewCommand() {
    for (size_t i = 0; i < cmd_items.size(); ++i) {
        CommandBindingItemQt* item = cmd_items[i];
        // Commands unknown to the view model are skipped, which leaves the enabled state of their
        // widgets untouched.
        if (!item->vm || !item->rule || !item->object || !item->vm->HasCommand(item->rule->name)) continue;
        bool enabled = item->vm->CanExecuteCommand(item->rule->name, item->rule->args);
        if (QWidget* w = qobject_cast<QWidget*>(item->object))
            w->setEnabled(enabled);
        else if (QAction* a = qobject_cast<QAction*>(item->object))
            a->setEnabled(enabled);
    }
    return true;
}

bool BindingContext::UpdateModel() {
    ++updating_model;
    for (size_t i = 0; i < data_items.size(); ++i) {
        DataBindingItemQt* item = data_items[i];
        if (IsWritingMode(item->rule)) UpdateWidgetToModel(qobject_cast<QWidget*>(item->widget));
    }
    --updating_model;
    return true;
}

void BindingContext::UpdateWidgetToModel(QWidget* w) {
    if (!w) return;
    DataBindingItemQt item = w->property("data-binding").value<DataBindingItemQt>();
    base::Value value;
    BINDERY_CHECK_TEXT(item.rule != NULL && item.GetWidgetProp(value) && value.Type() != base::Value::TYPE_EMPTY,
                       "item.GetWidgetProp(value) && !value.IsNull()", );
    std::string message;
    // The message comes back empty when there is nothing to report, and passing it on even then is
    // what clears an earlier error. For the path "age" it goes to the rules bound to
    // "error.of.age".
    item.rule->SetPropW(item.vm, value, message);
    OnPropValidationMsg(w, kErrorOf + item.rule->path, message);
    // The new value may change which commands can run, so their state is renewed now instead of
    // waiting for the delayed refresh.
    UpdateViewCommand();
}

void BindingContext::OnPropValidationMsg(QWidget* w, const std::string& errorPath, const std::string& message) {
    SetForeground(w, !message.empty());
    for (size_t i = 0; i < data_items.size(); ++i) {
        DataBindingItemQt* item = data_items[i];
        if (item->rule && item->rule->mode == DataBinding::OneWay && item->rule->path == errorPath)
            item->SetWidgetProp(base::Value(message.c_str()));
    }
}

void BindingContext::RunCommand(QObject* obj) {
    BINDERY_CHECK(obj != NULL, );
    CommandBindingItemQt item = obj->property("cmd-binding").value<CommandBindingItemQt>();
    if (!item.rule) return;
    // The command may close and destroy the window, and this context with it.
    Ref();
    // Widget contents go to the model first, so that both the command lookup and the command
    // itself work with what the user sees.
    if (item.rule->update_model) UpdateModel();
    if (item.vm && item.vm->HasCommand(item.rule->name)) {
        if (item.vm->ExecuteCommand(item.rule->name, item.rule->args)) {
            if (item.rule->close_window) {
                // The window closes only after a successful command. The command may already have
                // destroyed it, in which case OnRootWidgetDestroyed has set root_widget to null.
                if (root_widget) root_widget->close();
            } else {
                UpdateViewCommand();
            }
        }
    } else if (item.rule->close_window && root_widget) {
        // A rule whose command the view model does not know can still serve as a plain close
        // button.
        root_widget->close();
    }
    // May release the last reference and destroy this object, so no member may be used after it.
    Unref();
}

void BindingContext::OnCommand(QModelIndex) { RunCommand(sender()); }
void BindingContext::OnCommand() { RunCommand(sender()); }

void BindingContext::OnChanged() {
    QWidget* widget = qobject_cast<QWidget*>(sender());
    // Writing a widget during a refresh can make it signal back here. Such reports are accepted up
    // to nine nested refreshes and dropped from the tenth on, which bounds a loop between view and
    // model.
    BINDERY_CHECK_TEXT(widget != NULL && this->updating_view < 10, "widget != NULL && this->updating_view < 10", );
    UpdateWidgetToModel(widget);
}

void BindingContext::OnWidgetDestroyed(QObject* obj) {
    std::vector<DataBindingItemQt*> gone;
    for (auto it = data_items.begin(); it != data_items.end();) {
        // The destroyed signal comes from the QObject destructor, when the widget part is already
        // gone, so obj serves only as an address to compare.
        if ((*it)->widget == obj) {
            gone.push_back(*it);
            it = data_items.erase(it);
        } else {
            ++it;
        }
    }
    // The validation entries must not outlive their items.
    for (auto it = validated_items.begin(); it != validated_items.end();) {
        if (std::find(gone.begin(), gone.end(), it->second) != gone.end())
            it = validated_items.erase(it);
        else
            ++it;
    }
    for (DataBindingItemQt* item : gone) delete item;
    std::vector<CommandBindingItemQt*> goneCmds;
    for (auto it = cmd_items.begin(); it != cmd_items.end();) {
        if ((*it)->object == obj) {
            goneCmds.push_back(*it);
            it = cmd_items.erase(it);
        } else {
            ++it;
        }
    }
    for (CommandBindingItemQt* item : goneCmds) delete item;
}

void BindingContext::OnRootWidgetDestroyed(QObject*) {
    // Cleared first, so that a refresh still waiting on its timer and later window requests find
    // no window and do nothing.
    root_widget = nullptr;
    if (root_vm) {
        // Unsubscribed now; an emission that is still running keeps this object
        // alive until it ends.
        for (const char* type : kContextEvents) root_vm->Off(type, this);
    }
    // Gives up the creating reference. It has to come last, because it keeps this object alive
    // while the Off calls above drop the references held by the registrations.
    Unref();
}

void BindingContext::OnViewModelChanged() {
    // Only the first change of a batch starts the timer: three changes within 25 ms raise the
    // count to 3 and lead to a single refresh.
    if (pending_updates == 0) QTimer::singleShot(25, this, &BindingContext::OnUpdateViewAsync);
    ++pending_updates;
}

void BindingContext::OnUpdateViewAsync() {
    if (pending_updates == 0) return;
    if (root_widget) UpdateView(false);
    // Reset only after the refresh: changes raised by the refresh itself find a nonzero count and
    // start no new timer, so the view cannot keep refreshing itself every 25 ms.
    pending_updates = 0;
}

bool BindingContext::OnEvent(events::Event* event) {
    if (!event) return false;
    if (event->GetType() == "prop-changed") {
        emit ViewModelChanged();
        // False leaves the event to the listeners after this one; a true result would end the
        // emission here.
        return false;
    }
    if (!root_widget) return false;
    return ServeWindowRequest(event);
}

QWidget* BindingContext::FindWidget(const std::string& name, QWidget* start) {
    if (!start) return nullptr;
    // An empty name means the start widget itself, which is how requests without a name reach the
    // root window. Otherwise the search is depth first and the first match wins.
    if (name.empty() || Utf8(start->objectName()) == name) return start;
    for (QObject* child : start->children()) {
        QWidget* w = qobject_cast<QWidget*>(child);
        if (!w) continue;
        if (QWidget* found = FindWidget(name, w)) return found;
    }
    return nullptr;
}

bool BindingContext::OnSetMenu(const std::string& name, const MenuData& menu, QWidget* start) {
    QPushButton* button = qobject_cast<QPushButton*>(FindWidget(name, start));
    if (!button) return false;
    if (menu.GetChilds().empty()) {
        button->setMenu(nullptr);
        return true;
    }
    // The button is made the parent because setMenu takes no ownership; the menu is then destroyed
    // with the button.
    QMenu* m = new QMenu(button);
    PopMenuSupport::Convert(m, &menu, &pop_menu, root_vm);
    button->setMenu(m);
    return true;
}

bool BindingContext::ServeWindowRequest(events::Event* e) {
    const std::string& type = e->GetType();
    if (type == "set_menu") {
        // The event carries only a pointer to the menu, so the sender must keep the menu data
        // alive until the emission returns.
        const MenuData* menu = static_cast<const MenuData*>(e->GetParam("value").Pointer());
        if (menu) OnSetMenu(ParamText(e, "name"), *menu, root_widget);
        return false;
    }
    if (type == "close_window") {
        root_widget->close();
        return false;
    }
    if (type == "window_pos") {
        if (QWidget* w = FindWidget(ParamText(e, "name"), root_widget)) {
            QPoint p = w->mapToGlobal(QPoint(0, 0));
            // The answer is written into the event itself, where the sender reads it after Emit.
            // The position is in screen coordinates.
            e->SetParam("x", p.x());
            e->SetParam("y", p.y());
            e->SetParam("w", w->width());
            e->SetParam("h", w->height());
        }
        return true;
    }
    if (type != "set_window_pos" && type != "set_style_sheet" && type != "get_style_sheet") return false;
    QWidget* widget = FindWidget(ParamText(e, "name"), root_widget);
    BINDERY_CHECK_TEXT(widget != NULL, "widget!=NULL", false);
    if (type == "set_window_pos") {
        int x = e->GetParam("x").I32(), y = e->GetParam("y").I32();
        int w = e->GetParam("w").I32(), h = e->GetParam("h").I32();
        // A -1 in either value of a pair leaves that pair alone: w=300 with h=-1 does not resize,
        // while x=10 and y=20 in the same request still move the widget.
        if (w != -1 && h != -1) widget->resize(w, h);
        if (x != -1 && y != -1) widget->move(x, y);
    } else if (type == "set_style_sheet") {
        widget->setStyleSheet(QString::fromUtf8(ParamText(e, "style_sheet").c_str()));
    } else {
        QByteArray sheet = widget->styleSheet().toUtf8();
        e->SetParam("style_sheet", base::Value(sheet.constData()));
    }
    return true;
}

}  // namespace vm
