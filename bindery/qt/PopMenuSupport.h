#pragma once
// Menus built from vm::MenuData whose actions run view-model commands, and the
// context menu of a widget served by its view model.
#include <QObject>
#include <QPoint>

#include "bindery/base/Export.h"

class QMenu;

namespace vm {
class MenuData;
class ViewModel;
}  // namespace vm

class BINDERY_API PopMenuSupport : public QObject {
    Q_OBJECT
public:
    PopMenuSupport();
    // With contextMenu set, serves object's context menu (InitContextMenu).
    PopMenuSupport(QObject* object, vm::ViewModel* viewModel, bool contextMenu);
    ~PopMenuSupport() override;

    // Only the first support initialised on a widget serves its context menu;
    // false when object is not a widget.
    bool InitContextMenu(QObject* object, vm::ViewModel* viewModel);
    bool InitButtonMenu(vm::ViewModel* viewModel);
    // Fills menu from the tree; receiver's OnMenuAction() runs the commands.
    static QMenu* Convert(QMenu* menu, const vm::MenuData* tree, QObject* receiver, vm::ViewModel* viewModel);

public slots:
    void OnContextMenu(const QPoint& pos);
    void OnMenuAction();

private:
    QObject* widget;           // not owned
    vm::ViewModel* viewModel;  // not owned, no reference
};
