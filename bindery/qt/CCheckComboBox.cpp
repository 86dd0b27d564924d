/*
 * Shows a list of on/off properties as combo box items whose icons are tick boxes. bindToVm holds
 * a reference to the view model, subscribes to its "prop-changed" event and fills optionList,
 * whose entries serve both as item texts and as property names. Toggling a bound option just
 * writes the negated flag to the view model; the icon changes when the event comes back through
 * OnEvent. The binder at the end makes BindingContext call bindToVm for widgets of this class.
 */
#include "bindery/qt/CCheckComboBox.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QMouseEvent>

#include "bindery/qt/QtValue.h"
#include "bindery/qt/BindingContext.h"
#include "bindery/vm/Binding.h"
#include "bindery/vm/ViewModel.h"

namespace {
const int kCheckRole = Qt::UserRole;

// Returns false and leaves on unchanged if there is no view model or it does not deliver the
// property.
bool ReadFlag(vm::ViewModel* vm, const QString& name, bool& on) {
    base::Value v;
    if (!vm || !vm->GetPropW(name.toUtf8().toStdString(), v)) return false;
    on = v.I32() != 0;
    return true;
}

}  // namespace

CCheckComboBox::CCheckComboBox(QWidget* parent)
    : QComboBox(parent),
      checkIcon(":/ccheckcombox/images/check.png"),
      uncheckIcon(":/ccheckcombox/images/uncheck.png"),
      viewModel(nullptr) {
    setIconSize(QSize(12, 12));
    setAttribute(Qt::WA_DeleteOnClose);
}

CCheckComboBox::~CCheckComboBox() {
    if (viewModel) {
        vm::ViewModel* vm = viewModel;
        viewModel = nullptr;
        vm->Off("prop-changed", this);
        vm->Unref();
    }
}

// Width of the strip that counts as the tick box, in the closed box and in the open list: 12 + 10
// = 22 pixels with the icon size set in the constructor.
int CCheckComboBox::getIconWidth() const { return iconSize().width() + 10; }

void CCheckComboBox::setItemChecked(int index, bool checked) {
    if (index < 0 || index >= count()) return;
    setItemIcon(index, checked ? checkIcon : uncheckIcon);
    setItemData(index, checked, kCheckRole);
}

void CCheckComboBox::addItems(const QStringList& list) {
    for (const QString& entry : list) {
        if (entry.isEmpty()) continue;
        addItem(QIcon(), entry);
        bool on = false;
        if (ReadFlag(viewModel, entry, on)) setItemChecked(count() - 1, on);
    }
}

// An item with no stored flag reads as unchecked, so its first toggle gives true. An index past
// optionList has no property to write, so just the item is toggled.
void CCheckComboBox::updateIndexStatus(int index) {
    if (index < 0 || index >= count()) return;
    bool state = !itemData(index, kCheckRole).toBool();
    if (viewModel && index < optionList.size()) {
        viewModel->SetPropW(optionList[index].toUtf8().toStdString(), base::Value(state));
        return;
    }
    setItemChecked(index, state);
}

void CCheckComboBox::updateOptions() {
    if (!viewModel || optionsPath.empty()) return;
    base::Value v;
    if (!viewModel->GetPropW(optionsPath, v)) return;
    optionList.clear();
    for (const QString& part : QString::fromUtf8(vm::ValueText(v).c_str()).split('\n'))
        if (!part.isEmpty()) optionList.append(part);
    // clear and addItems change the current item; blocking keeps listeners from seeing these
    // steps, and the earlier blocking state is put back afterwards.
    bool blocked = blockSignals(true);
    clear();
    addItems(optionList);
    blockSignals(blocked);
}

void CCheckComboBox::bindToVm(vm::ViewModel* vm, const std::string& rule) {
    if (!vm) return;
    // Taking the new reference before dropping the old one keeps the view model alive when the
    // same one is bound again.
    vm->Ref();
    if (viewModel) {
        viewModel->Off("prop-changed", this);
        viewModel->Unref();
    }
    viewModel = vm;
    vm->On("prop-changed", this);
    vm::DataBinding* parsed = vm::DataBindingParser::FromString(rule);
    if (!rule.empty() && parsed) {
        optionsPath = parsed->path;
        updateOptions();
    } else {
        optionList.clear();
        for (int i = 0; i < count(); ++i) {
            optionList.append(itemText(i));
            bool on = false;
            setItemChecked(i, ReadFlag(vm, itemText(i), on) && on);
        }
    }
    if (parsed) parsed->Unref();
}

bool CCheckComboBox::OnEvent(events::Event* event) {
    if (!event || event->GetType() != "prop-changed") return false;
    std::string name = vm::ParamText(event, "name");
    if (!optionsPath.empty() && name == optionsPath) {
        updateOptions();
        return false;
    }
    int i = optionList.indexOf(QString::fromUtf8(name.c_str()));
    if (i >= 0) setItemChecked(i, event->GetParam("value").I32() != 0);
    return false;
}

void CCheckComboBox::mousePressEvent(QMouseEvent* event) {
    if (qRound(event->localPos().x()) <= getIconWidth()) {
        updateIndexStatus(currentIndex());
        return;
    }
    QComboBox::mousePressEvent(event);
}

void CCheckComboBox::hidePopup() {
    QPoint rel = mapFromGlobal(QCursor::pos());
    QAbstractItemView* list = view();
    int listHeight = list ? list->height() : 0;
    // The cursor is measured from the top left corner of the box, with the list's height added
    // below it. Returning without the base call keeps the list open, so several items can be
    // toggled in a row.
    if (list && rel.x() >= 0 && rel.x() <= getIconWidth() && rel.y() <= height() + listHeight) {
        updateIndexStatus(list->currentIndex().row());
        return;
    }
    QComboBox::hidePopup();
}

namespace check_combobox {

CCheckComboBoxWidgetBinder::CCheckComboBoxWidgetBinder() {
    vm::BindingContext::RegisterWidgetBinder("CCheckComboBox", this);
}

bool CCheckComboBoxWidgetBinder::Bind(vm::BindingContext*, QWidget* widget, vm::ViewModel* vm) {
    CCheckComboBox* box = qobject_cast<CCheckComboBox*>(widget);
    if (!box) return false;
    QVariant p = widget->property("binding.options");
    box->bindToVm(vm, p.isValid() ? p.toString().toUtf8().toStdString() : std::string());
    return true;
}

// Registered while the library loads, before any binding context exists.
static CCheckComboBoxWidgetBinder s_binder;

}  // namespace check_combobox
