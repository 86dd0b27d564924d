#pragma once
// The calculator window: its form, a frameless title bar of its own that drags
// the window and keeps Escape from closing it, and the binding to the
// calculator view model.
#include <QDialog>
#include <QRect>
#include <QObject>

namespace Ui {
class BitTimerDlg;
}

class QEvent;

// Event filter on the dialog and its title bar.
class CustomDlgTitle : public QObject {
    Q_OBJECT
public:
    CustomDlgTitle() = default;
    bool eventFilter(QObject* watched, QEvent* event) override;

    int offsetX = 0;
    int offsetY = 0;
    bool dragging = false;
    QWidget* dialog = nullptr;
    QWidget* titleWidget = nullptr;
    QWidget* maximizeButton = nullptr;
};

class BitTimerDlg : public QDialog {
    Q_OBJECT
public:
    explicit BitTimerDlg(QWidget* parent = nullptr);
    ~BitTimerDlg() override;

    Ui::BitTimerDlg* Form() const { return ui; }

    // Where a window goes that wants `wanted` and needs at least `minimum`:
    // never larger than the free area of its screen (what it loses comes out
    // of the scrolling tables), and moved as little as needed to lie inside it.
    static QRect FitToArea(const QSize& wanted, const QSize& minimum, const QRect& current, const QRect& area);
    // Sizes and places the window by FitToArea on its screen.
    void FitToScreen();

protected:
    void changeEvent(QEvent* event) override;
    // Every change of the contents' size (a group shown or hidden) refits the window.
    bool event(QEvent* event) override;

private:
    Ui::BitTimerDlg* ui;
    CustomDlgTitle title;
};
