/*
 * Fills a fixed pool of buttons from a private copy of a menu and runs the entry behind a clicked
 * button. OnBodyChanged copies the menu, works out the paging and calls ShowPage, which ties
 * entries to buttons and records in propButtons which buttons show which property. A click goes
 * through SetUISelect, which acts by entry kind and passes the selection to the view model;
 * property events return through OnEvent to repaint or reselect. Entry indexes run over the whole
 * menu, slots over one page. bindToVm has to come first, as it creates the buttons.
 */
#include "bindery/qt/CMenuContainer.h"

#include <QButtonGroup>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "bindery/base/Log.h"
#include "bindery/base/StrUtils.h"
#include "bindery/qt/MenuContainerDialog.h"
#include "bindery/qt/MenuContainerItem.h"
#include "bindery/qt/QPushButtonEx.h"
#include "bindery/qt/QtValue.h"
#include "bindery/qt/WidgetHelpers.h"
#include "bindery/vm/Binding.h"
#include "bindery/vm/Navigator.h"
#include "bindery/vm/ViewModel.h"

namespace {
const char kSelectedProp[] = "mcix_selected";
const int kDefaultButtonHeight = 76;
const int kSelectSyncDelayMs = 10;
}  // namespace

// body starts as a blank entry rather than null, so EntryCount, Option and the IsSame test work
// before a menu has arrived.
CMenuContainer::CMenuContainer(QWidget* parent)
    : QWidget(parent),
      viewModel(nullptr),
      bodyBinding(nullptr),
      body(new MenuContainerItem(MenuContainerItem::KIND_BLANK)),
      selected(nullptr),
      numberPerPage(6),
      currentPage(0),
      pageCount(1),
      nextButton(nullptr),
      closeIfClickOutside(true),
      currentDlg(nullptr),
      currentDlgVm(nullptr),
      buttonGroup(nullptr) {}

CMenuContainer::~CMenuContainer() {
    // An open panel shows an entry of this menu: it goes with the container.
    SetCurrentDlg(nullptr, nullptr);
    if (viewModel) {
        vm::ViewModel* vm = viewModel;
        viewModel = nullptr;
        vm->Off("prop-changed", this);
        vm->Unref();
    }
    if (bodyBinding) bodyBinding->Unref();
    bodyBinding = nullptr;
    body->Unref();
    body = nullptr;
}

// The first view model stays: a null argument or a later call changes nothing and still returns
// true.
bool CMenuContainer::bindToVm(vm::ViewModel* vm) {
    if (!vm || viewModel) return true;
    viewModel = vm;
    viewModel->Ref();
    viewModel->On("prop-changed", this);
    bodyBinding = vm::DataBindingParser::FromString(property("binding.value").toString().toUtf8().toStdString());
    buttonGroup = new QButtonGroup(this);
    for (int i = 0; i < kButtonCount; ++i) {
        QPushButtonEx* button = new QPushButtonEx(viewModel, this);
        button->hide();
        button->setCheckable(true);
        connect(button, &QPushButton::clicked, this, &CMenuContainer::OnButtonClick);
        buttonGroup->addButton(button);
        buttons.push_back(button);
    }
    OnBodyChanged(true);
    return true;
}

int CMenuContainer::EntryCount() const { return static_cast<int>(body->GetChilds().size()); }

// With paging, the last slot of a page is the next-page button, so a page holds numberPerPage - 1
// entries: at 6 per page, page 2 starts at entry 10.
int CMenuContainer::FirstOfPage(int page) const { return pageCount > 1 ? (numberPerPage - 1) * page : 0; }

int CMenuContainer::PageOf(int entry) const { return pageCount > 1 ? entry / (numberPerPage - 1) : 0; }

std::string CMenuContainer::Option(const char* key, const std::string& fallback) const {
    auto it = body->options.find(key);
    return it == body->options.end() ? fallback : it->second;
}

void CMenuContainer::OnBodyChanged(bool initial) {
    if (!viewModel || !bodyBinding) return;
    base::Value v;
    bodyBinding->GetPropW(viewModel, v);
    const MenuContainerItem* source =
        v.Type() == base::Value::TYPE_POINTER ? static_cast<const MenuContainerItem*>(v.Pointer()) : nullptr;
    // A value that is no menu, or a menu equal to the present copy, leaves the buttons, the
    // selection and an open panel untouched.
    if (!source || source->IsSame(body)) return;
    // The buttons point into the old copy until they are filled again.
    Clear();
    for (QPushButtonEx* button : buttons) SetMenuContainerItemOf(button, nullptr);
    body->Clone(source);
    const int n = EntryCount();

    numberPerPage = std::atoi(Option("number_per_page", "1").c_str());
    // ShowPage uses slot numbers as indexes into buttons, so the value has to stay between 1 and
    // kButtonCount.
    FixValue(numberPerPage, 1, kButtonCount);
    // Paging needs a slot for an entry beside the next-page button.
    if (numberPerPage < n && numberPerPage < 2) numberPerPage = 2;
    closeIfClickOutside = base::StrUtils::ToLower(Option("close_if_click_outside", "true")) != "false";
    // Rounds up: 14 entries at 6 per page give (14 + 4) / 5 = 3 pages. The raise to 2 above keeps
    // the divisor from being 0.
    pageCount = numberPerPage < n ? (n + numberPerPage - 2) / (numberPerPage - 1) : 1;
    nextText = Option("bt_next", "");
    currentPage = 0;
    setStyleSheet(QString::fromUtf8(Option("style_sheet", "").c_str()));

    const int gap = std::atoi(Option("bt_gap", "0").c_str());
    const int bw = body->options.count("bt_w") ? std::atoi(Option("bt_w", "").c_str()) : width();
    const int bh = body->options.count("bt_h") ? std::atoi(Option("bt_h", "").c_str()) : kDefaultButtonHeight;
    const std::string selectBk = Option("select_bk", "");
    for (int i = 0; i < kButtonCount; ++i) {
        QPushButtonEx* button = buttons[static_cast<size_t>(i)];
        // With a height of 76 and a gap of 4, button 2 starts at y = 160.
        button->setGeometry(0, i * (bh + gap), bw, bh);
        button->init();
        button->setEnabled(true);
        button->selectBk = selectBk;
    }
    // Makes room for one page: 6 slots of 76 with gaps of 4 need 6 * 76 + 5 * 4 = 476 pixels.
    if (base::StrUtils::ToLower(Option("auto_fix_size", "")) == "true")
        resize(width(), numberPerPage * bh + (numberPerPage - 1) * gap);

    int sel = GetVMSelect();
    if (sel >= 0 && sel < n) currentPage = PageOf(sel);
    ShowPage(currentPage);
    // ShowPage has dropped the selection, so VMSelectToUI sees a difference and selects the entry
    // again. On the first fill this runs from the event loop after the delay.
    if (initial) QTimer::singleShot(kSelectSyncDelayMs, this, &CMenuContainer::OnUpdateAsync);
    else VMSelectToUI();
}

// Also drops the selection and closes the open panel, through Clear. The page must lie between 0
// and pageCount - 1, and callers set currentPage themselves.
void CMenuContainer::ShowPage(int page) {
    if (buttons.empty()) return;
    const int n = EntryCount();
    const int first = FirstOfPage(page);
    const int slotCount = numberPerPage - (pageCount > 1 ? 1 : 0);
    // Slots are emptied first because the last page may not fill them: with 14 entries at 6 per
    // page, page 2 shows entries 10 to 13 and slot 4 stays disabled.
    for (int j = 0; j < slotCount; ++j) {
        QPushButtonEx* button = buttons[static_cast<size_t>(j)];
        SetMenuContainerItemOf(button, nullptr);
        button->setEnabled(false);
        button->init();
        button->show();
    }
    Clear();
    for (int j = 0; j < slotCount && first + j < n; ++j) {
        QPushButtonEx* button = buttons[static_cast<size_t>(j)];
        MenuContainerItem* child = body->GetChilds()[static_cast<size_t>(first + j)];
        SetMenuContainerItemOf(button, child);
        button->setText(QString::fromUtf8(child->text.c_str()));
        if (!child->prop.empty()) propButtons[child->prop].push_back(button);
        // Enabling has to come before VmToUI, which disables the button of a blank entry again.
        button->setEnabled(true);
        VmToUI(button);
    }
    if (pageCount > 1) {
        nextButton = buttons[static_cast<size_t>(numberPerPage - 1)];
        SetMenuContainerItemOf(nextButton, nullptr);
        nextButton->setText(QString::asprintf("%s(%d/%d)", nextText.c_str(), page + 1, pageCount));
        nextButton->setEnabled(true);
        nextButton->show();
    } else {
        nextButton = nullptr;
    }
}

// Brings a button in line with its entry's property. A switch whose property cannot be read counts
// as off, and an icon index outside the list shows icon 0.
void CMenuContainer::VmToUI(QPushButtonEx* bt) {
    BINDERY_CHECK_TEXT(bt != NULL, "bt!=NULL", );
    MenuContainerItem* item = bt->Item();
    BINDERY_CHECK_TEXT(item != NULL, "item!=NULL", );
    base::Value v;
    switch (item->kind) {
    case MenuContainerItem::KIND_SWITCH: {
        bool on = viewModel && viewModel->GetPropW(item->prop, v) && v.Bool();
        bt->setImage(on ? item->image : item->offImage);
        break;
    }
    case MenuContainerItem::KIND_EDIT:
        if (viewModel) viewModel->GetPropW(item->prop, v);
        bt->setEditText(QString::fromUtf8(vm::ValueText(v).c_str()));
        break;
    case MenuContainerItem::KIND_BLANK: bt->setEnabled(false); break;
    case MenuContainerItem::KIND_ICON_SWITCH: {
        int i = GetPropInt(viewModel, item->prop, 0);
        if (i < 0 || static_cast<size_t>(i) >= item->icons.size()) i = 0;
        bt->SetSwitchSelect(i);
        break;
    }
    case MenuContainerItem::KIND_TEXT_DLG:
    case MenuContainerItem::KIND_ICON_DLG: bt->update(); break;
    default: break;
    }
}

// Turns the selected slot into an entry index: slot 3 on page 2 at 6 per page is 3 + 5 * 2 = 13.
// Without paging currentPage is 0, so the slot is the index. Gives -1 if nothing or the next-page
// button is selected.
int CMenuContainer::GetUISelect() const {
    if (!selected || (selected == nextButton && pageCount >= 2)) return -1;
    auto it = std::find(buttons.begin(), buttons.end(), selected);
    if (it == buttons.end()) return -1;
    return static_cast<int>(it - buttons.begin()) + (numberPerPage - 1) * currentPage;
}

int CMenuContainer::GetVMSelect() const { return GetPropInt(viewModel, kSelectedProp, -1); }

void CMenuContainer::SetVMSelect(int index) { SetPropInt(viewModel, kSelectedProp, index); }

// Writing just a changed index ends the echo: the event caused by the write finds both sides equal
// in VMSelectToUI.
void CMenuContainer::UISelectToVM() {
    int ui = GetUISelect();
    if (ui != GetVMSelect()) SetVMSelect(ui);
}

// An index outside the menu is ignored and the buttons stay as they are. Passing false for byClick
// keeps switches from toggling and commands from running, though an entry with a window still
// opens it.
void CMenuContainer::VMSelectToUI() {
    int sel = GetVMSelect();
    if (sel == GetUISelect() || sel < 0 || sel >= EntryCount()) return;
    currentPage = PageOf(sel);
    ShowPage(currentPage);
    int slot = sel - FirstOfPage(currentPage);
    if (slot >= 0 && static_cast<size_t>(slot) < buttons.size()) SetUISelect(buttons[static_cast<size_t>(slot)], false);
}

void CMenuContainer::OnButtonClick(bool) {
    QPushButtonEx* bt = qobject_cast<QPushButtonEx*>(sender());
    BINDERY_CHECK_TEXT(bt != NULL, "bt != NULL", );
    SetUISelect(bt, true);
}

// If bt is selected already, the marking is skipped but the entry still acts, so a second click on
// a switch toggles it back.
void CMenuContainer::SetUISelect(QPushButtonEx* bt, bool byClick) {
    if (!bt) return;
    if (bt != selected) {
        if (selected) {
            selected->setSelect(false);
            selected->update();
        }
        selected = bt;
        if (bt->isEnabled()) bt->setSelect(true);
        bt->update();
    }
    // Paging wraps from the last page to the first. ShowPage drops the selection, so UISelectToVM
    // writes -1 unless the property holds it already.
    if (bt == nextButton && pageCount > 1) {
        SetCurrentDlg(nullptr, nullptr);
        currentPage = (currentPage + 1) % pageCount;
        ShowPage(currentPage);
        UISelectToVM();
        return;
    }
    MenuContainerItem* item = bt->Item();
    BINDERY_CHECK_TEXT(item != NULL, "NULL!=item", );
    switch (item->kind) {
    case MenuContainerItem::KIND_SWITCH: {
        if (byClick && viewModel) {
            base::Value v;
            bool on = viewModel->GetPropW(item->prop, v) && v.Bool();
            // The picture is not touched here; OnEvent repaints the button when the event for this
            // property arrives.
            viewModel->SetPropW(item->prop, base::Value(!on));
        }
        UISelectToVM();
        SetCurrentDlg(nullptr, nullptr);
        break;
    }
    case MenuContainerItem::KIND_COMMAND:
        SetCurrentDlg(nullptr, nullptr);
        if (byClick && viewModel) viewModel->ExecuteCommand(item->action, item->args);
        UISelectToVM();
        break;
    case MenuContainerItem::KIND_ICON_SWITCH: {
        if (byClick) {
            // Steps through the icons and wraps round: with 3 icons, 2 is followed by 0.
            int next = GetPropInt(viewModel, item->prop, 0) + 1;
            if (next < 0 || static_cast<size_t>(next) >= item->icons.size()) next = 0;
            SetPropInt(viewModel, item->prop, next);
        }
        UISelectToVM();
        SetCurrentDlg(nullptr, nullptr);
        break;
    }
    case MenuContainerItem::KIND_BLANK:
        UISelectToVM();
        SetCurrentDlg(nullptr, nullptr);
        break;
    case MenuContainerItem::KIND_TEXT_DLG:
    case MenuContainerItem::KIND_ICON_DLG: {
        MenuContainerDialog* open = qobject_cast<MenuContainerDialog*>(currentDlg);
        // The open panel shows this very entry, so it is kept instead of being built again.
        if (open && open->Item() == item) break;
        MenuContainerDialog* dlg = new MenuContainerDialog(parentWidget(), closeIfClickOutside);
        dlg->setStyleSheet(styleSheet());
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        // Closes the former panel before the new one appears. The dialog deletes itself on close,
        // and OnWidgetDestroyed then resets currentDlg.
        SetCurrentDlg(dlg, nullptr);
        dlg->InitOption(body);
        dlg->SetMenuContainerItem(item, viewModel);
        dlg->SetAlignRect(QRect(bt->mapToGlobal(QPoint(0, 0)), bt->size()));
        dlg->show();
        UISelectToVM();
        break;
    }
    case MenuContainerItem::KIND_USER_DLG:
    case MenuContainerItem::KIND_EDIT: {
        // The request carries data both ways: the parent and position go in, and "target" and
        // "target_vm" are read back after Navigator::To, before the reference is dropped. The
        // position is x, y, width and height in screen coordinates, such as "40,120,200,76".
        vm::NavigatorRequest* request = new vm::NavigatorRequest(item->action);
        QPoint at = bt->mapToGlobal(QPoint(0, 0));
        request->args["parent_vm"] = base::Value(static_cast<void*>(viewModel));
        request->args["parent"] = base::Value(static_cast<void*>(parentWidget()));
        QByteArray pos = QString::asprintf("%d,%d,%d,%d", at.x(), at.y(), bt->width(), bt->height()).toLatin1();
        request->args["window_pos"] = base::Value(pos.constData());
        vm::Navigator::To(request);
        auto target = request->args.find("target");
        auto targetVm = request->args.find("target_vm");
        if (target != request->args.end() && targetVm != request->args.end() && target->second.Pointer()) {
            SetCurrentDlg(static_cast<QWidget*>(target->second.Pointer()),
                          static_cast<vm::ViewModel*>(targetVm->second.Pointer()));
        } else {
            UISelectToVM();
            SetCurrentDlg(nullptr, nullptr);
        }
        request->Unref();
        break;
    }
    }
}

void CMenuContainer::SetCurrentDlg(QWidget* window, vm::ViewModel* windowVm) {
    if (window == currentDlg) return;
    QWidget* old = currentDlg;
    // The fields change before the old window is closed, so code that runs during the close
    // already sees the new state.
    currentDlg = window;
    currentDlgVm = windowVm;
    if (old) {
        disconnect(old, &QObject::destroyed, this, &CMenuContainer::OnWidgetDestroyed);
        // QWidget::close is not virtual, so a close declared by the frame class is reached just
        // through a pointer of that type.
        if (MenuContainerFrame* frame = qobject_cast<MenuContainerFrame*>(old)) frame->close();
        else old->close();
    }
    if (window) connect(window, &QObject::destroyed, this, &CMenuContainer::OnWidgetDestroyed);
}

// Runs while the widget is being destroyed, so the pointer is compared but not used as a widget.
void CMenuContainer::OnWidgetDestroyed(QObject* object) {
    if (object != currentDlg) return;
    currentDlg = nullptr;
    currentDlgVm = nullptr;
}

void CMenuContainer::Clear() {
    propButtons.clear();
    SetCurrentDlg(nullptr, nullptr);
    selected = nullptr;
}

void CMenuContainer::OnUpdateAsync() { VMSelectToUI(); }

bool CMenuContainer::OnEvent(events::Event* e) {
    if (!e || e->GetType() != "prop-changed") return false;
    std::string name = vm::ParamText(e, "name");
    if (bodyBinding && name == bodyBinding->path) {
        OnBodyChanged(false);
    } else if (name == kSelectedProp) {
        VMSelectToUI();
    } else {
        auto it = propButtons.find(name);
        if (it == propButtons.end()) return false;
        // A copy, because ShowPage clears and refills propButtons and would otherwise pull the
        // list away from under a running loop.
        std::vector<QWidget*> list = it->second;
        for (QWidget* w : list) VmToUI(qobject_cast<QPushButtonEx*>(w));
    }
    return false;
}
