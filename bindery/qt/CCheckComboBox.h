#pragma once
// A combo box whose items are check boxes, each naming a boolean property of
// a view model; a click on the box area toggles the property.
#include <QComboBox>
#include <QIcon>
#include <QStringList>
#include <string>

#include "bindery/base/Export.h"
#include "bindery/events/Event.h"
#include "bindery/qt/WidgetBinder.h"

namespace vm {
class ViewModel;
}

class BINDERY_API CCheckComboBox : public QComboBox, public events::EventListener {
    Q_OBJECT
public:
    explicit CCheckComboBox(QWidget* parent = nullptr);
    ~CCheckComboBox() override;

    int getIconWidth() const;
    // Indexes outside the items are ignored.
    void setItemChecked(int index, bool checked);
    // Appends one item per non-empty entry; empty entries are dropped so that
    // item i always stands for option i.
    void addItems(const QStringList& list);
    void updateIndexStatus(int index);
    void updateOptions();
    // rule names the property that lists the options; empty: the items in the
    // box are the options.
    void bindToVm(vm::ViewModel* vm, const std::string& rule);
    bool OnEvent(events::Event* event) override;

    const QStringList& options() const { return optionList; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

public:
    void hidePopup() override;

private:
    QIcon checkIcon;
    QIcon uncheckIcon;
    QStringList optionList;
    vm::ViewModel* viewModel;
    std::string optionsPath;
};

namespace check_combobox {

class BINDERY_API CCheckComboBoxWidgetBinder : public vm::WidgetBinder {
public:
    CCheckComboBoxWidgetBinder();
    bool Bind(vm::BindingContext* ctx, QWidget* widget, vm::ViewModel* vm) override;
};

}  // namespace check_combobox
