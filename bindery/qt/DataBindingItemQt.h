#pragma once
// Data binding items: one rule tying one widget property to one view model,
// with the value conversions between base::Value and QVariant.
#include <QMetaType>
#include <QObject>
#include <string>

#include "bindery/base/Export.h"
#include "bindery/base/Value.h"
#include "bindery/vm/Binding.h"

namespace vm {

class ViewModel;

template <typename T>
class DataBindingItem {
public:
    DataBindingItem() : widget(nullptr), vm(nullptr), rule(nullptr), owned(false) {}
    DataBindingItem(T* widget, const std::string& prop, ViewModel* vm, DataBinding* rule)
        : widget(widget), vm(vm), rule(rule), prop(prop), owned(true) {}
    // Copies share the rule and never own it.
    DataBindingItem(const DataBindingItem& other)
        : widget(other.widget), vm(other.vm), rule(other.rule), prop(other.prop), owned(false) {}
    DataBindingItem& operator=(const DataBindingItem& other) {
        if (this == &other) return *this;
        Release();
        widget = other.widget;
        vm = other.vm;
        rule = other.rule;
        prop = other.prop;
        owned = false;
        return *this;
    }
    ~DataBindingItem() { Release(); }

    T* widget;
    ViewModel* vm;
    DataBinding* rule;
    std::string prop;
    bool owned;

private:
    void Release() {
        if (owned && rule) rule->Unref();
        rule = nullptr;
        owned = false;
    }
};

class BINDERY_API DataBindingItemQt : public DataBindingItem<QObject> {
public:
    DataBindingItemQt() = default;
    // Owns rule.
    DataBindingItemQt(QObject* widget, const std::string& prop, ViewModel* vm, DataBinding* rule)
        : DataBindingItem<QObject>(widget, prop, vm, rule) {}
    DataBindingItemQt(const DataBindingItemQt& other) = default;
    DataBindingItemQt& operator=(const DataBindingItemQt& other) = default;
    virtual ~DataBindingItemQt();

    // True for every valid property value, also when its type has no
    // base::Value form (then out is left as it was).
    virtual bool GetWidgetProp(base::Value& out) const;
    // Writes only when the property differs from value.
    virtual bool SetWidgetProp(const base::Value& value);

protected:
    // The value as the property `prop` takes it (dates for "date", "time", "dateTime").
    QVariant ToPropVariant(const base::Value& value) const;
};

class BINDERY_API DataBindingItemComboBox : public DataBindingItemQt {
public:
    using DataBindingItemQt::DataBindingItemQt;
    ~DataBindingItemComboBox() override;
    // "options" rebuilds the items, "currentText" selects by exact text,
    // "currentIndex" by index.
    bool SetWidgetProp(const base::Value& value) override;
};

}  // namespace vm

Q_DECLARE_METATYPE(vm::DataBindingItemQt)
