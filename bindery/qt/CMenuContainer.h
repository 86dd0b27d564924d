#pragma once
// A column of buttons showing a menu held by a view model: the first level of
// a MenuContainerItem tree. Long menus are paged with a next-page button; the
// selected entry is kept in the view-model property "mcix_selected"; the
// buttons follow the view model's "prop-changed" events.
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "bindery/base/Export.h"
#include "bindery/events/Event.h"

class QButtonGroup;
class QPushButtonEx;
class MenuContainerItem;

namespace vm {
class DataBinding;
class ViewModel;
}  // namespace vm

class BINDERY_API CMenuContainer : public QWidget, public events::EventListener {
    Q_OBJECT
public:
    static const int kButtonCount = 25;

    explicit CMenuContainer(QWidget* parent = nullptr);
    ~CMenuContainer() override;

    // The body property is the path of the container's "binding.value".
    bool bindToVm(vm::ViewModel* viewModel);
    bool OnEvent(events::Event* event) override;

    void Clear();
    void ShowPage(int page);
    void SetUISelect(QPushButtonEx* button, bool byClick);
    int GetUISelect() const;
    void SetVMSelect(int index);
    int GetVMSelect() const;
    void UISelectToVM();
    void VMSelectToUI();
    void VmToUI(QPushButtonEx* button);
    void SetCurrentDlg(QWidget* window, vm::ViewModel* windowVm);
    void OnBodyChanged(bool initial);

    const std::vector<QPushButtonEx*>& Buttons() const { return buttons; }
    QPushButtonEx* NextButton() const { return nextButton; }
    QPushButtonEx* Selected() const { return selected; }
    QWidget* CurrentDlg() const { return currentDlg; }
    vm::ViewModel* CurrentDlgVm() const { return currentDlgVm; }
    int NumberPerPage() const { return numberPerPage; }
    int CurrentPage() const { return currentPage; }
    int PageCount() const { return pageCount; }
    const MenuContainerItem* Body() const { return body; }

public slots:
    void OnButtonClick(bool checked);
    void OnWidgetDestroyed(QObject* object);
    void OnUpdateAsync();

private:
    int EntryCount() const;
    int PageOf(int entry) const;
    int FirstOfPage(int page) const;
    std::string Option(const char* key, const std::string& fallback) const;

    std::vector<QPushButtonEx*> buttons;
    vm::ViewModel* viewModel;      // one reference held
    vm::DataBinding* bodyBinding;  // owned
    MenuContainerItem* body;       // the container's own copy of the menu
    std::map<std::string, std::vector<QWidget*>> propButtons;
    QPushButtonEx* selected;
    int numberPerPage;
    int currentPage;
    int pageCount;
    std::string nextText;
    QPushButtonEx* nextButton;
    bool closeIfClickOutside;
    QWidget* currentDlg;
    vm::ViewModel* currentDlgVm;  // not owned
    QButtonGroup* buttonGroup;
};
