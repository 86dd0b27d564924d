#pragma once
// The binding context ties one widget tree to one view model: it walks the
// tree once, owns every binding item, pushes view-model values into widgets
// (deferred and coalesced), writes edits back, enables command widgets, shows
// validation messages and serves the view model's window requests.
#include <QModelIndex>
#include <QObject>
#include <deque>
#include <map>
#include <stack>
#include <string>
#include <vector>

#include "bindery/base/Export.h"
#include "bindery/events/Event.h"
#include "bindery/qt/PopMenuSupport.h"

class QWidget;

namespace vm {

class CommandBindingItemQt;
class DataBindingItemQt;
class MenuData;
class ViewModel;
class WidgetBinder;

class BINDERY_API IBindingContext : public events::EventListener {
public:
    ~IBindingContext() override;
    virtual bool Bind(void* root, ViewModel* vm) = 0;
    virtual bool UpdateView(bool full) = 0;
    virtual bool UpdateModel() = 0;
};

class BINDERY_API BindingContext : public QObject, public virtual IBindingContext {
    Q_OBJECT
public:
    // Binds root to vm, taking over the caller's reference of vm; the context
    // deletes itself when root is destroyed. Null for a null argument.
    static BindingContext* CreateAndBind(QWidget* root, ViewModel* vm);

    BindingContext();
    ~BindingContext() override;

    // Registers (or replaces) the binder of a Qt class name.
    static bool RegisterWidgetBinder(const std::string& className, WidgetBinder* binder);
    // Runs the binder registered for the widget's exact class name.
    static bool BindWidget(BindingContext* ctx, QWidget* widget, ViewModel* vm);
    static QWidget* FindWidget(const std::string& name, QWidget* start);

    virtual bool Bind(void* root, ViewModel* vm) override;
    virtual bool UpdateView(bool full) override;
    virtual bool UpdateModel() override;
    virtual bool UpdateViewCommand();
    virtual bool UpdateViewData(bool full);
    virtual void OnPropValidationMsg(QWidget* widget, const std::string& errorPath, const std::string& message);
    bool OnEvent(events::Event* event) override;

    // Binds a widget and its subtree.
    bool BindWidget(QWidget* widget);
    bool BindCommand(QWidget* widget);
    bool BindReadonly(QWidget* widget, const char* bindingProp, const char* widgetProp, ViewModel* vm);
    // Both take ownership of the item.
    bool AddDataBinding(DataBindingItemQt* item);
    bool AddCommandBinding(CommandBindingItemQt* item);
    void UpdateWidgetToView(DataBindingItemQt& item);
    void UpdateWidgetToModel(QWidget* widget);
    bool OnSetMenu(const std::string& name, const MenuData& menu, QWidget* start);

    QWidget* RootWidget() const { return root_widget; }
    ViewModel* RootViewModel() const { return root_vm; }

signals:
    void ViewModelChanged();

public slots:
    void OnCommand(QModelIndex index);
    void OnCommand();
    void OnChanged();
    void OnWidgetDestroyed(QObject* object);
    void OnRootWidgetDestroyed(QObject* object);
    void OnViewModelChanged();
    void OnUpdateViewAsync();

private:
    void RunCommand(QObject* sender);
    bool ServeWindowRequest(events::Event* event);

    QWidget* root_widget;
    ViewModel* root_vm;
    std::stack<ViewModel*, std::deque<ViewModel*>> vm_stack;
    int updating_view;
    int updating_model;
    std::vector<DataBindingItemQt*> data_items;
    std::vector<CommandBindingItemQt*> cmd_items;
    std::map<std::string, DataBindingItemQt*> validated_items;  // not owned
    int pending_updates;
    PopMenuSupport pop_menu;

    static std::map<std::string, WidgetBinder*>* binders;
};

}  // namespace vm
