/*
 * Turns mouse drags and arrow keys into changes of a selected sub-range, and paints it as two
 * thumbs with a bar between. Painting also does the layout: paintEvent works out the thumb width,
 * track length and thumb rectangles that the mouse and key handlers read, so input before the
 * first paint moves nothing. A press picks the part under the cursor, and moves convert pixels
 * back to values. After a change, update() asks for the repaint that brings the rectangles into
 * line.
 */
#include "app/kit/RangeSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPolygon>

#include <cmath>

namespace {
// Rectangles from their edges, as the drawing code computes them.
QRect Edges(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }
// QRect::right() is the last column inside the rectangle, so the edge just past it is one more:
// Edges(0, 0, 12, 16) has right() 11 and EdgeRight 12.
int EdgeRight(const QRect& r) { return r.right() + 1; }
int EdgeBottom(const QRect& r) { return r.bottom() + 1; }
bool Contains(const QRect& r, const QPoint& p) {
    return p.x() >= r.left() && p.x() < EdgeRight(r) && p.y() >= r.top() && p.y() < EdgeBottom(r);
}
}  // namespace

CRangeSlider::CRangeSlider(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt erases no background for this widget, so paintEvent has to fill every pixel it is asked
    // for.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(16);
}

void CRangeSlider::SetLimits(double minimum, double maximum) {
    m_min = minimum;
    m_max = maximum;
    NormalizeRange();
    update();
}

void CRangeSlider::SetSelection(double left, double right) {
    m_left = left;
    m_right = right;
    NormalizeRange();
    update();
}

void CRangeSlider::GetSelection(double& left, double& right) const {
    left = m_left;
    right = m_right;
}

// Left is checked against the minimum and right against the maximum; the other end follows only if
// it would be passed. With limits 0 to 1, a selection of 5 to 6 becomes 1 to 1. Each signal goes
// out right after its write, so a directly connected slot can see one end moved and the other not
// yet.
void CRangeSlider::NormalizeRange() {
    if (m_min > m_left) {
        m_left = m_min;
        emit rangeChanged(0);
        if (m_left > m_right) {
            m_right = m_left;
            emit rangeChanged(1);
        }
    }
    if (m_right > m_max) {
        m_right = m_max;
        emit rangeChanged(1);
        if (m_left > m_right) {
            m_left = m_right;
            emit rangeChanged(0);
        }
    }
}

int CRangeSlider::ToPixel(double value) const {
    const double span = m_max - m_min;
    if (span == 0.0) return 0;
    return static_cast<int>((value - m_min) / span * m_trackLength + 0.5);
}

void CRangeSlider::paintEvent(QPaintEvent* event) {
    const int h = height();
    const int w = width();
    // At 224 by 16 pixels a thumb is 12 wide and the track 200. Values move over the width less
    // both thumbs, so equal ends put the thumbs side by side.
    const int t = (3 * h) / 4;
    m_thumbWidth = t;
    m_trackLength = w - 2 * t;

    // Drawn into an off-screen image and copied in one go, so dragging never flickers.
    QImage buffer(size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&buffer);
    const QPen black(Qt::black);
    p.setPen(black);
    p.setBrush(QColor(66, 96, 117));
    p.drawRect(Edges(0, 0, w, h).adjusted(0, 0, -1, -1));

    const int lp = ToPixel(m_left);
    const int rp = ToPixel(m_right);
    const QColor thumbFill(211, 225, 237);
    const QColor arrowFill(69, 132, 167);
    const QColor highlight = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);

    auto drawThumb = [&](int x0, bool dragged, QRect& stored, const QPolygon& arrow) {
        const QRect r = Edges(x0, 0, x0 + t, h);
        p.setPen(black);
        p.setBrush(thumbFill);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        stored = Edges(r.left() + 1, r.top() + 1, EdgeRight(r) - 2, EdgeBottom(r) - 2);
        if (!dragged) {
            const int l = stored.left(), tp = stored.top(), rt = EdgeRight(stored), bt = EdgeBottom(stored);
            p.setPen(QPen(highlight, 1));
            p.drawLine(l, bt, l, tp);
            p.drawLine(l, tp, rt, tp);
            p.setPen(QPen(shadow, 1));
            p.drawLine(rt, tp, rt, bt);
            p.drawLine(rt, bt, l, bt);
        }
        p.setPen(Qt::white);
        p.setBrush(arrowFill);
        p.drawPolygon(arrow);
    };
    drawThumb(lp, m_dragging && m_dragPart == 0, m_leftRect,
              QPolygon({QPoint(lp + t / 3, h / 3), QPoint(lp + t / 3, 2 * h / 3), QPoint(lp + 2 * t / 3, h / 2)}));
    drawThumb(rp + t, m_dragging && m_dragPart == 1, m_rightRect,
              QPolygon({QPoint(rp + t + 2 * t / 3, h / 3), QPoint(rp + t + 2 * t / 3, 2 * h / 3),
                        QPoint(rp + t + t / 3, h / 2)}));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(137, 184, 216));
    p.drawRect(Edges(lp + t + 1, 1, rp + t, h - 1));
    p.end();

    QPainter out(this);
    out.drawImage(event->rect(), buffer, event->rect());
}

void CRangeSlider::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    update();
    if (event->button() == Qt::LeftButton && !m_dragging) {
        const QPoint pt = event->pos();
        const QRect middle = Edges(EdgeRight(m_leftRect) + 1, 0, m_rightRect.left() - 1, height());
        // The index is the part number kept for the drag: 0 left, 1 right, 2 the selection between
        // them.
        const QRect* parts[3] = {&m_leftRect, &m_rightRect, &middle};
        for (int part = 0; part < 3; ++part) {
            const QRect& r = *parts[part];
            if (r.isEmpty() || !Contains(r, pt)) continue;
            m_dragging = true;
            m_dragPart = part;
            // Keeps how far from the part's centre it was gripped; without it the centre would
            // jump to the cursor on the first move.
            m_dragOffsetX = pt.x() - (r.left() + EdgeRight(r)) / 2;
            m_dragOffsetY = pt.y() - (r.top() + EdgeBottom(r)) / 2;
            if (isVisible()) grabMouse();
            break;
        }
    }
    QWidget::mousePressEvent(event);
}

void CRangeSlider::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging && m_trackLength > 0) {
        const double p = event->pos().x() - m_dragOffsetX;
        const double span = m_max - m_min;
        const double L = m_trackLength;
        const int t = m_thumbWidth;
        int what = 0;
        if (m_dragPart == 0) {
            // The left thumb's centre lies half a thumb past its track position. With t 12, a
            // track of 200 and limits 0 to 1, p 106 gives (106 - 6) / 200 = 0.5. The clamps below
            // stop it at the right end and at the minimum.
            m_left = (p - t / 2) / L * span + m_min;
            if (m_left >= m_right) m_left = m_right;
            if (m_left <= m_min) m_left = m_min;
            what = 0;
        } else if (m_dragPart == 1) {
            const double before = m_right;
            m_right = (p - (3 * t) / 2) / L * span + m_min;
            if (m_right <= m_left) m_right = m_left;
            if (m_right >= m_max) m_right = m_max;
            what = m_right != before ? 1 : 0;
        } else {
            const double c = (p - t) / L * span + m_min;
            const double width = m_right - m_left;
            m_left = c - width * 0.5;
            m_right = c + width * 0.5;
            // At a limit the whole selection is shifted, not cut: 0.5 wide and centred on 0.1 it
            // would start at -0.15, so it becomes 0 to 0.5.
            if (m_left <= m_min) {
                m_left = m_min;
                m_right = m_min + width;
            }
            if (m_right >= m_max) {
                m_right = m_max;
                m_left = m_max - width;
            }
            what = 2;
        }
        emit rangeChanged(what);
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void CRangeSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragging) {
        m_dragging = false;
        if (isVisible()) releaseMouse();
        update();
    }
    QWidget::mouseReleaseEvent(event);
}

void CRangeSlider::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && !(event->modifiers() & Qt::ControlModifier) &&
        m_trackLength > 0) {
        // One key press moves by the value of one pixel. On a track of 200 from 0 to 1 that is
        // 0.005, so 0.25 is position 50 and Right makes it 0.255. Both ends are rounded to whole
        // positions first.
        const double step = (m_max - m_min) / m_trackLength;
        if (step != 0.0) {
            const int lp = static_cast<int>((m_left - m_min) / step + 0.5);
            const int rp = static_cast<int>((m_right - m_min) / step + 0.5);
            const bool shift = event->modifiers() & Qt::ShiftModifier;
            const int d = key == Qt::Key_Left ? -1 : 1;
            const int newLeft = shift ? lp : lp + d;
            const int newRight = rp + d;
            // A move past either end of the track, or of the right end across the left, is dropped
            // whole, so the selection is not squeezed at a limit.
            if (newLeft >= 0 && newRight <= m_trackLength && newRight >= newLeft) {
                m_left = newLeft * step + m_min;
                m_right = newRight * step + m_min;
            }
            emit rangeChanged(shift ? 0 : 2);
            update();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void CRangeSlider::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void CRangeSlider::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}
