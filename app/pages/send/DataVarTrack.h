#pragma once
// The track of the data-variable editor: one row per variable with its name
// and one block over the 64 data bits; blocks are dragged to move them and
// their edges dragged to resize them (1..64 bits). The zoom slider and the
// scroll bar sit in the header row and follow the view. Zoom and scroll
// arithmetic lives in CTrackZoom.
#include "app/pages/logic/DataVarRules.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

class QScrollArea;
class QScrollBar;
class QSlider;

struct TrackBlock {
    QString name;
    int start = 0;
    int length = 8;
    QColor colour;
    QString tooltip;
};

class CDataVarTrackCanvas;

class CDataVarTrack : public QWidget {
    Q_OBJECT
public:
    explicit CDataVarTrack(QWidget* parent = nullptr);

    // Replaces every row; the view stays.
    void SetBlocks(const std::vector<TrackBlock>& blocks);
    // Rewrites one row (after its variable changed).
    void SetBlock(int row, const TrackBlock& block);
    const std::vector<TrackBlock>& Blocks() const { return m_blocks; }
    // The block the user last pressed; -1 when none.
    int SelectedRow() const { return m_selected; }

    const CTrackZoom& Zoom() const { return m_zoom; }
    QSlider* Slider() const { return m_slider; }
    QScrollBar* ScrollBar() const { return m_scroll; }
    // The painted rows; tests press and drag on it.
    QWidget* Canvas() const;
    // Where a block is drawn, in canvas coordinates (empty when out of view).
    QRect BlockRect(int row) const;
    // The canvas x of a bit boundary in the current view.
    int XOfBit(double bit) const;

signals:
    // A drag moved or resized the block of row.
    void BlockChanged(int row, int start, int length);

private:
    friend class CDataVarTrackCanvas;
    void OnSlider(int pos);
    void OnScrollAction(int action);
    void SyncControls();
    void ApplyView();

    std::vector<TrackBlock> m_blocks;
    int m_selected = -1;
    CTrackZoom m_zoom;
    bool m_syncing = false;
    QSlider* m_slider = nullptr;
    QScrollBar* m_scroll = nullptr;
    QScrollArea* m_area = nullptr;
    CDataVarTrackCanvas* m_canvas = nullptr;
};
