#pragma once
// Widget binders: how one Qt widget class takes part in data binding, and the
// register of the built-in binders by class name.
#include <string>

#include "bindery/base/Export.h"

class QWidget;

namespace vm {

class BindingContext;
class ViewModel;

class BINDERY_API WidgetBinder {
public:
    virtual ~WidgetBinder();
    virtual bool Bind(BindingContext* ctx, QWidget* widget, ViewModel* vm) = 0;
};

// Editable widgets: prop holds the value; the rule's trigger picks the signals
// that write it back.
class BINDERY_API InputWidgetBinder : public WidgetBinder {
public:
    explicit InputWidgetBinder(const std::string& prop) : prop(prop) {}
    bool Bind(BindingContext* ctx, QWidget* widget, ViewModel* vm) override;
    virtual bool ConnectWidgetChangingEvents(BindingContext* ctx, QWidget* widget);
    virtual bool ConnectWidgetChangedEvents(BindingContext* ctx, QWidget* widget);

    std::string prop;
};

// Widgets that only show a value.
class BINDERY_API DisplayWidgetBinder : public WidgetBinder {
public:
    explicit DisplayWidgetBinder(const std::string& prop) : prop(prop) {}
    bool Bind(BindingContext* ctx, QWidget* widget, ViewModel* vm) override;

    std::string prop;
};

// Combo boxes: the option list from "binding.options", the choice by index
// (integer properties) or by text.
class BINDERY_API ComboBoxWidgetBinder : public WidgetBinder {
public:
    bool Bind(BindingContext* ctx, QWidget* widget, ViewModel* vm) override;
};

// Table views: a collection gets the table model, a high table (with
// "binding.attribute") the high-table model.
class BINDERY_API TableViewWidgetBinder : public WidgetBinder {
public:
    bool Bind(BindingContext* ctx, QWidget* widget, ViewModel* vm) override;
};

// List views over a collection: the list model of "binding.value".
class BINDERY_API ListViewWidgetBinder : public WidgetBinder {
public:
    bool Bind(BindingContext* ctx, QWidget* widget, ViewModel* vm) override;
};

// Tree views over a tree view model: the tree model of the column rules.
class BINDERY_API TreeViewWidgetBinder : public WidgetBinder {
public:
    bool Bind(BindingContext* ctx, QWidget* widget, ViewModel* vm) override;
};

// Menus and tool bars: every action with "binding.command" runs its command.
// An action shared by several containers is connected once.
class BINDERY_API MenuWidgetBinder : public WidgetBinder {
public:
    bool Bind(BindingContext* ctx, QWidget* widget, ViewModel* vm) override;
};

// Status bars: one centred label per rule line of "binding.value".
class BINDERY_API StatusBarWidgetBinder : public WidgetBinder {
public:
    bool Bind(BindingContext* ctx, QWidget* widget, ViewModel* vm) override;
};

// Menu containers bind themselves to the view model.
class BINDERY_API MenuContainerBinder : public WidgetBinder {
public:
    bool Bind(BindingContext* ctx, QWidget* widget, ViewModel* vm) override;
};

// Registers the built-in binders when constructed.
class BINDERY_API WidgetBinderRegister {
public:
    WidgetBinderRegister();
};

// Creates the register once per process.
BINDERY_API void widget_binder_init();

// The rule in the binding property, or the widget's own text (labels, line
// edits, plain and rich text edits) when that holds a "{".
BINDERY_API bool GetDataBindingRule(QWidget* widget, const char* bindingProp, std::string& rule);

}  // namespace vm
