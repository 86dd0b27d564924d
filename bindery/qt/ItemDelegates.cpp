/*
 * Draws table cells and supplies the widgets that sit in them, from check boxes and combo boxes to
 * buttons and text editors, and paints images and title/content grids directly. For the widget
 * kinds, painting a cell can open its persistent editor, so editors appear as cells come into
 * view. Value editors load from the model's UserRole value. A user's change emits commitData, on
 * which the view calls setModelData, and the value goes back under EditRole. Buttons instead run a
 * command on the row's view model.
 */
#include "bindery/qt/ItemDelegates.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QWheelEvent>

#include "bindery/qt/QtValue.h"
#include "bindery/vm/ViewModelArray.h"
#include "bindery/vm/ViewModelHTable.h"

namespace {

// Dynamic property set on new text editors; while it is true, OnActive undoes the next selection.
const char kFirstShow[] = "firstshow";

// The cell less 1 pixel at the left and top and 2 at the right and bottom.
QRect EditorRect(const QRect& r) { return QRect(QPoint(r.left() + 1, r.top() + 1), QPoint(r.right() - 2, r.bottom() - 2)); }

// An invalid UserRole value means that the cell has nothing to edit, so createEditor returns null
// and no widget appears. A valid but empty value still gets an editor.
bool HasCellValue(const QModelIndex& index) {
    return index.model() && index.model()->data(index, Qt::UserRole).isValid();
}

QString TextOf(const base::Value& value) {
    return QString::fromUtf8(vm::ValueText(value).c_str());
}

void FillOptions(QComboBox* box, const QString& text) {
    for (const QString& part : text.split('\n')) box->addItem(part);
}

}  // namespace

// ---------------------------------------------------------------------------

QItemDelegateEx::QItemDelegateEx(QObject* parent) : QStyledItemDelegate(parent), autoOpen(true) {}

// Opening from paint gives widgets to drawn cells only. A cell that has one returns early, so the
// enabled state is taken from the model's flags when the editor opens. If createEditor gave null,
// the next paint tries again.
void QItemDelegateEx::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    QTableView* view = qobject_cast<QTableView*>(parent());
    if (!view || !index.isValid() || view->indexWidget(index)) return;
    bool editable = index.model()->flags(index) & Qt::ItemIsEditable;
    if (autoOpen) view->openPersistentEditor(index);
    if (QWidget* w = view->indexWidget(index)) w->setEnabled(editable);
}

// ---------------------------------------------------------------------------

CheckBoxDelegate::CheckBoxDelegate(QObject* parent) : QItemDelegate(parent) {}

void CheckBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QItemDelegate::paint(painter, option, index);
    if (QTableView* view = qobject_cast<QTableView*>(parent())) view->openPersistentEditor(index);
}

QWidget* CheckBoxDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (!HasCellValue(index)) return nullptr;
    QCheckBox* box = new QCheckBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QCheckBox::toggled, this, &CheckBoxDelegate::onSelectionChanged);
    return box;
}

void CheckBoxDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    QCheckBox* box = qobject_cast<QCheckBox*>(editor);
    if (!box) return;
    box->setChecked(index.model()->data(index, Qt::UserRole).toBool());
}

void CheckBoxDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    QCheckBox* box = qobject_cast<QCheckBox*>(editor);
    if (!box) return;
    model->setData(index, box->isChecked(), Qt::EditRole);
}

void CheckBoxDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const {
    QRect r = option.rect;
    // Moves the left edge so that the box sits near the middle: a cell 100 pixels wide gives a
    // shift of 45. Below 12 pixels the shift is 0 or less and the cell's rectangle is used
    // unchanged.
    int shift = r.width() / 2 - 5;
    if (shift > 0) r.setLeft(r.left() + shift);
    editor->setGeometry(r);
}

// One delegate serves the editors of a whole column, so sender() tells which box was toggled. The
// view answers commitData by calling setModelData for that editor.
void CheckBoxDelegate::onSelectionChanged() { emit commitData(qobject_cast<QWidget*>(sender())); }

// ---------------------------------------------------------------------------

ProgressBarDelegate::ProgressBarDelegate(QObject* parent) : QItemDelegateEx(parent) {}

QWidget* ProgressBarDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (!HasCellValue(index)) return nullptr;
    QProgressBar* bar = new QProgressBar(parent);
    bar->setAttribute(Qt::WA_DeleteOnClose);
    return bar;
}

void ProgressBarDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // toInt gives 0 for text that is no number. QProgressBar ignores values outside its range, 0
    // to 100 by default, so 150 leaves the bar as it was.
    if (QProgressBar* bar = qobject_cast<QProgressBar*>(editor)) bar->setValue(index.model()->data(index, Qt::UserRole).toInt());
}

void ProgressBarDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (QProgressBar* bar = qobject_cast<QProgressBar*>(editor)) model->setData(index, bar->value(), Qt::EditRole);
}

void ProgressBarDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const {
    editor->setGeometry(EditorRect(option.rect));
}

// ---------------------------------------------------------------------------

ImageDelegate::ImageDelegate(QObject* parent) : QAbstractItemDelegate(parent) {}

void ImageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!index.model()) return;
    QString text = index.model()->data(index, Qt::UserRole).toString();
    // Leaving on empty text also keeps n at 1 or more for the division below.
    if (text.isEmpty()) return;
    QStringList paths = text.split(',');
    int n = paths.size();
    int usable = option.rect.width() - 4;
    int slice = usable / n;
    // Four pixels plus the remainder of the division are shared between both sides. Width 104 with
    // 3 paths gives usable 100, slice 33 and a start (1 + 4) / 2 = 2 pixels from the left.
    int x = option.rect.left() + (usable % n + 4) / 2;
    for (const QString& path : paths) {
        QRect target(x, option.rect.top(), slice, option.rect.height());
        QPixmap pixmap(path);
        if (!pixmap.isNull())
            painter->drawPixmap(target, pixmap.scaled(target.size(), Qt::KeepAspectRatio, Qt::FastTransformation));
        x += slice;
    }
}

QSize ImageDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return QSize(32, 32); }

// ---------------------------------------------------------------------------

void ComboBoxNoWheel::wheelEvent(QWheelEvent* event) { event->accept(); }

ComboBoxDelegate::ComboBoxDelegate(vm::ViewModelArray* array, const std::string& optionsProp, QObject* parent,
                                   bool noWheel)
    : QItemDelegateEx(parent), optionsProp(optionsProp), array(array), noWheel(noWheel) {}

QWidget* ComboBoxDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (!HasCellValue(index)) return nullptr;
    // The no-wheel box accepts wheel events without acting on them, so scrolling over it changes
    // neither the choice nor the table's position.
    QComboBox* box = noWheel ? new ComboBoxNoWheel(parent) : new QComboBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    base::Value options;
    vm::ViewModel* row = array ? array->Get(index.row()) : nullptr;
    // A row's own options win; the array's property serves rows that have none. If neither is
    // found, the empty text still gives the box one blank item.
    bool found = row && row->HasProp(optionsProp) && row->GetPropW(optionsProp, options);
    if (!found && array) found = array->GetPropW(optionsProp, options);
    FillOptions(box, found ? TextOf(options) : QString());
    // activated fires for the user's choices and not for setCurrentIndex, so loading a value in
    // setEditorData is not written back.
    connect(box, qOverload<int>(&QComboBox::activated), this, &ComboBoxDelegate::onSelectionChanged);
    return box;
}

void ComboBoxDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    QComboBox* box = qobject_cast<QComboBox*>(editor);
    if (!box) return;
    QVariant value = index.model()->data(index, Qt::UserRole);
    // The value's type picks the mode: an int is an item index, other types are matched as exact
    // text. With options "red" and "blue", int 1 and text "blue" both select the second. An
    // unknown text gives -1, which clears the choice.
    if (value.type() == QVariant::Int)
        box->setCurrentIndex(value.toInt());
    else
        box->setCurrentIndex(box->findText(value.toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void ComboBoxDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    QComboBox* box = qobject_cast<QComboBox*>(editor);
    if (!box) return;
    // Tests the stored value the same way as setEditorData, so a cell that holds an index gets an
    // index back and a cell that holds text gets text.
    if (model->data(index, Qt::UserRole).type() == QVariant::Int)
        model->setData(index, box->currentIndex(), Qt::EditRole);
    else
        model->setData(index, box->currentText(), Qt::EditRole);
}

void ComboBoxDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const {
    editor->setGeometry(EditorRect(option.rect));
}

void ComboBoxDelegate::onSelectionChanged() { emit commitData(qobject_cast<QWidget*>(sender())); }

// ---------------------------------------------------------------------------

Button::Button(const QString& caption, vm::ViewModel* vm, const std::string& command, QWidget* parent)
    : QPushButton(caption, parent), viewModel(vm), command(command) {
    if (viewModel) viewModel->Ref();
}

Button::~Button() {
    if (viewModel) viewModel->Unref();
}

void Button::paintEvent(QPaintEvent* event) {
    // The command is asked again at each paint, so the button follows the row's state when
    // redrawn. setEnabled does nothing when the state is unchanged, so this does not cause endless
    // repaints.
    if (viewModel) setEnabled(viewModel->CanExecuteCommand(command, std::string()));
    QPushButton::paintEvent(event);
}

ButtonDelegate::ButtonDelegate(const std::string& caption, const std::string& command, vm::ViewModelArray* array,
                               QObject* parent)
    : QItemDelegateEx(parent), caption(caption), command(command), array(array) {}

QWidget* ButtonDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (!index.model()) return nullptr;
    // A model may keep the row's view model in internalPointer; where that is null, the row comes
    // from the array by number. The cast is unchecked, so this delegate must not be used with a
    // model that stores something else there.
    vm::ViewModel* row = static_cast<vm::ViewModel*>(index.internalPointer());
    if (!row && array) row = array->Get(index.row());
    if (!row || !row->HasCommand(command)) return nullptr;
    Button* button = new Button(QString::fromUtf8(caption.c_str()), row, command, parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAttribute(Qt::WA_DeleteOnClose);
    connect(button, &QPushButton::clicked, this, &ButtonDelegate::onClicked);
    return button;
}

void ButtonDelegate::setEditorData(QWidget* editor, const QModelIndex&) const {
    Button* button = qobject_cast<Button*>(editor);
    if (button && button->GetViewModel())
        button->setEnabled(button->GetViewModel()->CanExecuteCommand(command, std::string()));
}

void ButtonDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const {
    editor->setGeometry(EditorRect(option.rect));
}

void ButtonDelegate::onClicked() {
    Button* button = qobject_cast<Button*>(sender());
    if (!button || !button->GetViewModel()) return;
    vm::ViewModel* row = button->GetViewModel();
    row->Ref();  // the command may remove the row and close this editor
    std::string args;
    // The index is read before the command runs, because the command may move or remove the row.
    // Row 3 passes "3"; a row that is no ViewModelItem passes an empty text.
    if (vm::ViewModelItem* item = dynamic_cast<vm::ViewModelItem*>(row)) args = std::to_string(item->GetIndex());
    row->ExecuteCommand(command, args);
    row->Unref();
    // From here on the button is not touched, as the command may have closed it; the view is
    // reached through the delegate's parent.
    QObject* p = parent();
    QString cls = p ? p->metaObject()->className() : QString();
    if (cls.contains("QTreeView") || cls.contains("QTableView")) {
        if (QAbstractItemView* view = qobject_cast<QAbstractItemView*>(p)) view->viewport()->repaint();
    }
}

// ---------------------------------------------------------------------------

TableDelegate::TableDelegate(const std::string& propName, vm::ViewModelHTable* htable, QObject* parent)
    : QStyledItemDelegate(parent),
      titleWidgetAlign(Qt::AlignCenter),
      titleContentAlign(Qt::AlignCenter),
      propName(propName),
      htable(htable),
      array(nullptr) {}

TableDelegate::TableDelegate(const std::string& propName, vm::ViewModelArray* array, QObject* parent)
    : QStyledItemDelegate(parent),
      titleWidgetAlign(Qt::AlignCenter),
      titleContentAlign(Qt::AlignCenter),
      propName(propName),
      htable(nullptr),
      array(array) {}

void TableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.row() < 0 || index.column() < 0 || !index.model()) return;
    QStyleOptionViewItem background(option);
    initStyleOption(&background, index);
    // With the text cleared, the style paints the cell's background and selection but no text,
    // which is laid out by hand below.
    background.text.clear();
    QStyle* style = background.widget ? background.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, background.widget);

    QWidget* parentView = qobject_cast<QWidget*>(parent());
    QStyle* viewStyle = parentView ? parentView->style() : QApplication::style();
    QColor gridColour = static_cast<QRgb>(viewStyle->styleHint(QStyle::SH_Table_GridLineColor, &option, parentView));
    bool showGrid = true;
    Qt::PenStyle gridStyle = Qt::SolidLine;
    if (QTableView* view = qobject_cast<QTableView*>(parent())) {
        showGrid = view->showGrid();
        gridStyle = view->gridStyle();
        painter->setPen(index.model()->data(index, Qt::ForegroundRole).value<QColor>());
    }
    painter->save();
    QPen gridPen(QBrush(gridColour, Qt::SolidPattern), 0, gridStyle, Qt::SquareCap, Qt::BevelJoin);
    gridPen.setCosmetic(true);

    QRect r = option.rect;
    // The view draws no grid, so the cell frames itself. The text pen is put back after gridPen is
    // used, because drawText takes the painter's current pen.
    if (!showGrid) {
        r = QRect(QPoint(r.left() + 1, r.top()), QPoint(r.right() - 2, r.bottom() - 3));
        QPen text = painter->pen();
        painter->setPen(gridPen);
        painter->drawRect(r);
        painter->setPen(text);
    }

    base::Value value;
    if (htable) htable->GetCellProp(index.row(), index.column(), propName, value);
    else if (vm::ViewModel* row = array ? array->Get(index.row()) : nullptr) row->GetPropW(propName, value);
    QStringList parts = TextOf(value).split('\n');
    // Lines are read in pairs, title then content: "A\n1\nB" gives A over 1, then B over an empty
    // text. The padding keeps parts[i + 1] in range, and an empty text still gives one blank pair.
    if (parts.size() % 2) parts.append(QString());

    int h = r.height();
    int mid = r.top() + h / 2;
    int x = r.left();
    QFontMetrics metrics(option.font);
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        bool last = i + 2 >= parts.size();
        // A column takes the wider of its two texts plus 6 pixels. The last pair gets the rest of
        // the row, and so does the first one that does not fit; pairs after it are not drawn. With
        // r.left() 0, r.right() 100 and three pairs of 54-pixel texts, the first gets 60, the
        // second 40 and the third is dropped.
        int width = qMax(metrics.boundingRect(parts[i]).width(), metrics.boundingRect(parts[i + 1]).width()) + 6;
        if (x + width > r.right() || last) {
            width = r.right() - x;
            last = true;
        }
        painter->drawText(QRect(x + 2, r.top(), width - 4, h / 2), titleWidgetAlign, parts[i]);
        painter->drawText(QRect(x + 2, mid + 1, width - 4, h - h / 2 - 2), titleContentAlign, parts[i + 1]);
        x += width;
        if (last) break;
        QPen text = painter->pen();
        painter->setPen(gridPen);
        painter->drawLine(x, r.top(), x, r.bottom());
        painter->setPen(text);
    }
    painter->setPen(gridPen);
    painter->drawLine(r.left(), mid, r.right(), mid);
    painter->restore();
}

// ---------------------------------------------------------------------------

EditDelegate::EditDelegate(QObject* parent) : QItemDelegateEx(parent) {}

QWidget* EditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (!HasCellValue(index)) return nullptr;
    QLineEdit* edit = new QLineEdit(parent);
    edit->setAttribute(Qt::WA_DeleteOnClose);
    edit->setFocusPolicy(static_cast<Qt::FocusPolicy>(Qt::TabFocus | Qt::ClickFocus));
    edit->setProperty(kFirstShow, true);
    // textEdited reports typing but not setText, so loading a value does not commit it.
    connect(edit, &QLineEdit::textEdited, this, &EditDelegate::OnEditeChange);
    connect(edit, &QLineEdit::selectionChanged, this, &EditDelegate::OnActive);
    return edit;
}

void EditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    QLineEdit* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit || edit->hasFocus()) return;  // never overwrite what is being typed
    QString text = index.model()->data(index, Qt::UserRole).toString();
    if (edit->text() != text) edit->setText(text);
}

void EditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    QLineEdit* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit) return;
    model->setData(index, edit->text(), Qt::EditRole);
    // Reading back shows the model's form of the value, such as the old text after a refused edit.
    // While the edit has focus, setEditorData returns at once and typing is not disturbed.
    setEditorData(editor, index);
}

void EditDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const {
    editor->setGeometry(EditorRect(option.rect));
}

void EditDelegate::OnEditeChange(const QString&) { emit commitData(qobject_cast<QWidget*>(sender())); }

void EditDelegate::OnActive() {
    QLineEdit* edit = qobject_cast<QLineEdit*>(sender());
    if (!edit || !edit->property(kFirstShow).toBool()) return;
    // The flag drops first, because deselect emits selectionChanged again and would re-enter this
    // slot with the work still pending. Later selections by the user stay.
    edit->setProperty(kFirstShow, false);
    edit->deselect();
}

// ---------------------------------------------------------------------------

RichEditDelegate::RichEditDelegate(QObject* parent) : QItemDelegateEx(parent) {}

void RichEditDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (autoOpen) {
        QItemDelegateEx::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    opt.state &= ~QStyle::State_HasFocus;
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    QVariant background = index.model() ? index.model()->data(index, Qt::BackgroundRole) : QVariant();
    // Without a valid colour from the model, the fill is skipped and what is already painted stays
    // visible.
    if (background.canConvert<QColor>() && background.value<QColor>().isValid()) {
        QPixmap fill(textRect.size());
        fill.fill(background.value<QColor>());
        style->drawItemPixmap(painter, textRect, Qt::AlignCenter, fill);
    }
    QTextDocument doc;
    doc.setHtml(index.model() ? index.model()->data(index, Qt::DisplayRole).toString() : QString());
    painter->save();
    // The document draws from its own origin, so the painter moves to the text rectangle and the
    // clip is given in the moved coordinates. Text that is too long is cut off there.
    painter->translate(textRect.topLeft());
    painter->setClipRect(textRect.translated(-textRect.topLeft()));
    QAbstractTextDocumentLayout::PaintContext context;
    doc.documentLayout()->draw(painter, context);
    painter->restore();
}

QWidget* RichEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (!HasCellValue(index)) return nullptr;
    QTextEdit* edit = new QTextEdit(parent);
    edit->setAttribute(Qt::WA_DeleteOnClose);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setProperty(kFirstShow, true);
    // Unlike textEdited of a line edit, textChanged also fires when code sets the text, so
    // setEditorData has to block signals.
    connect(edit, &QTextEdit::textChanged, this, &RichEditDelegate::OnEditeChange);
    connect(edit, &QTextEdit::selectionChanged, this, &RichEditDelegate::OnActive);
    return edit;
}

void RichEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    QTextEdit* edit = qobject_cast<QTextEdit*>(editor);
    if (!edit) return;
    // The model's own value is no edit: written back, it would turn into its HTML form.
    bool blocked = edit->blockSignals(true);
    edit->setText(index.model()->data(index, Qt::UserRole).toString());
    edit->blockSignals(blocked);
}

void RichEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (QTextEdit* edit = qobject_cast<QTextEdit*>(editor)) model->setData(index, edit->toHtml(), Qt::EditRole);
}

void RichEditDelegate::OnEditeChange() { emit commitData(qobject_cast<QWidget*>(sender())); }

void RichEditDelegate::OnActive() {
    QTextEdit* edit = qobject_cast<QTextEdit*>(sender());
    if (!edit || !edit->property(kFirstShow).toBool()) return;
    edit->setProperty(kFirstShow, false);
    // textCursor returns a copy, so clearing its selection shows only after setTextCursor. That
    // call can raise selectionChanged again, which the lowered flag then ignores.
    QTextCursor cursor = edit->textCursor();
    cursor.clearSelection();
    edit->setTextCursor(cursor);
}
