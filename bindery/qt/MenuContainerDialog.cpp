/*
 * Builds, places and paints a pop-up grid of choices and links it to one property of a view model.
 * SetMenuContainerItem takes the entry and the model, lays out the buttons and checks the one
 * matching the property. A click writes the button's position into the property and closes the
 * panel, while a change made elsewhere comes back through OnEvent and moves the selection. The
 * frame half handles the outline, the pointer and outside presses. The mask depends on size and
 * pointer position, so it must be generated again after either changes.
 */
#include "bindery/qt/MenuContainerDialog.h"

#include <QApplication>
#include <QBitmap>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cstdlib>

#include "bindery/base/Log.h"
#include "bindery/qt/MenuContainerItem.h"
#include "bindery/qt/QtValue.h"
#include "bindery/qt/WidgetHelpers.h"
#include "bindery/vm/ViewModel.h"

namespace {

using vm::Utf8;

// Rounds up for non-negative a: 7 choices in 3 columns give (7 + 2) / 3 = 3 rows. A divisor of
// zero or less yields 0.
int CeilDiv(int a, int b) { return b > 0 ? (a + b - 1) / b : 0; }

}  // namespace

void FixValue(int& value, int low, int high) {
    if (value < low) value = low;
    if (value > high) value = high;
}

// ---- frame ----------------------------------------------------------------------------

MenuContainerFrame::MenuContainerFrame(QWidget* parent, bool closeIfClickOutside)
    : QFrame(parent), triangleX(0), triangleY(0), closed(false) {
    // Installed on the application, because a press outside the panel is delivered to some other
    // widget and would not reach the panel's own handlers.
    if (closeIfClickOutside && qApp) qApp->installEventFilter(this);
    resize(width() + kMenuPointerStrip, height());
    OnSizeChange();
    borderColor = QColor(82, 98, 112);
    fillColor = QColor(46, 54, 61);
}

// Removing a filter that was not installed does nothing, so the constructor's flag need not be
// remembered.
MenuContainerFrame::~MenuContainerFrame() {
    if (qApp) qApp->removeEventFilter(this);
}

// QWidget::close is not virtual, so a call through a QWidget pointer bypasses this flag. The flag
// is set first so that a nested call returns at once.
bool MenuContainerFrame::close() {
    if (closed) return true;
    closed = true;
    return QFrame::close();
}

// Centres the pointer and discards any shift made by SetAlignRect. A panel 100 wide and 60 high
// gets triangleX 95 and triangleY 25, with the tip 5 lower at 30.
void MenuContainerFrame::OnSizeChange() {
    triangleX = width() - kMenuPointerStrip;
    triangleY = (height() - 10) / 2;
    GenerateMask();
}

// Pixels outside the mask are neither shown nor clickable, so the strip beside the pointer belongs
// to whatever lies beneath.
void MenuContainerFrame::GenerateMask() {
    if (width() <= 0 || height() <= 0) return;
    QBitmap mask(size());
    mask.fill(Qt::color0);
    {
        // The inner block ends the painter before setMask reads the bitmap.
        QPainter painter(&mask);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::color1);
        painter.drawRoundedRect(QRect(0, 0, width() - kMenuPointerStrip, height()), 2, 2);
        PaintTriangle(painter, triangleX, triangleY, false);
    }
    setMask(mask);
}

// Fills with the brush the caller has set; the save and restore pairs keep the caller's pen
// unchanged.
void MenuContainerFrame::PaintTriangle(QPainter& painter, int x, int y, bool withBorder) {
    QPolygon triangle;
    triangle << QPoint(x, y) << QPoint(x + 5, y + 5) << QPoint(x, y + 11);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(triangle);
    painter.restore();
    if (!withBorder) return;
    painter.save();
    // The joint with the body is painted over in the fill colour.
    painter.setPen(fillColor);
    painter.drawLine(QPoint(x, y), QPoint(x, y + 11));
    painter.setPen(borderColor);
    painter.drawLine(QPoint(x, y), QPoint(x + 5, y + 5));
    painter.drawLine(QPoint(x + 5, y + 5), QPoint(x, y + 11));
    painter.restore();
}

void MenuContainerFrame::PaintFrame(QPainter& painter) {
    painter.setPen(borderColor);
    painter.setBrush(QBrush(fillColor));
    // A one-pixel outline reaches one pixel past its rectangle. At width 100 the rectangle is 94
    // wide and its right line falls on x 94, the last column left of the strip; the pointer starts
    // on that same line and opens it.
    painter.drawRoundedRect(QRect(0, 0, width() - 6, height() - 1), 2, 2);
    PaintTriangle(painter, triangleX - 1, triangleY, true);
}

void MenuContainerFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintFrame(painter);
}

void MenuContainerFrame::SetAlignRect(const QRect& r) {
    // Starts again from the centred pointer, so repeated calls do not add up their shifts.
    OnSizeChange();
    alignRect = r;
    // The panel's top is level with r's top, so the pointer moves from the panel's middle to r's.
    // With heights 100 and 30, triangleY goes from 45 to 45 - 35 = 10, and the tip at 15 is the
    // middle of r.
    triangleY -= (height() - r.height()) / 2;
    GenerateMask();
    // In the coordinates the panel moves in: its parent's, or the screen's.
    QPoint global(r.left() - width() - 2, r.top());
    QPoint p = parentWidget() ? parentWidget()->mapFromGlobal(global) : global;
    int x = p.x(), y = p.y();
    const int y0 = y;
    // The pointer moves against the panel so that it still faces the button: at y = -20 the panel
    // goes down by 20 and the pointer up by 20.
    if (y < 0) {
        triangleY += y;
        y = 0;
    }
    // With a parent 300 high, a panel 100 high at y = 240 goes up by 40 and its pointer down by
    // 40. Without a parent there is no lower limit.
    if (parentWidget() && y + height() > parentWidget()->height()) {
        int up = y + height() - parentWidget()->height();
        y -= up;
        triangleY += up;
    }
    if (y != y0) GenerateMask();
    // Must come before alignLocal is computed, since mapFromGlobal uses the panel's present
    // position.
    move(x, y);
    // The button faced, in the panel's own coordinates: the window carries both along when it
    // moves, so a press on the button is still known as one.
    alignLocal = QRect(mapFromGlobal(r.topLeft()), r.size());
}

bool MenuContainerFrame::eventFilter(QObject* watched, QEvent* event) {
    if (!closed && event->type() == QEvent::MouseButtonPress) {
        QMouseEvent* me = static_cast<QMouseEvent*>(event);
        // The event's local position refers to the widget that received the press, so the global
        // one is converted instead.
        QPoint local = mapFromGlobal(me->globalPos());
        // A press on the button the panel faces starts a click on the entry that opened
        // it, which keeps the panel: closing here would undo that click halfway.
        if (!QRect(0, 0, width(), height()).contains(local) && !alignLocal.contains(local)) close();
    }
    // The press always goes on to its receiver.
    return QFrame::eventFilter(watched, event);
}

// ---- panel ----------------------------------------------------------------------------

MenuContainerDialog::MenuContainerDialog(QWidget* parent, bool closeIfClickOutside)
    : MenuContainerFrame(parent, closeIfClickOutside),
      cellMinWidth(45),
      marginLeft(12),
      marginRight(12),
      marginUp(12),
      marginDown(12),
      cellPadHeight(20),
      cellPadWidth(15),
      item(nullptr),
      viewModel(nullptr),
      group(nullptr),
      cellHeight(30),
      emptyCells(0) {}

MenuContainerDialog::~MenuContainerDialog() {
    if (item) item->Unref();
    item = nullptr;
    if (viewModel) {
        vm::ViewModel* vm = viewModel;
        // Cleared before unsubscribing and releasing, so that a call made meanwhile finds no
        // model.
        viewModel = nullptr;
        vm->Off("prop-changed", this);
        vm->Unref();
    }
}

// A missing key leaves its field as it was, so on a reused panel the earlier value stays. Text
// that does not start with a number becomes 0 through atoi.
void MenuContainerDialog::InitOption(MenuContainerItem* source) {
    if (!source) return;
    const struct {
        const char* key;
        int* field;
    } keys[] = {{"dlg_cell_min_width", &cellMinWidth}, {"dlg_margin_left", &marginLeft},
                {"dlg_margin_right", &marginRight},   {"dlg_margin_up", &marginUp},
                {"dlg_margin_down", &marginDown},     {"dlg_cell_pad_height", &cellPadHeight},
                {"dlg_cell_pad_width", &cellPadWidth}};
    for (const auto& k : keys) {
        auto it = source->options.find(k.key);
        if (it != source->options.end()) *k.field = std::atoi(it->second.c_str());
    }
}

void MenuContainerDialog::SetMenuContainerItem(MenuContainerItem* entry, vm::ViewModel* vm) {
    // Held while shown: the container may drop its menu before this panel goes.
    if (entry != item) {
        // The new entry is referenced before the old one is released, because the old one may hold
        // the last other reference to it.
        if (entry) entry->Ref();
        if (item) item->Unref();
        item = entry;
    }
    InitOption(entry);
    if (vm != viewModel) {
        if (viewModel) {
            // Unsubscribing comes before the release, which may destroy the model.
            viewModel->Off("prop-changed", this);
            viewModel->Unref();
        }
        viewModel = vm;
        if (viewModel) {
            viewModel->Ref();
            viewModel->On("prop-changed", this);
        }
    }
    // Must exist before CreateDlg, because ReserveButtonNumber adds a button to the group only
    // when it creates it.
    if (!group) {
        group = new QButtonGroup(this);
        group->setExclusive(true);
    }
    CreateDlg();
    // Needs the buttons that CreateDlg has just made; SetSelect ignores an index without a button.
    if (item) SetSelect(GetPropInt(viewModel, item->prop, 0));
    // CreateDlg has resized the panel, so pointer and mask are brought to the new size.
    OnSizeChange();
}

int MenuContainerDialog::ChoiceCount() const {
    if (!item) return 0;
    if (item->kind == MenuContainerItem::KIND_ICON_DLG) return static_cast<int>(item->icons.size());
    if (item->kind == MenuContainerItem::KIND_TEXT_DLG) return static_cast<int>(item->texts.size());
    return 0;
}

// A bad index, or an image that cannot be loaded, measures 0 by 0; the cell then falls back to
// minimum width and padding.
void MenuContainerDialog::GetCellNeedWidthHeight(int index, int& w, int& h) {
    w = 0;
    h = 0;
    if (!item || index < 0) return;
    size_t i = static_cast<size_t>(index);
    if (item->kind == MenuContainerItem::KIND_ICON_DLG && i < item->icons.size()) {
        QImage img(Utf8(item->icons[i].normalImage));
        w = img.width();
        h = img.height();
    } else if (item->kind == MenuContainerItem::KIND_TEXT_DLG && i < item->texts.size()) {
        QFontMetrics metrics(font());
        w = metrics.horizontalAdvance(Utf8(item->texts[i]));
        h = metrics.height();
    }
}

// Choices run row by row, so column c holds c, c + columns and so on. Seven icons with iconRows 3
// make 3 columns and 3 rows: column 0 holds 0, 3 and 6, and two cells stay empty.
void MenuContainerDialog::CreateDlg() {
    int n = ChoiceCount();
    int columns = 1;
    if (item && item->kind == MenuContainerItem::KIND_ICON_DLG) {
        // Clamped in a local copy; the shared entry keeps its own value.
        int rows = item->iconRows;
        FixValue(rows, 1, 20);
        // A panel without icons still has one column, so that nothing divides by zero.
        columns = std::max(1, CeilDiv(n, rows));
    } else if (item && item->kind == MenuContainerItem::KIND_TEXT_DLG) {
        columns = item->textColumns;
        FixValue(columns, 1, 5);
    }
    // Recomputed from the columns, so iconRows is an upper limit: 5 icons with iconRows 4 give 2
    // columns and then only 3 rows.
    const int rows = CeilDiv(n, columns);
    std::vector<int> widths(static_cast<size_t>(n), 0), heights(static_cast<size_t>(n), 0);
    int tallest = 0;
    for (int i = 0; i < n; ++i) {
        GetCellNeedWidthHeight(i, widths[static_cast<size_t>(i)], heights[static_cast<size_t>(i)]);
        tallest = std::max(tallest, heights[static_cast<size_t>(i)]);
    }
    columnWidths.clear();
    // Columns without a choice are dropped: 2 texts with textColumns 5 give two columns and no
    // empty cells.
    for (int c = 0; c < columns && c < n; ++c) {
        // The minimum applies before padding, so with the default 45 and 15 no column is narrower
        // than 60.
        int widest = cellMinWidth;
        for (int i = c; i < n; i += columns) widest = std::max(widest, widths[static_cast<size_t>(i)]);
        columnWidths.push_back(widest + cellPadWidth);
    }
    cellHeight = cellPadHeight + tallest;
    int total = 0;
    for (int w : columnWidths) total += w;
    resize(marginLeft + marginRight + kMenuPointerStrip + total, marginUp + marginDown + cellHeight * rows);
    ReserveButtonNumber(static_cast<unsigned>(n));
    // Clears what an earlier layout left; buttons beyond the new count then stay hidden.
    ReInit();
    int x = marginLeft;
    for (size_t c = 0; c < columnWidths.size(); ++c) {
        int y = marginUp;
        for (int i = static_cast<int>(c); i < n; i += columns) {
            QPushButton* button = buttons[static_cast<size_t>(i)];
            // One pixel less than the cell each way leaves the gap that paintEvent shows as a grid
            // line.
            button->setGeometry(x, y, columnWidths[c] - 1, cellHeight - 1);
            SetBtContent(button, i, columnWidths[c], tallest);
            button->setCheckable(true);
            button->show();
            y += cellHeight;
        }
        x += columnWidths[c];
    }
    emptyCells = static_cast<int>(columnWidths.size()) * rows - n;
}

// The pool only grows. Buttons are children of the panel, which deletes them, and button i stands
// for choice i in each layout.
void MenuContainerDialog::ReserveButtonNumber(unsigned count) {
    while (buttons.size() < count) {
        QPushButton* button = new QPushButtonWithBorder(this);
        if (group) group->addButton(button);
        button->setStyleSheet(styleSheet());
        connect(button, &QPushButton::clicked, this, &MenuContainerDialog::OnButtonClick);
        buttons.push_back(button);
    }
}

void MenuContainerDialog::ReInit() {
    for (QPushButton* button : buttons) {
        button->setText(QString());
        button->setIcon(QIcon());
        button->hide();
    }
}

void MenuContainerDialog::SetBtContent(QPushButton* button, int index, int w, int h) {
    if (!button || !item || index < 0) return;
    size_t i = static_cast<size_t>(index);
    if (item->kind == MenuContainerItem::KIND_ICON_DLG && i < item->icons.size()) {
        button->setIcon(QIcon(Utf8(item->icons[i].normalImage)));
        // The size is an upper bound: QIcon shrinks a larger pixmap to fit but does not enlarge a
        // smaller one.
        button->setIconSize(QSize(w, h));
    } else if (item->kind == MenuContainerItem::KIND_TEXT_DLG && i < item->texts.size()) {
        button->setText(Utf8(item->texts[i]));
    }
}

void MenuContainerDialog::SetSelect(int index) {
    if (index < 0 || static_cast<size_t>(index) >= buttons.size()) return;
    QPushButton* button = buttons[static_cast<size_t>(index)];
    if (button->isChecked()) return;
    if (item && item->kind == MenuContainerItem::KIND_ICON_DLG) {
        // Must run before setChecked: the exclusive group then unchecks the old button, and it
        // could no longer be found to get its normal icon back.
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isChecked()) buttons[i]->setIcon(QIcon(GetIconPath(static_cast<int>(i), 0)));
        button->setIcon(QIcon(GetIconPath(index, 1)));
    }
    button->setChecked(true);
    // The highlight is drawn by the panel around the button, so repainting the button alone would
    // not move it.
    update();
}

QString MenuContainerDialog::GetIconPath(int index, int type) const {
    if (!item || index < 0 || static_cast<size_t>(index) >= item->icons.size()) return QString();
    const MenuContainerItemIcon& icon = item->icons[static_cast<size_t>(index)];
    switch (type) {
    case 1: return Utf8(icon.selectedImage);
    case 2: return Utf8(icon.disabledImage);
    case 3: return Utf8(icon.extraImage);
    default: return Utf8(icon.normalImage);
    }
}

void MenuContainerDialog::OnButtonClick(bool) {
    QPushButton* bt = qobject_cast<QPushButton*>(sender());
    BINDERY_CHECK_TEXT(bt != NULL, "bt != NULL", );
    auto it = std::find(buttons.begin(), buttons.end(), bt);
    if (it == buttons.end()) return;
    // The position in the pool is the choice's index, as CreateDlg fills button i with choice i.
    if (item && viewModel) viewModel->SetPropW(item->prop, base::Value(static_cast<int>(it - buttons.begin())));
    close();
}

bool MenuContainerDialog::OnEvent(events::Event* e) {
    if (!e || !item || e->GetType() != "prop-changed") return false;
    const base::Value& name = e->GetParam("name");
    // The type is tested before Str is read, and changes to other properties are ignored.
    if (name.Type() != base::Value::TYPE_STRING || !name.Str() || item->prop != name.Str()) return false;
    SetSelect(GetPropInt(viewModel, item->prop, 0));
    return false;
}

QRect MenuContainerDialog::EmptyCellsRect() const {
    int last = std::max(item ? static_cast<int>(item->icons.size()) : 0, item ? static_cast<int>(item->texts.size()) : 0) - 1;
    if (emptyCells <= 0 || last < 0 || static_cast<size_t>(last) >= buttons.size()) return QRect();
    QRect b = buttons[static_cast<size_t>(last)]->geometry();
    // QRect::right is the last pixel inside the button, so + 1 is the grid line and + 2 the first
    // pixel of the next cell.
    return QRect(b.right() + 2, b.top(), (b.width() + 1) * emptyCells, b.height() + 1);
}

// The order matters, as each layer covers the one before: frame, grid background, empty cells,
// highlight. The background is one rectangle in the border colour, seen as lines between the
// buttons. With default margins and columns totalling 120 the panel is 149 wide, and the rectangle
// ends at 131, one pixel past the last button.
void MenuContainerDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintFrame(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(borderColor);
    painter.drawRect(QRect(QPoint(marginLeft - 1, marginUp - 1),
                           QPoint(width() - 6 - marginRight, height() - 1 - marginDown)));
    QRect empty = EmptyCellsRect();
    if (!empty.isNull()) painter.fillRect(empty, fillColor);
    for (QPushButton* button : buttons) {
        if (!button->isChecked() || !button->isVisible()) continue;
        // Child buttons paint after the panel and cover the middle, leaving a ring one pixel wide.
        painter.fillRect(button->geometry().adjusted(-1, -1, 1, 1), QColor(142, 192, 223));
        break;
    }
}
