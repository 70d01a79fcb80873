// The chart half of the trend view: one series per element, one marker per test, the paint
// states (waiting, no data, chart), rubber-band zoom and the read-out of a picked point. The
// trend loader fills the series, labels and flags from its worker thread under the chart lock.
#pragma once
#include "display/GraphObj.h"
#include "platform/gui/LayoutAudit.h"
#include <QImage>
#include <QWidget>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class QLabel;

class CTrendingViewHelper : public QWidget, public plat::gui::PaintedChart {
    Q_OBJECT
public:
    static constexpr int kZoomReset = 1148;

    explicit CTrendingViewHelper(QWidget* parent = nullptr);
    ~CTrendingViewHelper() override;

    // Draws the whole view (the window's paint handler draws through it onto its back buffer).
    void Paint(plat::gui::DeviceContext& dc);

    // Mouse handling in client coordinates; true when the event was consumed.
    bool OnLButtonDown(plat::gui::Point p);
    void OnMouseMove(plat::gui::Point p);
    bool OnLButtonUp(plat::gui::Point p);
    void ResetZoom();

    // "%0.2f for %s" below 100 (and for a value that is not a number), else "%0.0f for %s".
    static std::u16string ReadoutText(double y, const std::u16string& label);

    // For the loader: everything below is changed under the chart lock.
    GraphObj& Chart() { return chart_; }
    std::recursive_mutex& ChartLock() const { return lock_; }
    std::vector<std::u16string>& PointLabels() { return pointLabels_; }
    void SetWaiting(bool on) { waiting_ = on; }
    bool IsWaiting() const { return waiting_; }
    void SetNoData(bool on) { noData_ = on; }
    bool IsNoData() const { return noData_; }
    void SetPickedIndex(int index) { pickedIndex_ = index; }
    int PickedIndex() const { return pickedIndex_; }
    int PickedSeries() const { return pickedSeries_; }
    double PickedX() const { return pickedX_; }
    double PickedY() const { return pickedY_; }
    // Repaints from any thread.
    void Invalidate();

    bool IsAutoScale() const { return autoScale_; }
    bool IsDragging() const { return dragging_; }
    double ZoomXMin() const { return xmin_; }
    double ZoomXMax() const { return xmax_; }
    double ZoomYMin() const { return ymin_; }
    plat::gui::Rect PlotRect() const { return plotRect_; }
    plat::gui::Rect ZoomPictureRect() const { return pictureRect_; }
    const std::u16string& Readout() const { return readout_; }
    // The last paint's texts: the chart's, when it drew one, and the read-out above it.
    std::vector<Label> PaintedLabels() const override;
    std::vector<QLine> MarkerLines() const override;

protected:
    void Layout(int cx, int cy);
    // Moves the zoom picture next to the plot and remembers its rectangle.
    void PlacePicture();
    void RenderAndShow(QPaintEvent* event);
    bool UpdatePickedPoint(int index);

    std::u16string waitingText_;
    std::u16string noDataText_;
    std::u16string testNumberText_;
    std::u16string testNameText_;

private:
    static plat::gui::Rect Normalized(plat::gui::Point a, plat::gui::Point b);

    GraphObj chart_;
    int plotLeft_ = 40, plotTop_ = 40, plotWidth_ = 0, plotHeight_ = 0;
    mutable std::recursive_mutex lock_;
    plat::gui::Rect clientRect_;
    plat::gui::Rect plotRect_;
    bool chartPainted_ = false;
    plat::gui::Rect readoutRect_;
    plat::gui::Font readoutFont_;
    bool dragging_ = false;
    plat::gui::Rect band_;
    plat::gui::Point anchor_, end_;
    double xmin_ = 0, ymin_ = 0, xmax_ = 0, ymax_ = 0;
    QLabel* picture_ = nullptr;
    plat::gui::Rect pictureRect_;
    std::u16string readout_;
    std::vector<std::u16string> pointLabels_;
    bool autoScale_ = true;
    std::atomic<bool> waiting_{false};
    std::atomic<bool> noData_{true};
    int pickedSeries_ = 0;
    int pickedIndex_ = -1;
    plat::gui::Point marker_;
    double pickedX_ = 0.0, pickedY_ = 0.0;
    QImage buffer_;
    bool chartDirty_ = true;
};
