/*
 * Paints a push button from the menu item attached to it as a dynamic property, and carries a line
 * edit and an arrow as child widgets. The setters store state, and paintEvent combines that state
 * with the item and the view model's properties; it also places and shows the children. Typed text
 * travels the other way, through OnEditChange into the property that the item names. An item has
 * to be attached before the edit's text changes, because OnEditChange checks for one.
 */
#include "bindery/qt/QPushButtonEx.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

#include "bindery/base/Log.h"
#include "bindery/qt/MenuContainerItem.h"
#include "bindery/qt/QtValue.h"
#include "bindery/qt/WidgetHelpers.h"
#include "bindery/vm/ViewModel.h"

Q_DECLARE_METATYPE(MenuContainerItem*)

namespace {

const char kItemProp[] = "prop_MenuContainerItem";

QImage LoadImage(const std::string& path) {
    if (path.empty()) return QImage();
    return QImage(QString::fromUtf8(path.c_str()));
}

// Draws the image unscaled, horizontally centred, with its top at y.
void DrawCentred(QPainter& painter, const QImage& img, int width, int y) {
    if (img.isNull()) return;
    painter.drawImage((width - img.width()) / 2, y, img);
}

using vm::Utf8;

}  // namespace

MenuContainerItem* MenuContainerItemOf(const QWidget* widget) {
    if (!widget) return nullptr;
    QVariant v = widget->property(kItemProp);
    // The pointer is read only from a variant that holds this very type. The int 0 of an empty
    // slot has another type id, and an absent property gives an invalid variant, so both end here.
    if (v.userType() != qMetaTypeId<MenuContainerItem*>()) return nullptr;
    return v.value<MenuContainerItem*>();
}

void SetMenuContainerItemOf(QWidget* widget, MenuContainerItem* item) {
    if (!widget) return;
    // The static makes the registration run once, on the first call; the cast to void keeps the
    // compiler from warning about an unused variable.
    static const int type = qRegisterMetaType<MenuContainerItem*>("MenuContainerItem*");
    (void)type;
    if (item) widget->setProperty(kItemProp, QVariant::fromValue(item));
    else widget->setProperty(kItemProp, 0);
}

// ---- arrow ----------------------------------------------------------------------

QWidgetArrow::QWidgetArrow(QWidget* parent) : QPushButton(parent) {}
QWidgetArrow::~QWidgetArrow() {}

void QWidgetArrow::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    // State and features come from the owner's style option, so that hover, pressed and disabled
    // looks match the button around the arrow. Under another kind of parent the arrow keeps its
    // own.
    if (QPushButtonEx* owner = qobject_cast<QPushButtonEx*>(parentWidget())) {
        QStyleOptionButton ownerOption;
        owner->initStyleOption(&ownerOption);
        option.state = ownerOption.state;
        option.features = ownerOption.features;
    }
    painter.drawControl(QStyle::CE_PushButton, option);
}

// ---- button ----------------------------------------------------------------------

QPushButtonEx::QPushButtonEx(vm::ViewModel* vm, QWidget* parent)
    : QPushButton(parent), edit(nullptr), arrow(nullptr), viewModel(vm), selected(false), switchSelect(0) {
    edit = new QLineEdit(this);
    connect(edit, &QLineEdit::textChanged, this, &QPushButtonEx::OnEditChange);
    arrow = new QWidgetArrow(this);
    // Has to come last, because it hides both children and so needs them to exist.
    init();
}

QPushButtonEx::~QPushButtonEx() {
    // Deleting a child widget also takes it out of its parent's child list, so the QWidget
    // destructor does not delete it a second time.
    delete edit;
    edit = nullptr;
    delete arrow;
    arrow = nullptr;
}

// The edit's text, selectBk and the attached item are left as they are by this reset.
void QPushButtonEx::init() {
    image.clear();
    update();
    edit->hide();
    arrow->hide();
    selected = false;
    switchSelect = 0;
    setText(QString());
    hide();
}

void QPushButtonEx::setImage(const std::string& path) {
    image = path;
    update();
}

void QPushButtonEx::SetSwitchSelect(int index) {
    switchSelect = index;
    update();
}

void QPushButtonEx::setEditText(const QString& text) {
    // Unchanged text is left alone, so that typing keeps its cursor.
    if (edit->text() != text) edit->setText(text);
}

// No repaint is requested here, unlike in setImage and SetSwitchSelect; the new state shows at the
// next paint.
void QPushButtonEx::setSelect(bool select) { selected = select; }

void QPushButtonEx::initStyleOption(QStyleOptionButton* option) const { QPushButton::initStyleOption(option); }

MenuContainerItem* QPushButtonEx::Item() const { return MenuContainerItemOf(this); }

// Runs on every change of the text, thus also when setEditText changes it from code. The item is
// checked before the view model, so it is needed even when the view model is null.
void QPushButtonEx::OnEditChange(const QString& text) {
    MenuContainerItem* item = Item();
    BINDERY_CHECK_TEXT(item != NULL, "item!=NULL", );
    if (!viewModel) return;
    QByteArray utf8 = text.toUtf8();
    viewModel->SetPropW(item->prop, base::Value(utf8.constData()));
}

void QPushButtonEx::paintEvent(QPaintEvent*) {
    const int w = width(), h = height(), half = h / 2;
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Text and icon are cleared so that the style draws the bare button; the caption is placed
    // further down, depending on the item's kind.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);
    if (selected && !selectBk.empty()) {
        QImage bk = LoadImage(selectBk);
        if (!bk.isNull()) painter.drawImage(QRect(0, 0, w, h), bk);
    }
    MenuContainerItem* item = Item();
    const QRect full(0, 0, w, h), upper(0, 0, w, half);
    if (!item) {
        painter.drawText(full, Qt::AlignCenter, text());
        return;
    }
    if (item->NeedArrow()) {
        // A QRect made from two points includes both of them, so the arrow is 5 pixels wide and 9
        // high. With h = 40, half is 20 and the arrow covers y 16 to 24.
        arrow->setGeometry(QRect(QPoint(2, half - 4), QPoint(6, half + 4)));
        arrow->show();
    }
    switch (item->kind) {
    case MenuContainerItem::KIND_USER_DLG:
    case MenuContainerItem::KIND_BLANK: painter.drawText(full, Qt::AlignCenter, text()); break;
    case MenuContainerItem::KIND_COMMAND: {
        QImage img = LoadImage(item->image);
        // The path decides, not the loaded image: a path that cannot be loaded still moves the
        // caption to the upper half and leaves the lower half empty.
        if (item->image.empty()) {
            painter.drawText(full, Qt::AlignCenter, text());
        } else {
            DrawCentred(painter, img, w, half);
            painter.drawText(upper, Qt::AlignCenter, text());
        }
        break;
    }
    case MenuContainerItem::KIND_SWITCH:
        DrawCentred(painter, LoadImage(image), w, half);
        painter.drawText(upper, Qt::AlignCenter, text());
        break;
    case MenuContainerItem::KIND_ICON_DLG: {
        int i = GetPropInt(viewModel, item->prop, 0);
        // An index outside the icon list draws the caption alone. Below, selection comes before
        // the enabled state, so a selected button shows selectedImage even when disabled.
        if (i >= 0 && static_cast<size_t>(i) < item->icons.size()) {
            const MenuContainerItemIcon& icon = item->icons[static_cast<size_t>(i)];
            const std::string& path =
                selected ? icon.selectedImage : (isEnabled() ? icon.normalImage : icon.disabledImage);
            DrawCentred(painter, LoadImage(path), w, half);
        }
        painter.drawText(upper, Qt::AlignCenter, text());
        break;
    }
    case MenuContainerItem::KIND_ICON_SWITCH: {
        std::vector<QImage> images;
        int total = 0;
        for (size_t i = 0; i < item->icons.size(); ++i) {
            const MenuContainerItemIcon& icon = item->icons[i];
            images.push_back(LoadImage(static_cast<int>(i) == switchSelect ? icon.selectedImage : icon.normalImage));
            total += images.back().width();
        }
        // The images form one strip that is centred as a whole: two of 16 pixels in a width of 100
        // start at x = 34 and x = 50. A strip wider than the button starts at 0 and is cut off on
        // the right. An image that failed to load has width 0 and takes no room.
        int x = std::max((w - total) / 2, 0);
        for (const QImage& img : images) {
            if (!img.isNull()) painter.drawImage(x, half, img);
            x += img.width();
        }
        painter.drawText(upper, Qt::AlignCenter, text());
        break;
    }
    case MenuContainerItem::KIND_EDIT:
        if (selected) {
            // Both corners are inclusive. With w = 200 and h = 60 the edit covers x 20 to 179 and
            // y 35 to 54, which leaves 20 pixels at each side and 5 above and below it in the
            // lower half.
            edit->setGeometry(QRect(QPoint(20, half + 5), QPoint(w - 21, 2 * half - 6)));
            edit->show();
            painter.drawText(upper, Qt::AlignCenter, text());
        } else {
            edit->hide();
            painter.drawText(full, Qt::AlignCenter, text());
        }
        break;
    case MenuContainerItem::KIND_TEXT_DLG: {
        int i = GetPropInt(viewModel, item->prop, 0);
        QString chosen;
        // An index outside the list leaves the text empty, so the lower half stays blank.
        if (i >= 0 && static_cast<size_t>(i) < item->texts.size()) chosen = Utf8(item->texts[static_cast<size_t>(i)]);
        painter.drawText(upper, Qt::AlignHCenter | Qt::AlignBottom, text());
        painter.save();
        painter.setPen(QColor(69, 144, 200));
        painter.drawText(QRect(0, half, w, half), Qt::AlignCenter, chosen);
        painter.restore();
        break;
    }
    }
}
