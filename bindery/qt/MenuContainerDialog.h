#pragma once
// The pop-up panel of a menu container: a dark rounded frame with a pointer
// on its right edge facing the entry's button, holding a grid of checkable
// choices (texts or icons). A choice writes its index into the entry's
// property and closes the panel; a press outside the panel closes it too, except one on
// the button the panel faces.
#include <QColor>
#include <QFrame>
#include <QPushButton>
#include <QRect>
#include <vector>

#include "bindery/base/Export.h"
#include "bindery/events/Event.h"

class QButtonGroup;
class QPainter;
class MenuContainerItem;

namespace vm {
class ViewModel;
}

// Width of the pointer strip on the right of every panel.
const int kMenuPointerStrip = 5;

class BINDERY_API MenuContainerFrame : public QFrame {
    Q_OBJECT
public:
    MenuContainerFrame(QWidget* parent, bool closeIfClickOutside);
    ~MenuContainerFrame() override;

    // Closes once; later calls only return true.
    bool close();
    void OnSizeChange();
    void GenerateMask();
    void PaintTriangle(QPainter& painter, int x, int y, bool withBorder);
    // Places the panel left of r (global coordinates) with its pointer facing
    // r's middle, kept inside the parent.
    void SetAlignRect(const QRect& r);

    int TriangleX() const { return triangleX; }
    int TriangleY() const { return triangleY; }
    bool IsClosed() const { return closed; }

    QColor borderColor;
    QColor fillColor;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void PaintFrame(QPainter& painter);

    QRect alignRect;
    QRect alignLocal;  // alignRect in the panel's coordinates as it was placed
    int triangleX;
    int triangleY;
    bool closed;
};

class BINDERY_API QPushButtonWithBorder : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};

class BINDERY_API MenuContainerDialog : public MenuContainerFrame, public events::EventListener {
    Q_OBJECT
public:
    MenuContainerDialog(QWidget* parent, bool closeIfClickOutside);
    ~MenuContainerDialog() override;

    // Reads the layout options present in the item's options.
    void InitOption(MenuContainerItem* item);
    void SetMenuContainerItem(MenuContainerItem* item, vm::ViewModel* viewModel);
    void CreateDlg();
    void GetCellNeedWidthHeight(int index, int& width, int& height);
    void ReserveButtonNumber(unsigned count);
    void ReInit();
    void SetBtContent(QPushButton* button, int index, int width, int height);
    void SetSelect(int index);
    // type 1 selected, 2 disabled, 3 extra, else normal; empty when there is none.
    QString GetIconPath(int index, int type) const;
    bool OnEvent(events::Event* event) override;

    MenuContainerItem* Item() const { return item; }
    const std::vector<QPushButton*>& Buttons() const { return buttons; }
    const std::vector<int>& ColumnWidths() const { return columnWidths; }
    int CellHeight() const { return cellHeight; }
    int EmptyCells() const { return emptyCells; }
    // The rectangle that paints over the grid where the last row has no choices.
    QRect EmptyCellsRect() const;

    int cellMinWidth;
    int marginLeft;
    int marginRight;
    int marginUp;
    int marginDown;
    int cellPadHeight;
    int cellPadWidth;

public slots:
    void OnButtonClick(bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Number of choices: icons of an icon panel, texts of a text panel.
    int ChoiceCount() const;

    MenuContainerItem* item;   // one reference held
    vm::ViewModel* viewModel;  // one reference held
    std::vector<QPushButton*> buttons;
    QButtonGroup* group;
    std::vector<int> columnWidths;
    int cellHeight;
    int emptyCells;
};

// Clamps value in place: first up to low, then down to high.
BINDERY_API void FixValue(int& value, int low, int high);
