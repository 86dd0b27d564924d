#pragma once
// A slider with two thumbs that selects a sub-range [left, right] of a value
// range [minimum, maximum]. rangeChanged(what) tells the owner that something
// moved: 0 the left end, 1 the right end, 2 the whole selection.
#include <QRect>
#include <QWidget>

class CRangeSlider : public QWidget {
    Q_OBJECT
public:
    explicit CRangeSlider(QWidget* parent = nullptr);

    void SetLimits(double minimum, double maximum);
    // The order of left and right is the caller's business.
    void SetSelection(double left, double right);
    void GetSelection(double& left, double& right) const;
    double Left() const { return m_left; }
    double Right() const { return m_right; }
    void NormalizeRange();

    // Geometry as last painted (empty before the first paint).
    QRect LeftThumbRect() const { return m_leftRect; }
    QRect RightThumbRect() const { return m_rightRect; }
    int ThumbWidth() const { return m_thumbWidth; }
    int TrackLength() const { return m_trackLength; }
    bool IsDragging() const { return m_dragging; }

signals:
    void rangeChanged(int what);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int ToPixel(double value) const;

    double m_min = 0.0;
    double m_max = 1.0;
    double m_left = 0.0;
    double m_right = 1.0;
    int m_thumbWidth = 10;
    bool m_dragging = false;
    int m_dragPart = 0;
    QRect m_leftRect;
    QRect m_rightRect;
    int m_trackLength = 0;
    int m_dragOffsetX = 0;
    int m_dragOffsetY = 0;
};
