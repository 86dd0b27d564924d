#pragma once
// Room for a page or a dialog body that may be larger than the space it gets:
// the body keeps at least its minimum size and scrolls, instead of being
// squeezed until texts lose lines and controls overlap. The host asks for the body's own size, but never for more than the
// screen has, and it never makes the window around it grow.
#include <QScrollArea>

class QDialog;

class CScrollHost : public QScrollArea {
    Q_OBJECT
public:
    explicit CScrollHost(QWidget* body, QWidget* parent = nullptr);

    QWidget* Body() const { return widget(); }

    // The body's size (with scroll bars where it will not fit), at most the
    // available screen area less room for the window's frame.
    QSize sizeHint() const override;
    // Small: below the body's size the host scrolls.
    QSize minimumSizeHint() const override;

    // The largest size a window may ask for on the screen it is on: the
    // available area less its frame and title bar.
    static QSize ScreenRoom(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Shown again (a page reopened, its tab chosen), the body starts at its
    // origin: a page the focus had scrolled far right or down would otherwise
    // open with its labels cut off on the left and its top out of sight.
    void showEvent(QShowEvent* event) override;
};

// Moves a dialog's laid-out controls into a scroll host that fills the
// dialog, so that a dialog taller or wider than the screen scrolls. The row
// of the OK and Cancel buttons, when it is the dialog's last row, stays
// outside, always in reach. Dialogs without a layout are left as they are.
void MakeDialogScrollable(QDialog* dialog);
