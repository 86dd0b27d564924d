/*
 * Supplies the painting and the cell editors that item views use. The view drives an editor in a
 * fixed cycle: createEditor builds the widget, updateEditorGeometry places it, setEditorData loads
 * it from the model, and setModelData writes the user's value back. The delegates built on
 * QItemDelegateEx share its step of opening that editor while painting; the check box, image and
 * table delegates stand outside it. One delegate object serves many cells, so its fields describe
 * the whole column or view and not a single cell. The collections passed in are plain pointers
 * that must outlive the delegate's use of them.
 */
#pragma once
// Cell delegates of the item models over view models: check boxes, progress
// bars, images, combo boxes, command buttons, two-row tables, line edits and
// rich-text edits. Cells are read with Qt::UserRole and written with Qt::EditRole.
#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QItemDelegate>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <string>

#include "bindery/base/Export.h"

namespace vm {
// Forward declarations are enough because only pointers to these classes appear here; code that
// calls into them needs their own headers.
class ViewModel;
class ViewModelArray;
class ViewModelHTable;
}  // namespace vm

// In table views, opens the cell's editor as a permanent cell widget the first
// time the cell is painted, disabled on read-only cells.
class BINDERY_API QItemDelegateEx : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit QItemDelegateEx(QObject* parent = nullptr);
    // A subclass that overrides paint replaces this step as well, and gets the permanent editor
    // only if it calls this version.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // There is no default here, so the constructor has to set it before the first paint reads it.
    bool autoOpen;
};

// Derives from QItemDelegate and not from QItemDelegateEx, so painting a cell does not go through
// the step that opens permanent editors.
class BINDERY_API CheckBoxDelegate : public QItemDelegate {
    Q_OBJECT
public:
    explicit CheckBoxDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private slots:
    // Carries no argument, and the class has no field that remembers an editor, so the origin of
    // the signal must be found at run time, as with QObject::sender().
    void onSelectionChanged();
};

// Inherits paint from QItemDelegateEx, so its editor is opened by the first paint of the cell in a
// table view.
class BINDERY_API ProgressBarDelegate : public QItemDelegateEx {
    Q_OBJECT
public:
    explicit ProgressBarDelegate(QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Overrides no createEditor, and the one in QAbstractItemDelegate returns null, so these cells get
// no editor. Without Q_OBJECT the class cannot declare signals or slots of its own.
class BINDERY_API ImageDelegate : public QAbstractItemDelegate {
public:
    explicit ImageDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Pure virtual in QAbstractItemDelegate, as paint is, so both must stay defined for the class
    // to be instantiable.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A combo box that ignores the mouse wheel.
class BINDERY_API ComboBoxNoWheel : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBoxNoWheel(QWidget* parent = nullptr) : QComboBox(parent) {}

protected:
    // QComboBox can step its current entry on a wheel turn; over an editor that stays open in a
    // cell, scrolling the table would then change data.
    void wheelEvent(QWheelEvent* event) override;
};

class BINDERY_API ComboBoxDelegate : public QItemDelegateEx {
    Q_OBJECT
public:
    ComboBoxDelegate(vm::ViewModelArray* array, const std::string& optionsProp, QObject* parent, bool noWheel);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private slots:
    void onSelectionChanged();

private:
    std::string optionsProp;
    vm::ViewModelArray* array;  // not owned
    bool noWheel;
};

// The editor of ButtonDelegate: enabled while its command can run.
class BINDERY_API Button : public QPushButton {
    Q_OBJECT
public:
    // Holds one reference of viewModel.
    Button(const QString& caption, vm::ViewModel* viewModel, const std::string& command, QWidget* parent);
    ~Button() override;
    // Borrowed pointer without a reference added: a caller that keeps it longer than the button
    // must take its own.
    vm::ViewModel* GetViewModel() const { return viewModel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The reference held keeps this item alive even when its row leaves the collection before the
    // button is destroyed.
    vm::ViewModel* viewModel;
    std::string command;
};

// Overrides no setModelData: a press is handled through onClicked, not by committing an edited
// value.
class BINDERY_API ButtonDelegate : public QItemDelegateEx {
    Q_OBJECT
public:
    ButtonDelegate(const std::string& caption, const std::string& command, vm::ViewModelArray* array, QObject* parent);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private slots:
    void onClicked();

private:
    std::string caption;
    std::string command;
    vm::ViewModelArray* array;  // not owned
};

// Paints a cell as pairs of texts (upper, lower) from a newline-separated property.
class BINDERY_API TableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The two constructors differ only in the pointer type of the second argument, so a bare
    // nullptr there is ambiguous and does not compile.
    TableDelegate(const std::string& propName, vm::ViewModelHTable* htable, QObject* parent);
    TableDelegate(const std::string& propName, vm::ViewModelArray* array, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Neither alignment has a default here, so both constructors must set the two of them.
    int titleWidgetAlign;
    int titleContentAlign;

private:
    std::string propName;
    vm::ViewModelHTable* htable;  // not owned
    vm::ViewModelArray* array;    // not owned
};

class BINDERY_API EditDelegate : public QItemDelegateEx {
    Q_OBJECT
public:
    explicit EditDelegate(QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private slots:
    // Takes the new text as QLineEdit's text signals deliver it, but not the cell it belongs to.
    void OnEditeChange(const QString& text);
    void OnActive();
};

class BINDERY_API RichEditDelegate : public QItemDelegateEx {
    Q_OBJECT
public:
    explicit RichEditDelegate(QObject* parent = nullptr);
    // Replaces the inherited paint, so changes to QItemDelegateEx::paint reach these cells only if
    // this version calls it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private slots:
    // QTextEdit::textChanged has no argument, unlike the line edit's signal, so the text has to be
    // read from the widget.
    void OnEditeChange();
    void OnActive();
};
