/*
 * Keeps the whole text in the label and cuts it only for painting. Show and ShowFixed both end in
 * SetWhole, but only Show leaves a maker for Retext to call again.
 */
#include "app/shell/frame/StatusLine.h"

#include <QPainter>

#include <QStyle>
#include <QStyleOption>

#include <algorithm>

CStatusLine::CStatusLine(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("StatusPane0"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void CStatusLine::Show(Maker maker) {
    m_maker = std::move(maker);
    Retext();
}

void CStatusLine::ShowFixed(const QString& text) {
    m_maker = nullptr;
    SetWhole(text);
}

void CStatusLine::Retext() {
    if (m_maker) SetWhole(m_maker());
}

void CStatusLine::SetWhole(const QString& text) {
    setText(text);
    setToolTip(IsElided() ? text : QString());
    update();
}

QString CStatusLine::Shown() const {
    // Cutting the middle keeps both ends readable, such as the folder and file name of a path.
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

bool CStatusLine::IsElided() const { return Shown() != text(); }

QSize CStatusLine::sizeHint() const {
    // Wide enough for a short text; a longer one is cut rather than widening the window.
    const QSize whole = QLabel::sizeHint();
    // With an average character of 7 pixels the cap is 280: a 500-pixel text asks for 280, a
    // 100-pixel one for 100.
    return {std::min(whole.width(), fontMetrics().averageCharWidth() * 40), whole.height()};
}

QSize CStatusLine::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void CStatusLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&p, contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, option.palette, isEnabled(), Shown(),
                          foregroundRole());
}

void CStatusLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // A new width can cut or uncover the same text, so the tip is decided again.
    setToolTip(IsElided() ? text() : QString());
}
