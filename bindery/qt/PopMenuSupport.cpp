/*
 * Turns a tree of vm::MenuData into Qt menus and runs the view-model command behind the entry the
 * user picks. Building stores command and argument on each action as dynamic properties, and
 * OnMenuAction reads them back from the action that sent the signal, so no tree is needed by then.
 * A context menu is requested from the view model anew at each opening. The widget and the view
 * model are held as plain pointers and have to outlive their use here.
 */
#include "bindery/qt/PopMenuSupport.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QWidget>

#include "bindery/base/Log.h"
#include "bindery/vm/MenuData.h"
#include "bindery/vm/ViewModel.h"

namespace {
const char kAlreadyAdded[] = "mvvm_menudata_already_add";
const char kCommand[] = "prop_command";
const char kCommandArg[] = "prop_command_arg";

// Walks the tree recursively. An entry with children becomes a submenu, and its own command is not
// used; only leaves run commands.
void AddEntries(QMenu* menu, const vm::MenuData* tree, QObject* receiver, vm::ViewModel* viewModel) {
    for (const vm::MenuData* child : tree->GetChilds()) {
        if (!child) continue;
        if (child->separator) {
            menu->addSeparator();
        } else if (child->GetChilds().empty()) {
            QAction* action = menu->addAction(QString::fromUtf8(child->text.c_str()));
            if (!child->icon.empty()) action->setIcon(QIcon(QString::fromUtf8(child->icon.c_str())));
            // Connected by name, so the receiver can be any QObject with an OnMenuAction() slot; a
            // missing slot shows up only at run time.
            QObject::connect(action, SIGNAL(triggered()), receiver, SLOT(OnMenuAction()));
            // Asked once, while the menu is built. Without a view model the entries stay enabled.
            if (viewModel && !viewModel->CanExecuteCommand(child->command, child->commandArg)) action->setEnabled(false);
            action->setProperty(kCommand, QString::fromUtf8(child->command.c_str()));
            action->setProperty(kCommandArg, QString::fromUtf8(child->commandArg.c_str()));
        } else {
            // The parent owns the submenu: addMenu() does not take ownership, so without it the
            // submenu would outlive the menu.
            QMenu* sub = new QMenu(QString::fromUtf8(child->text.c_str()), menu);
            if (!child->icon.empty()) sub->setIcon(QIcon(QString::fromUtf8(child->icon.c_str())));
            menu->addMenu(sub);
            AddEntries(sub, child, receiver, viewModel);
        }
    }
}

}  // namespace

PopMenuSupport::PopMenuSupport() : widget(nullptr), viewModel(nullptr) {}

PopMenuSupport::PopMenuSupport(QObject* object, vm::ViewModel* vm, bool contextMenu) : widget(nullptr), viewModel(vm) {
    if (contextMenu) InitContextMenu(object, vm);
}

PopMenuSupport::~PopMenuSupport() {}

bool PopMenuSupport::InitContextMenu(QObject* object, vm::ViewModel* vm) {
    QWidget* w = qobject_cast<QWidget*>(object);
    viewModel = vm;
    // Both fields are replaced before the check, so an object that is not a widget leaves widget
    // null and OnContextMenu does nothing.
    widget = w;
    if (!w) return false;
    // The mark sits on the widget, not on this object: a second support gets true but no
    // connection, while repeating the call on the first one just updates its view model.
    if (w->property(kAlreadyAdded).toBool()) return true;
    w->setProperty(kAlreadyAdded, true);
    // Qt emits customContextMenuRequested only under this policy.
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this, &PopMenuSupport::OnContextMenu);
    return true;
}

bool PopMenuSupport::InitButtonMenu(vm::ViewModel* vm) {
    viewModel = vm;
    return true;
}

QMenu* PopMenuSupport::Convert(QMenu* menu, const vm::MenuData* tree, QObject* receiver, vm::ViewModel* vm) {
    if (!menu || !tree) return menu;
    // A root that is a separator adds just that. Otherwise the root's own text and command are
    // ignored and its children become the entries.
    if (tree->separator) {
        menu->addSeparator();
        return menu;
    }
    AddEntries(menu, tree, receiver, vm);
    return menu;
}

void PopMenuSupport::OnContextMenu(const QPoint&) {
    QWidget* w = qobject_cast<QWidget*>(widget);
    if (!w || !viewModel) return;
    vm::MenuData* tree = new vm::MenuData();
    // The widget's object name tells the view model which menu is wanted.
    if (viewModel->GetContextMenuData(w->objectName().toUtf8().toStdString(), *tree)) {
        QMenu menu(w);
        Convert(&menu, tree, this, viewModel);
        // Blocks until the menu closes, which lets the menu live on the stack.
        menu.exec(QCursor::pos());
    }
    tree->Unref();
}

void PopMenuSupport::OnMenuAction() {
    // sender() is set only during a signal's delivery, so this slot cannot be called directly.
    QAction* act = qobject_cast<QAction*>(sender());
    BINDERY_CHECK(act != NULL, );
    if (!viewModel) return;
    viewModel->ExecuteCommand(act->property(kCommand).toString().toUtf8().toStdString(),
                              act->property(kCommandArg).toString().toUtf8().toStdString());
}
