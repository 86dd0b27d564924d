/*
 * Draws variables as blocks over a bit ruler and turns mouse drags into new start bits and
 * lengths. The canvas does the painting and hit testing, but blocks, selection and zoom live in
 * CDataVarTrack, which the canvas reads and writes as a friend. A drag changes the block in place
 * and then emits BlockChanged. The slider and the scroll bar take another path: they change
 * m_zoom, and ApplyView repaints the canvas and writes the resulting view back to both controls.
 */
#include "app/pages/send/DataVarTrack.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kNameColumn = 80;
constexpr int kEdgeGrip = 4;  // pixels at a block edge that resize instead of move

}  // namespace

class CDataVarTrackCanvas : public QWidget {
public:
    explicit CDataVarTrackCanvas(CDataVarTrack* track) : QWidget(track), m_track(track) {
        // Without tracking, Qt sends move events only while a button is held, and the cursor could
        // not change when hovering over a block or its edges.
        setMouseTracking(true);
    }

    int RulerHeight() const { return fontMetrics().height() + 6; }
    int RowHeight() const { return fontMetrics().height() + 8; }
    // Spreads the bits in view over the width right of the names. A canvas 721 pixels wide leaves
    // 721 - 80 - 1 = 640, so 64 visible bits get 10 pixels each. The lower limit of 1 keeps the
    // scale above zero on a very narrow canvas, as mouseMoveEvent divides by it.
    double PixelsPerBit() const {
        return std::max(1, width() - kNameColumn - 1) / static_cast<double>(m_track->m_zoom.Width());
    }
    int BitToX(double bit) const {
        return kNameColumn + static_cast<int>(std::lround((bit - m_track->m_zoom.Start()) * PixelsPerBit()));
    }

    // Painting and hit testing share this rectangle, so a block is grabbed where it is seen. It is
    // cut to the visible track, and comes back empty for a bad row or a block scrolled out of
    // view. At 10 pixels per bit from bit 0, start 8 and length 8 give x 160 to 240. A length
    // below 1 is drawn one bit wide.
    QRect BlockRect(int row) const {
        const auto& blocks = m_track->m_blocks;
        if (row < 0 || row >= static_cast<int>(blocks.size())) return {};
        const TrackBlock& b = blocks[static_cast<size_t>(row)];
        const int left = std::max(kNameColumn, BitToX(b.start));
        const int right = std::min(width() - 1, BitToX(b.start + std::max(b.length, 1)));
        if (right <= left) return {};
        const int top = RulerHeight() + row * RowHeight();
        return QRect(QPoint(left, top + 2), QPoint(right, top + RowHeight() - 3));
    }

    QSize sizeHint() const override {
        const int rows = std::max<int>(4, static_cast<int>(m_track->m_blocks.size()));
        return {kNameColumn + 8 * 40, RulerHeight() + rows * RowHeight()};
    }
    // The scroll area resizes the canvas but not below this size, so a height that counts every
    // row is what makes the vertical bar scroll when the rows do not fit.
    QSize minimumSizeHint() const override {
        return {kNameColumn + 160, RulerHeight() + static_cast<int>(m_track->m_blocks.size()) * RowHeight()};
    }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent*) override { m_drag = None; }
    bool event(QEvent* e) override;

private:
    enum DragMode { None, Move, ResizeLeft, ResizeRight };
    // The row and the part of its block under a point; row -1 when none.
    std::pair<int, DragMode> HitTest(const QPoint& pos) const {
        for (int row = 0; row < static_cast<int>(m_track->m_blocks.size()); ++row) {
            const QRect r = BlockRect(row);
            if (r.isEmpty() || pos.y() < r.top() || pos.y() > r.bottom()) continue;
            if (pos.x() < r.left() - kEdgeGrip || pos.x() > r.right() + kEdgeGrip) return {-1, None};
            // The right edge is tested before the left, so a block narrower than the two grips can
            // still be pulled wider. With a block from x 160 to 240, 236 to 244 resizes the right
            // edge, 156 to 164 the left, and the pixels between move it.
            if (std::abs(pos.x() - r.right()) <= kEdgeGrip) return {row, ResizeRight};
            if (std::abs(pos.x() - r.left()) <= kEdgeGrip) return {row, ResizeLeft};
            return {row, Move};
        }
        return {-1, None};
    }

    CDataVarTrack* m_track;
    DragMode m_drag = None;
    int m_dragRow = -1;
    int m_pressX = 0;
    int m_origStart = 0;
    int m_origLength = 0;
};

void CDataVarTrackCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.base());
    const int rulerH = RulerHeight();
    const int rowH = RowHeight();
    p.fillRect(QRect(0, 0, width(), rulerH), pal.button());
    p.setPen(pal.color(QPalette::ButtonText));
    p.drawText(QRect(4, 0, kNameColumn - 8, rulerH), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Data"));

    // Bit numbers every step bits, the step wide enough for the labels.
    const CTrackZoom& zoom = m_track->m_zoom;
    const double ppb = PixelsPerBit();
    const int labelW = fontMetrics().horizontalAdvance(QStringLiteral("64")) + 6;
    // Doubles until a label fits: with labels 20 pixels wide and 5 pixels per bit, 1 and 2 are too
    // narrow and the step becomes 4. It stops at 32 at the latest.
    int step = 1;
    while (step < 32 && step * ppb < labelW) step *= 2;
    p.save();
    p.setClipRect(QRect(kNameColumn, 0, width() - kNameColumn, height()));
    // Starts at the first multiple of step inside the view: start 5 and step 4 give (5 + 3) / 4 *
    // 4 = 8. Labels therefore stay on round bit numbers while scrolling.
    for (int bit = (zoom.Start() + step - 1) / step * step; bit <= zoom.End(); bit += step) {
        const int x = BitToX(bit);
        p.setPen(pal.color(QPalette::ButtonText));
        p.drawLine(x, rulerH - 4, x, rulerH - 1);
        p.drawText(QRect(x + 2, 0, labelW, rulerH - 2), Qt::AlignVCenter | Qt::AlignLeft, QString::number(bit));
        if (bit % 8 == 0) {
            p.setPen(pal.color(QPalette::Mid));
            p.drawLine(x, rulerH, x, height());
        }
    }
    p.restore();

    const auto& blocks = m_track->m_blocks;
    for (int row = 0; row < static_cast<int>(blocks.size()); ++row) {
        const int top = rulerH + row * rowH;
        p.setPen(pal.color(QPalette::Midlight));
        p.drawLine(0, top + rowH - 1, width(), top + rowH - 1);
        p.setPen(pal.color(QPalette::Text));
        const QRect nameRect(4, top, kNameColumn - 8, rowH);
        p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(blocks[static_cast<size_t>(row)].name, Qt::ElideRight, nameRect.width()));
        const QRect r = BlockRect(row);
        if (r.isEmpty()) continue;
        const TrackBlock& b = blocks[static_cast<size_t>(row)];
        p.fillRect(r, b.colour);
        p.setPen(QPen(b.colour.darker(row == m_track->m_selected ? 220 : 140), row == m_track->m_selected ? 2 : 1));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(Qt::black);
        p.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(b.name, Qt::ElideRight, r.width() - 6));
    }
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(kNameColumn - 1, 0, kNameColumn - 1, height());
}

// Remembers the block as it was at the press; moves are computed from these values, so rounding to
// whole bits does not add up during a drag. A press beside the blocks clears the selection and
// leaves the mode at None.
void CDataVarTrackCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const auto [row, mode] = HitTest(e->pos());
    m_track->m_selected = row;
    m_drag = mode;
    m_dragRow = row;
    if (row >= 0) {
        const TrackBlock& b = m_track->m_blocks[static_cast<size_t>(row)];
        m_pressX = e->pos().x();
        m_origStart = b.start;
        m_origLength = b.length;
    }
    update();
}

void CDataVarTrackCanvas::mouseMoveEvent(QMouseEvent* e) {
    // With no drag under way the event just picks the cursor that shows what a press here would
    // do.
    if (m_drag == None || !(e->buttons() & Qt::LeftButton)) {
        const DragMode hover = HitTest(e->pos()).second;
        if (hover == ResizeLeft || hover == ResizeRight) setCursor(Qt::SizeHorCursor);
        else if (hover == Move) setCursor(Qt::SizeAllCursor);
        else unsetCursor();
        return;
    }
    // Pixels become whole bits, rounded to the nearest: at 10 pixels per bit a drag of 26 pixels
    // counts as 3 bits.
    const int delta = static_cast<int>(std::lround((e->pos().x() - m_pressX) / PixelsPerBit()));
    int start = m_origStart;
    int length = m_origLength;
    // A block may be dragged past bit 64; the editor's OK refuses it there.
    if (m_drag == Move) {
        start = std::clamp(m_origStart + delta, 0, kDataBits - 1);
    } else if (m_drag == ResizeRight) {
        length = std::clamp(m_origLength + delta, 1, kDataBits);
    } else {
        // The end bit stays fixed while the left edge moves, and the clamp keeps the length within
        // 1 to kDataBits. For start 8 and length 8 the end is 16: a delta of -3 gives start 5 and
        // length 11, a delta of 20 stops at start 15 and length 1.
        const int end = m_origStart + m_origLength;
        start = std::clamp(m_origStart + delta, std::max(0, end - kDataBits), end - 1);
        length = end - start;
    }
    TrackBlock& b = m_track->m_blocks[static_cast<size_t>(m_dragRow)];
    // Moves within the same bit end here, so listeners hear of real changes only. The block is
    // updated before the signal, and a receiver that reads Blocks() sees the new values.
    if (b.start == start && b.length == length) return;
    b.start = start;
    b.length = length;
    update();
    emit m_track->BlockChanged(m_dragRow, start, length);
}

bool CDataVarTrackCanvas::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int row = HitTest(help->pos()).first;
        if (row >= 0) QToolTip::showText(help->globalPos(), m_track->m_blocks[static_cast<size_t>(row)].tooltip, this);
        else QToolTip::hideText();
        // Returning true marks the tooltip event as handled, so QWidget does not process it as
        // well.
        return true;
    }
    return QWidget::event(e);
}

CDataVarTrack::CDataVarTrack(QWidget* parent) : QWidget(parent) {
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("1517"));
    m_slider->setRange(0, 100);
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_scroll->setObjectName(QStringLiteral("1518"));
    m_canvas = new CDataVarTrackCanvas(this);
    m_area = new QScrollArea(this);
    m_area->setWidget(m_canvas);
    m_area->setWidgetResizable(true);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeping this bar permanently visible matches the fixed right margin of the header, so the
    // horizontal scroll bar ends where the track does.
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // The slider over the name column, the scroll bar over the track up to the
    // vertical scroll bar.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, style()->pixelMetric(QStyle::PM_ScrollBarExtent), 0);
    header->setSpacing(0);
    m_slider->setFixedWidth(64);
    header->addWidget(m_slider);
    // 64 for the slider plus this gap makes kNameColumn, so the scroll bar begins at the x where
    // the first visible bit is drawn.
    header->addSpacing(kNameColumn - 64);
    header->addWidget(m_scroll, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(m_area, 1);

    connect(m_slider, &QSlider::valueChanged, this, &CDataVarTrack::OnSlider);
    // actionTriggered tells a line step from a page step or a thumb drag, which valueChanged would
    // not, and CTrackZoom handles each differently.
    connect(m_scroll, &QScrollBar::actionTriggered, this, &CDataVarTrack::OnScrollAction);
    SyncControls();
}

QWidget* CDataVarTrack::Canvas() const { return m_canvas; }

QRect CDataVarTrack::BlockRect(int row) const { return m_canvas->BlockRect(row); }

int CDataVarTrack::XOfBit(double bit) const { return m_canvas->BitToX(bit); }

// The selection is kept by row number, not by variable, and is dropped when that row no longer
// exists. updateGeometry is needed because the canvas's size hints depend on the number of rows.
void CDataVarTrack::SetBlocks(const std::vector<TrackBlock>& blocks) {
    m_blocks = blocks;
    if (m_selected >= static_cast<int>(m_blocks.size())) m_selected = -1;
    m_canvas->updateGeometry();
    m_canvas->update();
}

// Emits nothing, so a BlockChanged handler can call it without starting a loop. The row count
// stays the same, so a repaint is enough.
void CDataVarTrack::SetBlock(int row, const TrackBlock& block) {
    if (row < 0 || row >= static_cast<int>(m_blocks.size())) return;
    m_blocks[static_cast<size_t>(row)] = block;
    m_canvas->update();
}

void CDataVarTrack::OnSlider(int pos) {
    if (m_syncing) return;
    m_zoom.SetSlider(pos);
    ApplyView();
}

void CDataVarTrack::OnScrollAction(int action) {
    if (m_syncing) return;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: m_zoom.ScrollBy(CTrackZoom::LineLeft); break;
    case QAbstractSlider::SliderSingleStepAdd: m_zoom.ScrollBy(CTrackZoom::LineRight); break;
    case QAbstractSlider::SliderPageStepSub: m_zoom.ScrollBy(CTrackZoom::PageLeft); break;
    case QAbstractSlider::SliderPageStepAdd: m_zoom.ScrollBy(CTrackZoom::PageRight); break;
    case QAbstractSlider::SliderToMinimum: m_zoom.ScrollBy(CTrackZoom::FarLeft); break;
    case QAbstractSlider::SliderToMaximum: m_zoom.ScrollBy(CTrackZoom::FarRight); break;
    // sliderPosition is where the thumb has been dragged to; value() may still hold the old
    // position while this signal is running.
    case QAbstractSlider::SliderMove: m_zoom.ScrollBy(CTrackZoom::Thumb, m_scroll->sliderPosition()); break;
    default: return;
    }
    // Qt applies the slider position after this signal: hand it ours.
    m_scroll->setSliderPosition(m_zoom.Start());
    ApplyView();
}

void CDataVarTrack::ApplyView() {
    m_canvas->update();
    SyncControls();
}

// Writes the view into both controls. setValue on the slider emits valueChanged, which would come
// back through OnSlider and set the zoom from a slider position; m_syncing makes the handlers
// ignore such echoes and has to be cleared last.
void CDataVarTrack::SyncControls() {
    m_syncing = true;
    // A slider the user is holding is left alone, so it does not jump away from the mouse.
    if (!m_slider->isSliderDown()) m_slider->setValue(m_zoom.SliderPos());
    // Qt's range ends where the last page starts: 0..63 with a page of the view width.
    m_scroll->setRange(0, m_zoom.ScrollLimit());
    m_scroll->setPageStep(m_zoom.Width());
    m_scroll->setSingleStep(1);
    m_scroll->setValue(m_zoom.Start());
    m_syncing = false;
}
