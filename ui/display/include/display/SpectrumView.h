// The spectrum chart window: the spectra of a result (one series per beam) and stored overlays,
// with rubber-band zoom, a counts read-out on click, log and linear counts, the emission-line
// cursor, peak identification, legend recolouring and a bitmap of the chart for printing.
#pragma once
#include "display/GraphObj.h"
#include "display/PeakFitter.h"
#include "display/SpectraDisplayInfo.h"
#include "display/SpectrumData.h"
#include "interfaces/QelSpectrumData.h"
#include "pages/PageContext.h"
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

class CK73Button;
class QPushButton;

class CSpectrumView : public QWidget {
    Q_OBJECT
public:
    using COLORREF = plat::gui::COLORREF;
    static constexpr int kChannels = 2048;
    static constexpr int kFirstOverlayKey = 11;
    static constexpr int kColorCount = 34;
    // Commands (also the control ids of the buttons).
    static constexpr int kZoomReset = 1148;
    static constexpr int kLogLinear = 1855;
    static constexpr int kLine = 118;
    static constexpr int kClear = 1150;
    static constexpr int kPrevious = 726;
    static constexpr int kNext = 727;
    static constexpr int kPeakId = 730;

    struct SpectrumRecord {
        std::array<double, kChannels> energies{};
        std::array<double, kChannels> counts{};
        double offset = 0.0;
        double gain = 0.0;
        double liveTime = 0.0;
        int channels = 0;
        COLORREF color = 0;
        std::u16string label;
    };
    // Opens the colour dialog from initial; true with *chosen on OK.
    using ColorChooser = std::function<bool(QWidget* parent, COLORREF initial, COLORREF* chosen)>;

    // The texts come from the context.
    CSpectrumView(const PageContext& context, bool showTools, QWidget* parent = nullptr);
    // The context of the window it is made in (PageContextOf).
    explicit CSpectrumView(bool showTools, QWidget* parent = nullptr);
    ~CSpectrumView() override;

    // From any thread: work from another thread is handed to the GUI thread.
    virtual void SetResult(SpectrumDataPtr spectrum, bool averaged);
    // The measuring system's spectrum object (null: none); the view keeps its own reference.
    void SetResult(QelSpectrumData* spectrum, bool averaged);
    virtual void PaintChart(plat::gui::DeviceContext& dc);

    // The new display key, -1 for a null spectrum or when the chart has no free series.
    int AddOverlay(SpectrumDataPtr spectrum);
    int AddOverlay(QelSpectrumData* spectrum);
    void RemoveOverlay(int key);
    void ClearOverlays();
    std::set<std::u16string> GetOverlayNames() const;
    void OnNextLine() { OnCommand(kNext); }
    void OnPreviousLine() { OnCommand(kPrevious); }
    // Writes the chart as a 32-bit BMP, 800 pixels wide and availableHeight x 800 / 4500 high.
    bool SaveAsBitmap(const std::u16string& path, int availableHeight);

    void OnCommand(int id);
    // Mouse handling in client coordinates (the Qt events call these).
    void OnLButtonDown(plat::gui::Point p);
    void OnMouseMove(plat::gui::Point p);
    void OnLButtonUp(plat::gui::Point p);
    // Moves the cursor one element on; false when it did not move.
    bool StepLine(bool forward);

    // Pure rules.
    static COLORREF ColorOf(const std::array<COLORREF, kColorCount>& table, int n);
    static const std::array<COLORREF, kColorCount>& DefaultColors();
    // Counts per second of a channel as drawn (log10 in log mode, 0 below 1 there).
    static double DrawnRate(double counts, double liveTime, bool logScale);

    // The chart itself is drawn anew at the next paint, not only its cached image shown again:
    // for whoever changes what it shows (the lines of its periodic table, the display flags).
    void Invalidate();

    // The periodic table bound to this chart; only repainted.
    void SetPeriodicTable(QWidget* table) { periodicTable_ = table; }
    void SetPeakFitterMaker(PeakFitterMaker maker) { fitterMaker_ = std::move(maker); }
    // Null restores the colour dialog.
    static void SetColorChooser(ColorChooser chooser);

    // State for owners and tests.
    GraphObj& Chart() { return chart_; }
    CSpectraDisplayInfo& Lines() { return lines_; }
    std::recursive_mutex& ChartLock() const { return lock_; }
    const std::map<int, SpectrumRecord>& Records() const { return records_; }
    const std::map<int, int>& SeriesKeys() const { return seriesKeys_; }
    int SeriesCount() const { return seriesCount_; }
    bool IsLogScale() const { return logScale_ != 0; }
    bool IsAutoScale() const { return autoScale_; }
    bool IsDragging() const { return dragging_; }
    bool HasData() const { return hasData_; }
    const std::u16string& ReadoutText() const { return readout_; }
    plat::gui::Point ReadoutMarker() const { return marker_; }
    const CSpectraDisplayInfo::EmissionLine& Cursor() const { return cursor_; }
    void SetCursor(const CSpectraDisplayInfo::EmissionLine& line) { cursor_ = line; }
    const std::u16string& ResultName() const { return resultName_; }
    double ZoomXMin() const { return xmin_; }
    double ZoomXMax() const { return xmax_; }
    double ZoomYMin() const { return ymin_; }
    double ZoomYMax() const { return ymax_; }
    void SetZoomRange(double xmin, double ymin, double xmax, double ymax);
    plat::gui::Rect PlotRect() const { return plotRect_; }
    plat::gui::Rect BandRect() const { return band_; }
    COLORREF TableColor(int index) const { return colors_[index]; }
    int ColorCounter() const { return colorCounter_; }
    int NextOverlayKey() const { return nextOverlayKey_; }
    const QImage& BackBuffer() const { return buffer_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const PageContext& context_;
    void ApplyResult(SpectrumDataPtr spectrum, bool averaged);
    void LoadSpectrum(int key, const SpectrumData& spectrum);
    void RebuildSeries();
    void IdentifyPeaks(int key);
    void Layout(int cx, int cy);
    // Counts per second of a channel of the series' spectrum (0 outside it).
    double ChannelRate(int series, int channel) const;
    void InvalidateTable();
    void EnableButton(int id, bool on);
    CK73Button* Button(int id) const;
    bool ButtonChecked(int id) const;
    bool CanStep(bool forward);
    bool StepLineOnce(bool forward, int depth);
    void CursorToFirstLineAbove();
    void RecolorSeries(int series);
    void MoveButtons();
    void FitToolButtons();
    int ChartRightMargin() const;
    static plat::gui::Rect Normalized(plat::gui::Point a, plat::gui::Point b);

    GraphObj chart_;
    int plotLeft_ = 40, plotTop_ = 40, plotWidth_ = 0, plotHeight_ = 0;
    plat::gui::Rect plotRect_;
    plat::gui::Rect clientRect_;
    int logScale_ = 0;
    std::map<int, SpectrumRecord> records_;
    std::u16string resultName_;
    std::set<std::u16string> resultLabels_;
    mutable std::recursive_mutex lock_;
    plat::gui::Font readoutFont_;
    CSpectraDisplayInfo::EmissionLine cursor_;
    bool dragging_ = false;
    plat::gui::Rect band_;
    plat::gui::Point anchor_, end_;
    double xmin_ = 0, ymin_ = 0, xmax_ = 0, ymax_ = 0;
    double homeXmin_ = 0, homeYmin_ = 0, homeXmax_ = 0, homeYmax_ = 0;
    QPushButton* zoomReset_ = nullptr;
    std::u16string readout_;
    plat::gui::Point marker_;
    bool autoScale_ = true;
    bool hasData_ = false;
    std::map<int, CK73Button*> buttons_;
    SpectrumDataPtr current_;
    bool showTools_;
    int toolWidth_ = 66;
    int colorCounter_ = 4;
    int nextOverlayKey_ = kFirstOverlayKey;
    int seriesCount_ = 0;
    int legendPressed_ = -1;
    std::map<int, int> seriesKeys_;
    std::array<COLORREF, kColorCount> colors_;
    CSpectraDisplayInfo lines_;
    QPointer<QWidget> periodicTable_;
    PeakFitterMaker fitterMaker_;
    // The chart as last drawn; a band move only redraws the band over it.
    QImage buffer_;
    bool chartDirty_ = true;
};
