#include "app/kit/ScrollHost.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>

namespace {

// Below this the host scrolls rather than asking its window for more room.
constexpr QSize kSmallest(240, 160);
// Room a window's frame and title bar take around its client area.
constexpr QSize kWindowFrame(16, 48);

bool IsOkOrCancel(const QWidget* w) {
    if (qobject_cast<const QDialogButtonBox*>(w)) return true;
    return qobject_cast<const QAbstractButton*>(w) &&
           (w->objectName() == QLatin1String("1") || w->objectName() == QLatin1String("2"));
}

bool HoldsOkOrCancel(QLayoutItem* item) {
    if (!item) return false;
    if (item->widget()) return IsOkOrCancel(item->widget());
    if (QLayout* layout = item->layout())
        for (int i = 0; i < layout->count(); ++i)
            if (HoldsOkOrCancel(layout->itemAt(i))) return true;
    return false;
}

}  // namespace

CScrollHost::CScrollHost(QWidget* body, QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("ScrollHost"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setWidget(body);
    body->installEventFilter(this);
}

bool CScrollHost::eventFilter(QObject* watched, QEvent* event) {
    // New texts (another language) or controls shown or hidden change what
    // the body asks for, and so what the host asks of the window around it.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

void CScrollHost::showEvent(QShowEvent* event) {
    // A window given back from the task bar shows what it showed.
    if (!event->spontaneous()) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
        verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    }
    QScrollArea::showEvent(event);
}

QSize CScrollHost::ScreenRoom(const QWidget* widget) {
    const QScreen* screen = widget ? widget->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return (screen->availableGeometry().size() - kWindowFrame).expandedTo(kSmallest);
}

QSize CScrollHost::sizeHint() const {
    const QWidget* body = widget();
    if (!body) return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    QSize want = body->sizeHint().expandedTo(body->minimumSizeHint()) + QSize(frame, frame);
    const QSize room = ScreenRoom(this);
    // A side that does not fit brings its scroll bar across the other side.
    if (want.height() > room.height()) want.rwidth() += verticalScrollBar()->sizeHint().width();
    if (want.width() > room.width()) want.rheight() += horizontalScrollBar()->sizeHint().height();
    return want.boundedTo(room);
}

QSize CScrollHost::minimumSizeHint() const {
    const QWidget* body = widget();
    if (!body) return QScrollArea::minimumSizeHint();
    const int frame = 2 * frameWidth();
    return body->minimumSizeHint().expandedTo(QSize(0, 0)).boundedTo(kSmallest) + QSize(frame, frame);
}

void MakeDialogScrollable(QDialog* dialog) {
    QLayout* content = dialog->layout();
    if (!content || dialog->findChild<CScrollHost*>(QString(), Qt::FindDirectChildrenOnly)) return;
    QLayoutItem* buttons = nullptr;
    if (auto* box = qobject_cast<QBoxLayout*>(content);
        box && box->direction() == QBoxLayout::TopToBottom && box->count() > 1 && HoldsOkOrCancel(box->itemAt(box->count() - 1)))
        buttons = box->takeAt(box->count() - 1);
    const QMargins margins = content->contentsMargins();
    // The body is sized by its host: a size fixed to the texts it had when
    // first shown would stay when another language changes them.
    if (content->sizeConstraint() == QLayout::SetFixedSize) content->setSizeConstraint(QLayout::SetDefaultConstraint);

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("ScrollBody"));
    body->setLayout(content);  // takes the layout and its controls off the dialog
    auto* host = new CScrollHost(body, dialog);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(host, 1);
    if (!buttons) return;
    auto* row = new QVBoxLayout;
    row->setContentsMargins(margins.left(), 0, margins.right(), margins.bottom());
    // A row taken out of a box layout is the row's own layout, or the item of a single widget.
    if (QLayout* l = buttons->layout()) row->addLayout(l);
    else row->addItem(buttons);
    outer->addLayout(row);
}
