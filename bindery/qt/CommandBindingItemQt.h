/*
 * Holds what is needed to run a command from a signal: the sender, the view model and the rule,
 * plus an optional pop-up menu. An item built from a rule owns it and the menu, while copies just
 * borrow both, so a copy must not be used after its source is gone.
 */
#pragma once
// Command binding items: one command rule tied to the widget or action whose
// signals run it.
#include <QMetaType>
#include <QObject>

#include "bindery/base/Export.h"
#include "bindery/vm/Binding.h"

class PopMenuSupport;

namespace vm {

class ViewModel;

template <typename T>
class CommandBindingItem {
public:
    CommandBindingItem() : object(nullptr), vm(nullptr), rule(nullptr), owned(false) {}
    CommandBindingItem(T* object, ViewModel* vm, CommandBinding* rule)
        : object(object), vm(vm), rule(rule), owned(true) {}
    CommandBindingItem(const CommandBindingItem& other)
        : object(other.object), vm(other.vm), rule(other.rule), owned(false) {}
    CommandBindingItem& operator=(const CommandBindingItem& other) {
        object = other.object;
        vm = other.vm;
        rule = other.rule;
        owned = false;
        return *this;
    }

    T* object;
    ViewModel* vm;
    CommandBinding* rule;
    // True just for an item built from a rule; it decides whether Release frees anything.
    bool owned;
};

class BINDERY_API CommandBindingItemQt : public CommandBindingItem<QObject> {
public:
    CommandBindingItemQt() : pop_menu(nullptr) {}
    // Owns rule and popMenu.
    CommandBindingItemQt(QObject* object, ViewModel* vm, CommandBinding* rule, PopMenuSupport* popMenu)
        : CommandBindingItem<QObject>(object, vm, rule), pop_menu(popMenu) {}
    CommandBindingItemQt(const CommandBindingItemQt& other)
        : CommandBindingItem<QObject>(other), pop_menu(other.pop_menu) {}
    CommandBindingItemQt& operator=(const CommandBindingItemQt& other);
    virtual ~CommandBindingItemQt();

    PopMenuSupport* pop_menu;

private:
    // Defined in the .cpp, where PopMenuSupport is complete and can be deleted.
    void Release();
};

}  // namespace vm

// QVariant can then carry an item; this needs the public default and copy constructors.
Q_DECLARE_METATYPE(vm::CommandBindingItemQt)
