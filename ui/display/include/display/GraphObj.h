// The chart engine under every chart: up to 50 x/y series, round axis ticks, value/pixel
// transforms, lines, dots and markers, tick labels, titles, a legend and the emission-line
// markers of an attached CSpectraDisplayInfo. It is not a window: its owner sets the plot
// rectangle and the range and calls Draw with its device context. The series' pixel points are
// kept from one draw to the next and converted again only when the data, the range or the plot
// rectangle change.
#pragma once
#include "display/SpectraDisplayInfo.h"
#include "platform/gui/DeviceContext.h"
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class GraphObj {
public:
    using COLORREF = plat::gui::COLORREF;
    static constexpr int kMaxSeries = 50;

    struct TickLayout {
        double first = 0.0;
        double step = 0.0;
        bool ok = false;
    };

    // faceName and charset come from the language settings.
    explicit GraphObj(const std::u16string& faceName = DefaultFaceName(), int charset = 0);
    virtual ~GraphObj();
    GraphObj(const GraphObj&) = delete;
    GraphObj& operator=(const GraphObj&) = delete;

    static std::u16string DefaultFaceName();

    // Series. Arrays come from new[] and are adopted: the old array is deleted when a different
    // pointer replaces it and at destruction. An index outside 0..49 is refused (false) and the
    // array handed in is deleted. An array changed in place is handed in again, so that the next
    // draw converts it anew.
    bool SetSeriesX(double* values, int count, int index);
    bool SetSeriesY(double* values, int count, int index);
    const double* GetSeriesXData(int index) const;
    const double* GetSeriesYData(int index) const;
    int GetSeriesCount(int index) const;
    void SetSeriesLabel(const std::u16string& label, int index);
    const std::u16string& GetSeriesLabel(int index) const;
    void SetSeriesColor(COLORREF color, int index);
    COLORREF GetSeriesColor(int index) const;
    void SetSeriesLine(bool on, int index);
    void SetAllSeriesLines(bool on);
    void SetSeriesPoints(bool on, int index);
    void SetSeriesMarkers(bool on, int index);
    void SetAllSeriesMarkers(bool on);
    void FreeSeriesFrom(int first);

    // Appearance and layout.
    void SetTitle(const std::u16string& text) { title_ = text; }
    void SetXAxisLabel(const std::u16string& text) { xAxisTitle_ = text; }
    void SetYAxisLabel(const std::u16string& text) { yAxisTitle_ = text; }
    void SetBackgroundColor(COLORREF color) { background_ = color; }
    COLORREF GetBackgroundColor() const { return background_; }
    void SetMarkerColor(COLORREF color) { markerColor_ = color; }
    void SetMarkerShape(int shape) { markerShape_ = shape; }
    void SetTitleFont(const plat::gui::Font& font) { titleFont_ = font; }
    void SetAxisTitleFont(const plat::gui::Font& font) { axisTitleFont_ = font; }
    void SetXMarginRatio(double ratio) { xMarginRatio_ = ratio; }
    void SetYMarginRatio(double ratio) { yMarginRatio_ = ratio; }
    void SetLegendWidth(int width) { legendWidth_ = width; }
    void ShowLegend(bool on) { legendOn_ = on; }
    void SetLegendOutside(bool outside) { legendOutside_ = outside; }
    void SetZeroBasedScale(bool on) { zeroBased_ = on; }
    void SetYAxisTitleOffset(int offset) { yTitleOffset_ = offset; }
    void ShowXTickLabels(bool on) { xTickLabels_ = on; }
    bool XTickLabelsShown() const { return xTickLabels_; }
    const std::u16string& Title() const { return title_; }
    const std::u16string& XAxisLabel() const { return xAxisTitle_; }
    const std::u16string& YAxisLabel() const { return yAxisTitle_; }
    void ShowYTickLabels(bool on) { yTickLabels_ = on; }
    void SetTickCounts(int x, int y) { xTickCount_ = x; yTickCount_ = y; }
    void SetPenWidth(int width) { penWidth_ = width < 1 ? 1 : width; }
    void SetPlotRect(int left, int top, int width, int height);
    void SetClientRect(int left, int top, int right, int bottom);

    // Scale and coordinates.
    void SetRange(double xmin, double ymin, double xmax, double ymax);
    void AutoScale();
    void UpdateScale();
    bool ValueToPixel(double x, double y, int* px, int* py) const;
    bool PixelToValue(double* x, double* y, int px, int py) const;
    bool IsReady() const;
    int FindNearestPoint(double* x, double* y, int series) const;
    int HitTestLegend(int px, int py) const;

    // Drawing.
    void Draw(plat::gui::DeviceContext& dc, const plat::gui::Rect* area);
    void DrawPointMarker(plat::gui::DeviceContext& dc, int px, int py, int shape, COLORREF color) const;
    void DrawErrorBar(plat::gui::DeviceContext& dc, int px, int py, int halfHeight, COLORREF color) const;
    static void DrawDiamond(plat::gui::DeviceContext& dc, int px, int py, int size);

    // Pure parts of the layout, for the owners and the tests.
    static double RoundToStep(double value, double step);
    static TickLayout ComputeTicks(double lo, double hi, int count);
    static const char16_t* XTickFormat(double step);
    static const char16_t* YTickFormat(double step);
    // A tick's label; a value that prints as zero reads without a sign.
    static std::u16string TickText(const char16_t* format, double value);
    // Label rectangles of the emission lines placed so far (the last draw's).
    const std::vector<plat::gui::Rect>& EmissionLabelRects() const { return emissionLabels_; }
    // Every text the last draw painted, and the emission lines it marked (top end, axis end).
    struct PaintedText {
        std::u16string text;
        plat::gui::Rect rect;
        bool inPlot = false;  // an emission label or a legend entry inside the plot frame
    };
    const std::vector<PaintedText>& PaintedTexts() const { return painted_; }
    const std::vector<std::pair<plat::gui::Point, plat::gui::Point>>& MarkerLines() const { return markerLines_; }
    // Where the legend goes when it lies inside the plot; empty when it does not. It is drawn on
    // its own background over the lines below it.
    plat::gui::Rect InsideLegendArea() const;

    // A series as the draws show it: joined runs back to back in runs (each ends before its entry
    // in runEnds), and dots.
    struct SeriesPixels {
        std::vector<plat::gui::Point> runs;
        std::vector<int> runEnds;
        std::vector<plat::gui::Point> dots;
    };
    // The kept pixel points, one entry per series drawn; and how often they were converted.
    const std::vector<SeriesPixels>& Pixels() const { return pixels_; }
    int PixelConversions() const { return conversions_; }

    // Plot rectangle and ranges.
    int PlotLeft() const { return left_; }
    int PlotTop() const { return top_; }
    int PlotWidth() const { return width_; }
    int PlotHeight() const { return height_; }
    plat::gui::Rect PlotRect() const { return plat::gui::Rect{left_, top_, left_ + width_, top_ + height_}; }
    double XMin() const { return xmin_; }
    double XMax() const { return xmax_; }
    double YMin() const { return ymin_; }
    double YMax() const { return ymax_; }
    TickLayout XTicks() const { return xTicks_; }
    TickLayout YTicks() const { return yTicks_; }
    int TickLength() const { return tickLength_; }
    int LabelGap() const { return labelGap_; }
    plat::gui::Point XTitleAnchor() const { return xTitleAnchor_; }
    plat::gui::Point YTitleAnchor() const { return yTitleAnchor_; }
    plat::gui::Point TitleAnchor() const { return titleAnchor_; }

    // Set directly by the owner views.
    CSpectraDisplayInfo* emissionLines = nullptr;  // not owned
    bool pointThinning = false;
    int thinningStep = 0;

private:
    struct Series {
        double* x = nullptr;  // owned (new[]); y may be the same array
        double* y = nullptr;
        int count = 0;
        std::u16string label;
        COLORREF color = 0;
        bool line = false;
        bool points = true;
        bool markers = false;
    };
    struct LegendEntry {
        int series;
        plat::gui::Rect box;
        plat::gui::Rect text;
    };

    // What the pixel points depend on besides the data.
    struct PixelView {
        int left = 0, top = 0, width = 0, height = 0;
        double xmin = 0, xmax = 0, ymin = 0, ymax = 0, xPerPixel = 0, yPerPixel = 0;
        bool thinning = false;
        int step = 0;
        std::uint64_t data = 0;
        friend bool operator==(const PixelView&, const PixelView&) = default;
    };

    static bool ValidIndex(int index) { return index >= 0 && index < kMaxSeries; }
    bool Adopt(double* values, int count, int index, bool isX);
    PixelView CurrentView() const;
    void ConvertSeries();
    void ConvertSeries(const Series& s, SeriesPixels& out) const;
    // Draws the text in the rectangle and keeps where it went.
    void PaintText(plat::gui::DeviceContext& dc, const std::u16string& text, const plat::gui::Rect& rect, unsigned format,
                   bool inPlot = false);
    // Where an emission line's label goes: beside its line, right or left, on the first row free
    // of the plot's edges, the labels so far, the legend and every marker line; empty if none is.
    plat::gui::Rect PlaceEmissionLabel(plat::gui::DeviceContext& dc, const std::u16string& label, int px) const;
    void LayoutLabels();
    int SeriesWithXCount() const;
    void MeasureInsideLegend(plat::gui::DeviceContext& dc);
    void DrawSeries(plat::gui::DeviceContext& dc);
    void DrawMarkerShape(plat::gui::DeviceContext& dc, int px, int py, int shape) const;
    void DrawEmissionLines(plat::gui::DeviceContext& dc);
    std::u16string EmissionLabel(const CSpectraDisplayInfo::EmissionLine& line) const;
    void DrawXTicks(plat::gui::DeviceContext& dc);
    void DrawYTicks(plat::gui::DeviceContext& dc);
    void DrawTitle(plat::gui::DeviceContext& dc);
    void DrawXAxisTitle(plat::gui::DeviceContext& dc);
    void DrawYAxisTitle(plat::gui::DeviceContext& dc);
    plat::gui::Rect YAxisTitleRect(plat::gui::DeviceContext& dc) const;
    void DrawLegend(plat::gui::DeviceContext& dc);

    bool dataSet_ = false;
    bool rangesSet_ = false;
    bool scaleSet_ = false;
    bool layoutSet_ = false;
    int left_ = 0, width_ = 0, top_ = 0, height_ = 0;
    plat::gui::Point xTitleAnchor_, yTitleAnchor_, titleAnchor_;
    int yTitleOffset_ = -10;
    double xPerPixel_ = 1.0, yPerPixel_ = 1.0;
    double xmin_ = 0.0, xmax_ = 0.0, ymin_ = 0.0, ymax_ = 0.0;
    double xSpan_ = 0.0, ySpan_ = 0.0;
    TickLayout xTicks_, yTicks_;
    int tickLength_ = 0;
    int labelGap_ = 0;
    double xMarginRatio_ = 0.13, yMarginRatio_ = 0.15;
    int legendWidth_ = 20;
    int xTickCount_ = 5, yTickCount_ = 5;
    COLORREF background_ = 0xFFFFFF;
    COLORREF markerColor_ = 0x0000FF;
    Series series_[kMaxSeries];
    int markerShape_ = 0;
    bool legendOn_ = true;
    plat::gui::Font tickFont_, titleFont_, axisTitleFont_;
    std::u16string xAxisTitle_, yAxisTitle_, title_;
    bool xTickLabels_ = true, yTickLabels_ = true;
    bool zeroBased_ = true;
    bool legendOutside_ = false;
    int insideLegendWidth_ = 130;
    int penWidth_ = 1;
    std::vector<LegendEntry> legend_;
    std::vector<plat::gui::Rect> emissionLabels_;
    std::vector<PaintedText> painted_;
    std::vector<std::pair<plat::gui::Point, plat::gui::Point>> markerLines_;
    std::uint64_t dataVersion_ = 1;
    PixelView pixelView_;  // data 0: nothing converted yet
    std::vector<SeriesPixels> pixels_;
    int conversions_ = 0;
};
