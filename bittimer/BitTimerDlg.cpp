/*
 * Builds a frameless dialog with a title bar of its own, binds it to a view model and keeps it
 * fitted to its layout and the screen. One event filter, installed on both the dialog and the bar,
 * supplies the dragging that the missing frame would offer and holds back Escape. Layout requests
 * and showing pass through event() to FitToScreen, which measures the window and leaves the
 * arithmetic to FitToArea.
 */
#include "bittimer/BitTimerDlg.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include "bindery/qt/BindingContext.h"
#include "bittimer/BitTimerApp.h"
#include "bittimer/BitTimerForm.h"
#include "bittimer/common/view_model/BitTimerViewModel.h"

BitTimerDlg::BitTimerDlg(QWidget* parent) : QDialog(parent), ui(new Ui::BitTimerDlg) {
    ui->setupUi(this);
    const QString titleText = QCoreApplication::translate("BitTimerDlg", "波特率计算器") +
                              QString::fromLatin1(" - V%1").arg(QCoreApplication::applicationVersion());

    if (QWidget* bar = ui->titlewidget) {
        title.dialog = this;
        title.titleWidget = bar;
        installEventFilter(&title);
        bar->installEventFilter(&title);
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        setStyleSheet(QString::fromLatin1("QDialog{border: 1px solid rgb(186, 200, 212);}"));
        // The rule names the bar's object name, so that it styles the bar alone and not the label
        // and button inside it.
        bar->setStyleSheet(QString::fromLatin1("#%1{background-color: #6b8eb9;\tborder-color: rgb(38, 59, 83);"
                                               "padding:0px;margin:1px;border:none;}")
                               .arg(bar->objectName()));
        QHBoxLayout* layout = new QHBoxLayout(bar);
        layout->setObjectName(QString::fromLatin1("layout_title"));
        layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        if (!titleText.isEmpty()) {
            layout->addSpacing(5);
            QLabel* caption = new QLabel(titleText, bar);
            caption->setObjectName(QString::fromLatin1("label_title"));
            caption->setFixedHeight(30);
            caption->setStyleSheet(QString::fromLatin1("font-size: 14px;font-style: bold;color: #ffffff"));
            layout->addWidget(caption);
        }
        QPushButton* close = new QPushButton(bar);
        close->setObjectName(QString::fromLatin1("button_close"));
        close->setFlat(true);
        close->setFixedSize(24, 20);
        const QString folder = bittimer::ProgramFolder();
        // Each arg() call fills every place with its number, so the folder and the image name are
        // given once for three pictures; the hover one becomes
        // <folder>/styles/light_btn_close_hover.png.
        close->setStyleSheet(
            QString::fromLatin1("QPushButton{border-style: none;border: 0px;border-image: url(%1/styles/%2.png);}"
                                "                               "
                                "QPushButton:hover{border-image: url(%1/styles/%2_hover.png);}"
                                "                               "
                                "QPushButton:pressed{border-image: url(%1/styles/%2_pressed.png);}")
                .arg(folder)
                .arg(QString::fromLatin1("light_btn_close")));
        connect(close, SIGNAL(clicked()), this, SLOT(close()));
        layout->addWidget(close, 0, Qt::AlignVCenter);
        // An empty label that keeps the button 4 pixels off the right edge.
        QLabel* margin = new QLabel(bar);
        margin->setFixedSize(4, 20);
        layout->addWidget(margin);
    }

    vm::BindingContext::CreateAndBind(this, BitTimerViewModel::Create());
}

BitTimerDlg::~BitTimerDlg() { delete ui; }

QRect BitTimerDlg::FitToArea(const QSize& wanted, const QSize& minimum, const QRect& current, const QRect& area) {
    // The minimum is applied last and so wins over the area: the window may become larger than the
    // screen, but never smaller than its layout allows.
    const QSize size = wanted.boundedTo(area.size()).expandedTo(minimum);
    QRect fit(current.topLeft(), size);
    // Right and bottom come first, left and top last, so a window that is too large keeps its top
    // left corner in view. In an area of 1024x500 at (0, 0), a window of 800x500 at (400, 100) has
    // its right edge at 1199 and its bottom at 599; moving them to 1023 and 499 puts it at (224,
    // 0).
    if (fit.right() > area.right()) fit.moveRight(area.right());
    if (fit.bottom() > area.bottom()) fit.moveBottom(area.bottom());
    if (fit.left() < area.left()) fit.moveLeft(area.left());
    if (fit.top() < area.top()) fit.moveTop(area.top());
    return fit;
}

void BitTimerDlg::FitToScreen() {
    QLayout* top = layout();
    QScreen* where = screen();
    if (!top || !where) return;
    const QRect fit = FitToArea(top->totalSizeHint(), top->totalMinimumSize(), frameGeometry(), where->availableGeometry());
    // Compared first, so a layout request that changes nothing does not set the size again.
    if (fit.size() != size()) setFixedSize(fit.size());
    // Before it shows, the window manager places it.
    if (isVisible() && fit.topLeft() != pos()) move(fit.topLeft());
}

bool BitTimerDlg::event(QEvent* event) {
    // QDialog handles the event first; the fitting follows it and leaves the result unchanged.
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) FitToScreen();
    return handled;
}

void BitTimerDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        return;
    }
    QWidget::changeEvent(event);
}

bool CustomDlgTitle::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && dialog) {
            dragging = true;
            // Global coordinates are needed because the window moves under the pointer. A press at
            // (500, 310) on a window at (400, 300) stores the offset (100, 10); a move to (520,
            // 330) then puts the window at (420, 320), so the grabbed point stays under the
            // pointer.
            const QPoint global = mouse->screenPos().toPoint();
            offsetX = global.x() - dialog->pos().x();
            offsetY = global.y() - dialog->pos().y();
            event->accept();
        }
        // The event is not swallowed: it goes on to the watched widget after the filter.
        break;
    }
    case QEvent::MouseButtonRelease:
        dragging = false;
        break;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The held button is checked besides the flag, so a release that never reached this filter
        // does not leave the window following the pointer.
        if (dragging && (mouse->buttons() & Qt::LeftButton) && dialog) {
            const QPoint global = mouse->screenPos().toPoint();
            dialog->move(global.x() - offsetX, global.y() - offsetY);
            event->accept();
        }
        break;
    }
    case QEvent::KeyPress:
        // Escape would reject the dialog; the window closes only by its button.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) return true;
        break;
    case QEvent::WindowStateChange:
        event->accept();
        // Returning true keeps the event from the watched widget, so the dialog's changeEvent does
        // not get it.
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
