#pragma once
// The button of a menu container: paints itself from the menu item attached
// in its "prop_MenuContainerItem" property (caption, images, icon states, the
// chosen text of a text panel, an arrow for entries that open something) and
// carries a line edit for text entries that writes the entry's property.
#include <QPushButton>
#include <string>

#include "bindery/base/Export.h"

class QLineEdit;
class QStyleOptionButton;
class MenuContainerItem;

namespace vm {
class ViewModel;
}

// The small arrow of entries that open a panel or a window; drawn with its
// owner's state.
class BINDERY_API QWidgetArrow : public QPushButton {
    Q_OBJECT
public:
    explicit QWidgetArrow(QWidget* parent = nullptr);
    ~QWidgetArrow() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class BINDERY_API QPushButtonEx : public QPushButton {
    Q_OBJECT
public:
    // The view model is the container's; the button holds no reference.
    QPushButtonEx(vm::ViewModel* viewModel, QWidget* parent);
    ~QPushButtonEx() override;

    // Back to a hidden, empty, unselected button.
    void init();
    void setImage(const std::string& path);
    void SetSwitchSelect(int index);
    void setEditText(const QString& text);
    void setSelect(bool select);
    void initStyleOption(QStyleOptionButton* option) const;

    // The entry attached to the button, or null.
    MenuContainerItem* Item() const;
    bool IsSelected() const { return selected; }
    int SwitchSelect() const { return switchSelect; }
    const std::string& Image() const { return image; }
    QLineEdit* Edit() const { return edit; }
    QWidgetArrow* Arrow() const { return arrow; }

    std::string selectBk;  // selection background image, from the container's options

public slots:
    void OnEditChange(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* edit;
    QWidgetArrow* arrow;
    vm::ViewModel* viewModel;  // not owned
    std::string image;
    bool selected;
    int switchSelect;
};

// The attached entry of any widget, or null (an int 0 or no property).
BINDERY_API MenuContainerItem* MenuContainerItemOf(const QWidget* widget);
// Attaches an entry; null attaches the int 0 of an empty slot.
BINDERY_API void SetMenuContainerItemOf(QWidget* widget, MenuContainerItem* item);
