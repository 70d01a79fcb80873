// The periodic table bound to a spectrum chart: cells with symbol, number and line energies,
// highlighted while the element's lines are marked; a click switches them on or off and repaints
// the chart. Two touch buttons zoom; scroll bars appear when the table does not fit.
#pragma once
#include "display/PeriodicTableLayout.h"
#include <QScrollBar>
#include <QWidget>

class CK73Button;

class CPeriodicTableView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kZoomIn = 723;
    static constexpr int kZoomOut = 724;
    static constexpr int kRange = 725;

    // ownerChart is repainted when lines change; lines is the chart's emission-line information.
    CPeriodicTableView(QWidget* ownerChart, CSpectraDisplayInfo* lines, QWidget* parent = nullptr);

    void RebuildLayout();
    void UpdateScrollBars(int cx, int cy);
    void ZoomIn();
    void ZoomOut();
    void ResetRange();

    int CellSize() const { return cellSize_; }
    int XOffset() const { return xOffset_; }
    int YOffset() const { return yOffset_; }
    bool HasHorizontalBar() const { return !hBar_->isHidden(); }
    bool HasVerticalBar() const { return !vBar_->isHidden(); }
    // The element under a point of the window (0: none or the button strip).
    int ElementAt(QPoint point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int ButtonStripBottom() const;
    void PlaceButtons();
    // The owner chart draws the lines as they are now: at once, or at its next paint.
    void RedrawChart(bool now);
    void OnScroll();

    QWidget* ownerChart_;
    CSpectraDisplayInfo* lines_;
    PeriodicTableLayout layout_;
    int cellSize_ = PeriodicTableLayout::kStartCellSize;
    int xOffset_ = 0;
    int yOffset_ = 0;
    bool layoutBuilt_ = false;
    CK73Button* zoomIn_;
    CK73Button* zoomOut_;
    CK73Button* range_;
    QScrollBar* hBar_;
    QScrollBar* vBar_;
};
