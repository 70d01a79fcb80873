// The spectrum chart window: spectrum map, series, zoom, read-out, line cursor, peak
// identification, legend recolouring and the printing bitmap.
#include "display/SpectrumView.h"
#include "calc/SpectrumFitting.h"
#include "pages/PageText.h"
#include "display/ChartTexts.h"
#include "pages/PageFont.h"
#include "display/CachedChart.h"
#include "common/Elements.h"
#include "display/EmissionLineEnergies.h"
#include "display/CalcPeakFitter.h"
#include "display/QelSpectrumSource.h"
#include "display/SpectrumDisplayFlags.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Messages.h"
#include "platform/gui/PainterDc.h"
#include "platform/gui/StringTable.h"
#include "pages/K73Button.h"
#include "pages/PageContextOwner.h"
#include <QColorDialog>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstring>

using plat::gui::Point;
using plat::gui::Rect;

namespace {

constexpr int kButtonWidth = 66;
constexpr int kButtonHeight = 25;
constexpr int kZoomButtonSize = 31;
constexpr double kLowestCursorKeV = 1.2;
// Bounds the recursion in StepLineOnce.
constexpr int kMaxStepDepth = 500;

// The chosen colour is written only when the dialog is accepted. A cancelled dialog yields an
// invalid QColor and leaves it untouched.
bool ChooseWithQtDialog(QWidget* parent, plat::gui::COLORREF initial, plat::gui::COLORREF* chosen) {
    const QColor color = QColorDialog::getColor(plat::gui::ToQColor(initial), parent);
    if (!color.isValid()) return false;
    *chosen = plat::gui::FromQColor(color);
    return true;
}

// One chooser is shared by all views and starts as the Qt dialog. The reference lets
// SetColorChooser replace it in place.
CSpectrumView::ColorChooser& Chooser() {
    static CSpectrumView::ColorChooser chooser = ChooseWithQtDialog;
    return chooser;
}


// The zoom-reset picture: a magnifier with a minus.
QIcon ZoomResetIcon() {
    QPixmap pixmap(kZoomButtonSize - 6, kZoomButtonSize - 6);
    // A new QPixmap has undefined content, so it is filled before drawing.
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.drawEllipse(QRectF(2, 2, 14, 14));
    p.drawLine(QPointF(14, 14), QPointF(22, 22));
    p.drawLine(QPointF(5, 9), QPointF(13, 9));
    return QIcon(pixmap);
}

} // namespace

CSpectrumView::CSpectrumView(bool showTools, QWidget* parent) : CSpectrumView(PageContextOf(parent), showTools, parent) {}

// Spectra are kept in records_ by key: results under their beam number, overlays from
// kFirstOverlayKey up. RebuildSeries turns the records into chart_ series, Invalidate marks the
// cached picture stale, and paintEvent redraws it through PaintChart. The emission lines take a
// separate path: commands and clicks change their visibility in lines_, and the chart reads them
// through a pointer. lock_ guards the records and the chart, and code that touches either must
// hold it.
CSpectrumView::CSpectrumView(const PageContext& context, bool showTools, QWidget* parent)
    : QWidget(parent), context_(context), showTools_(showTools), colors_(DefaultColors()) {
    chart_.SetBackgroundColor(0xFFFFFF);
    chart_.SetAllSeriesLines(true);
    chart_.SetAllSeriesMarkers(false);
    chart_.SetTitle(context_.String(108));
    chart_.SetXAxisLabel(context_.String(109));
    chart_.SetYAxisLabel(context_.String(110));
    // The chart sees visibility changes in lines_ without a copy, but they appear only after an
    // Invalidate.
    chart_.emissionLines = &lines_;
    readoutFont_ = plat::gui::Font{u"Franklin Gothic", -14, plat::gui::FW_BOLD};
    LoadEmissionLineTable(lines_, 68);
    // IdentifyPeaks calls this for each run, so no fitter state carries over from one spectrum to
    // the next.
    fitterMaker_ = [] { return std::make_unique<CCalcPeakFitter>(); };
    setFocusPolicy(Qt::ClickFocus);
    // Qt no longer erases the background, so the paint callback has to fill the whole window
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);

    zoomReset_ = new QPushButton(this);
    plat::gui::SetControlId(zoomReset_, kZoomReset);
    zoomReset_->setFixedSize(kZoomButtonSize, kZoomButtonSize);
    zoomReset_->setIcon(ZoomResetIcon());
    // Clicking the button leaves the keyboard focus where it was, so the view keeps receiving its
    // keys.
    zoomReset_->setFocusPolicy(Qt::NoFocus);
    zoomReset_->hide();
    connect(zoomReset_, &QPushButton::clicked, this, [this] { OnCommand(kZoomReset); });

    // Without tools buttons_ stays empty. Button then returns null and ButtonChecked false, so the
    // stepping and peak commands return early.
    if (showTools_) {
        const QFont font = PageFont(16, QFont::Normal);
        struct Tool {
            int id;
            int text;
            bool check;
            bool enabled;
        };
        const Tool tools[] = {{kClear, 117, false, true},    {kLogLinear, 488, false, true},
                              {kLine, 118, true, true},       {kPrevious, 441, false, false},
                              {kNext, 440, false, false},     {kPeakId, 443, true, false}};
        for (const Tool& t : tools) {
            auto* b = new CK73Button(this);
            plat::gui::SetControlId(b, t.id);
            b->setFont(font);
            b->setFixedSize(kButtonWidth, kButtonHeight);
            b->setFocusPolicy(Qt::NoFocus);
            const std::u16string text = context_.String(t.text);
            b->setText(Q(text));
            if (t.check) {
                b->SetCheckStyle(true);
                b->SetChecked(false);
                b->SetTextLeftAligned(true);
                b->SetCheckedText(text);
                b->SetUncheckedText(text);
            }
            b->setEnabled(t.enabled);
            b->show();
            // The handler runs long after the tools table is gone, so it keeps its own copy of the
            // id.
            const int id = t.id;
            connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
            buttons_[t.id] = b;
        }
        FitToolButtons();
    }
}

// The tools share one width: 66 pixels, or what the widest caption (either of the log/linear
// button's two) needs. The chart gives up to the right what the tools take beyond 66.
void CSpectrumView::FitToolButtons() {
    CK73Button* logLinear = Button(kLogLinear);
    int width = kButtonWidth;
    for (const auto& [id, b] : buttons_) width = std::max(width, b->sizeHint().width());
    // The second caption is set only to be measured. Caption 488 goes back last because it is the
    // one OnCommand shows while the log scale is off.
    logLinear->setText(Q(context_.String(4202)));
    width = std::max(width, logLinear->sizeHint().width());
    logLinear->setText(Q(context_.String(488)));
    for (const auto& [id, b] : buttons_) b->setFixedSize(width, kButtonHeight);
    toolWidth_ = width;
}

// With the standard 66-pixel tools the margin is 114, so an 800-pixel window passes 686 to
// SetPlotRect. Layout, PaintChart and SaveAsBitmap must all use the same margin, or the plot would
// shift between paints.
int CSpectrumView::ChartRightMargin() const { return 48 + toolWidth_; }

CSpectrumView::~CSpectrumView() = default;

// The table is shared and constant. Each view copies it into colors_, so recolouring in one view
// does not affect another.
const std::array<plat::gui::COLORREF, CSpectrumView::kColorCount>& CSpectrumView::DefaultColors() {
    static const std::array<COLORREF, kColorCount> table = {
        0x0000FF, 0x800000, 0x008000, 0x007FFF, 0xFF007F, 0x000000, 0x7FFF00, 0xB48246, 0x0045FF,
        0x8CB4D2, 0x808000, 0xD8BFD8, 0x4763FF, 0xD0E040, 0xEE82EE, 0x008080, 0x00A5FF, 0xD670DA,
        0x8B008B, 0x238E6B, 0x2F6B55, 0x008CFF, 0x9020D0, 0xCC3299, 0x00008B, 0x7A96E9, 0x8FBC8F,
        0xE22B8A, 0x2A2AA5, 0x87B8DE, 0xA09E5F, 0x00FF7F, 0x1E69D2, 0x507FFF};
    return table;
}

// Colour numbers are one-based. Numbers 1 to 3 map directly, and larger ones wrap after 31: n = 32
// gives index 31 % 31 = 0, the first colour again. Zero and negative numbers also give the first
// colour, so the index stays within the table.
plat::gui::COLORREF CSpectrumView::ColorOf(const std::array<COLORREF, kColorCount>& table, int n) {
    int index = n - 1;
    if (index > 2) index %= 31;
    if (index < 0) index = 0;
    return table[static_cast<std::size_t>(index)];
}

// With 1000 counts in 10 seconds the rate is 100, drawn as 2 on the log scale. Rates below 1 are
// drawn as 0 there, which avoids the logarithm of zero and negative heights.
double CSpectrumView::DrawnRate(double counts, double liveTime, bool logScale) {
    // No live time yet: no rate can be given.
    const double rate = liveTime > 0.0 ? counts / liveTime : 0.0;
    if (!logScale) return rate;
    return rate >= 1.0 ? std::log10(rate) : 0.0;
}

// Affects every view in the program. An empty function brings back the Qt dialog.
void CSpectrumView::SetColorChooser(ColorChooser chooser) {
    Chooser() = chooser ? std::move(chooser) : ColorChooser(ChooseWithQtDialog);
}

CK73Button* CSpectrumView::Button(int id) const {
    const auto it = buttons_.find(id);
    return it == buttons_.end() ? nullptr : it->second;
}

// A missing button counts as unchecked, so commands need no separate test for a view without
// tools.
bool CSpectrumView::ButtonChecked(int id) const {
    const CK73Button* b = Button(id);
    return b && b->IsChecked();
}

void CSpectrumView::EnableButton(int id, bool on) {
    if (CK73Button* b = Button(id)) b->setEnabled(on);
}

// The dirty flag is what makes the next paint redraw the chart itself. A bare update only shows
// the cached picture again, which is enough for the zoom band.
void CSpectrumView::Invalidate() {
    chartDirty_ = true;
    update();
}

void CSpectrumView::InvalidateTable() {
    if (periodicTable_) periodicTable_->update();
}

void CSpectrumView::SetZoomRange(double xmin, double ymin, double xmax, double ymax) {
    xmin_ = xmin;
    ymin_ = ymin;
    xmax_ = xmax;
    ymax_ = ymax;
}

// Creates the record or overwrites an existing one with the same key. The callers hold lock_ and
// run RebuildSeries afterwards, since nothing reaches the chart from here.
void CSpectrumView::LoadSpectrum(int key, const SpectrumData& spectrum) {
    SpectrumRecord& r = records_[key];
    const int beam = std::max(1, spectrum.GetBeamNumber());
    r.label = spectrum.GetLabel() + plat::Format(u" %s%i", context_.String(106).c_str(), beam);
    r.channels = std::min<int>(spectrum.GetChannelCount(), kChannels);
    r.offset = spectrum.GetEnergyOffset();
    r.gain = spectrum.GetEnergyGain();
    r.liveTime = spectrum.GetLiveTime();
    const std::uint32_t* counts = r.channels > 0 ? spectrum.GetCounts() : nullptr;
    // A spectrum without counts keeps its record and label but contributes no points.
    if (!counts) r.channels = 0;
    for (int i = 0; i < kChannels; ++i) {
        // Channel energy is linear: with gain 0.02 and offset 0.1, channel 100 lies at 2.1.
        // Entries past the last channel are zeroed, so a longer spectrum loaded earlier under this
        // key leaves nothing behind.
        r.energies[i] = i < r.channels ? i * r.gain + r.offset : 0.0;
        r.counts[i] = i < r.channels ? static_cast<double>(counts[i]) : 0.0;
    }
    // Keys up to 4 have a fixed colour, so reloading a beam does not change its look. Higher keys
    // take the next colour from the counter and advance it on each load.
    if (key <= 4) {
        r.color = ColorOf(colors_, key);
    } else {
        r.color = ColorOf(colors_, colorCounter_);
        ++colorCounter_;
    }
}

// Recreates every series from records_. Callers already hold lock_ when they get here and it is
// locked again, so lock_ has to be a recursive mutex.
void CSpectrumView::RebuildSeries() {
    std::lock_guard lock(lock_);
    const bool logMode = logScale_ != 0;
    int series = 0;
    // A series number is only a position in the current chart and shifts when a record is removed.
    // This map leads from the position back to the record key, and RecolorSeries and ChannelRate
    // depend on it.
    seriesKeys_.clear();
    for (const auto& [key, r] : records_) {
        // The records are visited in key order, so the first overlay key not yet handed out ends
        // the loop. Result keys below kFirstOverlayKey are not subject to this limit.
        if (key >= nextOverlayKey_ && key >= kFirstOverlayKey) break;
        if (series >= GraphObj::kMaxSeries) break;
        // Only the spectrum's own channels: a shorter spectrum ends its series there.
        const int n = std::max(r.channels, 0);
        auto* x = new double[kChannels];
        auto* y = new double[kChannels];
        for (int i = 0; i < kChannels; ++i) {
            x[i] = i < n ? r.energies[i] : 0.0;
            // The logarithm is built into the stored values, so switching the scale requires a
            // rebuild and not just a redraw.
            y[i] = i < n ? DrawnRate(r.counts[i], r.liveTime, logMode) : 0.0;
        }
        chart_.SetSeriesX(x, n, series);
        chart_.SetSeriesY(y, n, series);
        chart_.SetSeriesColor(r.color, series);
        chart_.SetSeriesLabel(r.label, series);
        seriesKeys_[series] = key;
        ++series;
    }
    // Only leftovers of the previous build are freed: after five series, a build with three frees
    // from position 3 on.
    if (series < seriesCount_) chart_.FreeSeriesFrom(series);
    seriesCount_ = series;
}

// May be called from any thread. A call from outside the GUI thread is posted there and runs this
// method again. The QPointer turns null if the view is destroyed in the meantime, and the result
// is then dropped.
void CSpectrumView::SetResult(SpectrumDataPtr spectrum, bool averaged) {
    if (!plat::gui::IsGuiThread()) {
        QPointer<CSpectrumView> self(this);
        plat::gui::RunOnGuiThread(
            [self, spectrum = std::move(spectrum), averaged]() mutable {
                if (self) self->SetResult(std::move(spectrum), averaged);
            },
            false);
        return;
    }
    ApplyResult(std::move(spectrum), averaged);
}

void CSpectrumView::SetResult(QelSpectrumData* spectrum, bool averaged) {
    SetResult(CQelSpectrumSource::Wrap(spectrum), averaged);
}

int CSpectrumView::AddOverlay(QelSpectrumData* spectrum) { return AddOverlay(CQelSpectrumSource::Wrap(spectrum)); }

// Results with the same name gather by beam: beam 2 joins beam 1 in the chart. A new name first
// removes the records 1 to 10 and the collected labels. A null spectrum counts as a result named
// "Spm Not Found", so it clears the earlier beams too and leaves a message as the read-out.
void CSpectrumView::ApplyResult(SpectrumDataPtr spectrum, bool averaged) {
    {
        std::lock_guard lock(lock_);
        current_ = spectrum;
        hasData_ = true;
        const std::u16string name = spectrum ? spectrum->GetName() : std::u16string(u"Spm Not Found");
        int key = spectrum ? spectrum->GetBeamNumber() : -1;
        const bool nameChanged = name != resultName_;
        if (nameChanged) {
            resultName_ = name;
            resultLabels_.clear();
            for (int k = 1; k <= 10; ++k) records_.erase(k);
        }
        readout_.clear();
        if (!spectrum) {
            readout_ = context_.String(averaged ? 708 : 709);
            chart_.SetTitle(u"");
        } else {
            // A beam number below 1 is stored under key 1, in line with LoadSpectrum, which labels
            // it as beam 1.
            if (key < 1) key = 1;
            LoadSpectrum(key, *spectrum);
            SpectrumRecord& r = records_[key];
            // The first beam shown for a new result gets the first colour whatever its number: a
            // result that starts with beam 3 does not start with the third colour.
            if (nameChanged && key != 1) r.color = ColorOf(colors_, 1);
            resultLabels_.insert(r.label);
            chart_.SetTitle(spectrum->GetChannelCount() == 0 ? context_.String(124) : name);
        }
        chart_.pointThinning = true;
        chart_.thinningStep = 6;
        RebuildSeries();
    }
    Invalidate();
    // Runs peak identification for the new spectrum if both the line and the peak button are
    // checked, and otherwise returns at once. It comes after Invalidate and outside the lock
    // scope, and it takes the lock again itself.
    OnCommand(kPeakId);
}

// Returns the key that RemoveOverlay needs, or -1 for a null spectrum or a full chart. Keys keep
// counting up after a removal and start over only in ClearOverlays.
int CSpectrumView::AddOverlay(SpectrumDataPtr spectrum) {
    if (!spectrum) return -1;
    int key;
    {
        std::lock_guard lock(lock_);
        // The chart holds 50 series: a spectrum that would not get one is refused.
        if (static_cast<int>(records_.size()) >= GraphObj::kMaxSeries) return -1;
        key = nextOverlayKey_++;
        LoadSpectrum(key, *spectrum);
        RebuildSeries();
    }
    Invalidate();
    return key;
}

// An unknown key removes nothing. The series after the removed one move down a position, so series
// numbers held from before are no longer valid.
void CSpectrumView::RemoveOverlay(int key) {
    {
        std::lock_guard lock(lock_);
        records_.erase(key);
        RebuildSeries();
    }
    Invalidate();
}

void CSpectrumView::ClearOverlays() {
    {
        std::lock_guard lock(lock_);
        // Every overlay key, however far they went, so that reused keys start clean.
        records_.erase(records_.lower_bound(kFirstOverlayKey), records_.end());
        nextOverlayKey_ = kFirstOverlayKey;
        // The next overlay takes colour 4, which leaves the first three to the results.
        colorCounter_ = 4;
        RebuildSeries();
    }
    Invalidate();
}

// Returns a copy, so the caller can use it without the lock. The labels are those ApplyResult
// collected for the current result name; AddOverlay adds none.
std::set<std::u16string> CSpectrumView::GetOverlayNames() const {
    std::lock_guard lock(lock_);
    return resultLabels_;
}

// plotRect_ is the area that accepts clicks and drags, and it is computed 20 pixels wider than the
// width given to the chart. With cx = 800 and 66-pixel tools, plotWidth_ is 706 and the area ends
// at 746.
void CSpectrumView::Layout(int cx, int cy) {
    std::lock_guard lock(lock_);
    plotLeft_ = 40;
    plotTop_ = 40;
    plotWidth_ = cx - ChartRightMargin() + 20;
    plotHeight_ = cy - 80;
    chart_.SetPlotRect(40, 40, cx - ChartRightMargin(), cy - 80);
    plotRect_ = Rect{40, 40, 40 + plotWidth_, 40 + plotHeight_};
    clientRect_ = Rect{0, 0, cx, cy};
}

void CSpectrumView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout(width(), height());
    Invalidate();
}

void CSpectrumView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    chart_.pointThinning = true;
    chart_.thinningStep = 6;
    Invalidate();
}

// The second numbers are distances from the plot's bottom edge up to each button's top. They
// differ by 29, which leaves 4 pixels between buttons 25 high, and the lowest button ends level
// with the plot. All six buttons exist whenever showTools_ is set.
void CSpectrumView::MoveButtons() {
    if (!showTools_) return;
    const int x = chart_.PlotLeft() + chart_.PlotWidth() + 3;
    const int bottom = chart_.PlotTop() + chart_.PlotHeight();
    const std::pair<int, int> tops[] = {{kLogLinear, 170}, {kPeakId, 141}, {kPrevious, 112},
                                        {kNext, 83},       {kLine, 54},    {kClear, 25}};
    const QSize size = Button(kLine)->size();
    for (const auto& [id, up] : tops) Button(id)->setGeometry(x, bottom - up, size.width(), size.height());
}

// The order matters: the plot rectangle comes first, then the range, then UpdateScale, and only
// then are pixels converted to values. Before the first result the scaling is skipped and the
// chart is drawn as it stands.
void CSpectrumView::PaintChart(plat::gui::DeviceContext& dc) {
    std::lock_guard lock(lock_);
    MoveButtons();
    if (hasData_) {
        zoomReset_->move(chart_.PlotLeft() + chart_.PlotWidth() + 8, chart_.PlotTop() - zoomReset_->height() - 4);
        chart_.SetPlotRect(40, 40, clientRect_.Width() - ChartRightMargin(), clientRect_.Height() - 80);
        if (autoScale_) {
            chart_.AutoScale();
            zoomReset_->hide();
        } else {
            chart_.SetRange(xmin_, ymin_, xmax_, ymax_);
            zoomReset_->show();
        }
        chart_.UpdateScale();
        // Every autoscaled paint stores the visible range as the home range that zoom reset
        // returns to. It also becomes the current range, because line stepping reads xmin_ and
        // xmax_ even when nobody has zoomed. The bottom-left pixel gives the minima, since pixel
        // rows count downwards.
        if (autoScale_) {
            chart_.PixelToValue(&homeXmin_, &homeYmin_, plotRect_.left, plotRect_.bottom);
            chart_.PixelToValue(&homeXmax_, &homeYmax_, plotRect_.right, plotRect_.top);
            SetZoomRange(homeXmin_, homeYmin_, homeXmax_, homeYmax_);
        }
    }
    chart_.Draw(dc, &clientRect_);
    readoutRect_ = Rect{};
    if (!readout_.empty() && SpectrumCursorReadout()) {
        const plat::gui::Font oldFont = dc.SelectFont(readoutFont_);
        Rect r{10, 3, 10, 3};
        // The first call only measures and enlarges r, and the second draws into it. The resulting
        // rectangle is kept for PaintedLabels.
        dc.DrawText(readout_, &r, plat::gui::DT_CALCRECT | plat::gui::DT_SINGLELINE | plat::gui::DT_NOPREFIX);
        dc.DrawText(readout_, &r, plat::gui::DT_LEFT | plat::gui::DT_SINGLELINE | plat::gui::DT_NOPREFIX);
        readoutRect_ = r;
        dc.SelectFont(oldFont);
        const Point m = marker_;
        // The centre pixel is left out, so the marked point stays visible inside the cross.
        const Point plus[] = {{m.x - 2, m.y}, {m.x - 1, m.y}, {m.x + 1, m.y}, {m.x + 2, m.y},
                              {m.x, m.y - 2}, {m.x, m.y - 1}, {m.x, m.y + 1}, {m.x, m.y + 2}};
        const plat::gui::Pen oldPen = dc.SelectPen(plat::gui::Pen{plat::gui::PS_SOLID, 1, 0xFF0000});
        dc.Dots(plus, 8);
        dc.SelectPen(oldPen);
        // The position serves one chart redraw. The next click that updates the read-out sets it
        // again.
        marker_ = Point{0, 0};
    }
}

std::vector<plat::gui::PaintedChart::Label> CSpectrumView::PaintedLabels() const {
    std::lock_guard lock(lock_);
    QRect room = rect();
    // Labels may extend 2 pixels past the plot, just short of the buttons that start at 3.
    if (showTools_) room.setRight(chart_.PlotLeft() + chart_.PlotWidth() + 2);
    std::vector<Label> labels = display::PaintedLabelsOf(chart_, room);
    if (!readoutRect_.IsEmpty())
        labels.push_back({QString::fromStdU16String(readout_), display::ToQRect(readoutRect_), room});
    return labels;
}

std::vector<QLine> CSpectrumView::MarkerLines() const {
    std::lock_guard lock(lock_);
    return display::MarkerLinesOf(chart_);
}

// The callback redraws the chart into the buffer, while the zoom band is passed separately and
// only during a drag. That way a mouse move does not need a new chart.
void CSpectrumView::paintEvent(QPaintEvent*) {
    const QSize size = this->size();
    display::PaintCachedChart(
        *this, buffer_, chartDirty_,
        [this, size](plat::gui::DeviceContext& dc) {
            dc.FillSolidRect(Rect{0, 0, size.width(), size.height()}, 0xFFFFFF);
            PaintChart(dc);
        },
        dragging_ ? &band_ : nullptr);
}

Rect CSpectrumView::Normalized(Point a, Point b) { return display::NormalizedRect(a, b); }

// A drag starts only inside the plot and only once a result has arrived. The legend entry under
// the pointer is remembered in any case, since OnLButtonUp recolours only if press and release hit
// the same entry.
void CSpectrumView::OnLButtonDown(Point p) {
    if (hasData_ && plotRect_.Contains(p)) {
        dragging_ = true;
        anchor_ = end_ = p;
        band_ = Rect{};
    }
    std::lock_guard lock(lock_);
    legendPressed_ = chart_.HitTestLegend(p.x, p.y);
}

void CSpectrumView::OnMouseMove(Point p) {
    if (!dragging_) return;
    end_ = p;
    band_ = Normalized(anchor_, end_);
    update();  // only the band: the chart stays cached
}

// In a view that starts at 0 the search begins at 1.2, so the cursor does not land on lines below
// that energy.
void CSpectrumView::CursorToFirstLineAbove() {
    cursor_ = lines_.FindLine(static_cast<float>(std::max(xmin_, kLowestCursorKeV)), CSpectraDisplayInfo::kFirstAbove);
}

// Tells a zoom from a click by the size of the band. It must exceed 5 pixels in both directions to
// zoom, so a 40 by 5 drag still counts as a click at the release point. A zoom returns early and
// skips the read-out and the legend.
void CSpectrumView::OnLButtonUp(Point p) {
    if (dragging_) {
        dragging_ = false;
        const Rect band = Normalized(anchor_, p);
        band_ = Rect{};
        update();
        if (band.Width() > 5 && band.Height() > 5) {
            {
                std::lock_guard lock(lock_);
                chart_.UpdateScale();
                double x0, y0, x1, y1;
                chart_.PixelToValue(&x0, &y0, band.left, band.bottom);
                chart_.PixelToValue(&x1, &y1, band.right, band.top);
                // The lower limit is always 0, so the bottom edge of the drag has no effect on the
                // zoom.
                SetZoomRange(x0, 0.0, x1, y1);
            }
            zoomReset_->show();
            // If the zoom leaves the cursor line outside the view, its element is hidden and the
            // cursor restarts near the new left edge. This has to follow SetZoomRange, because
            // both the restart and the step use the new limits.
            if (SpectrumLineIdentify() && (cursor_.energy < xmin_ || cursor_.energy > xmax_)) {
                lines_.ShowElementLines(cursor_.atomicNumber, false);
                CursorToFirstLineAbove();
                StepLine(true);
                InvalidateTable();
            }
            autoScale_ = false;
            Invalidate();
            return;
        }
        if (plotRect_.Contains(p)) {
            double x = 0, y = 0, rate = 0;
            int index;
            {
                std::lock_guard lock(lock_);
                chart_.UpdateScale();
                chart_.PixelToValue(&x, &y, p.x, p.y);
                // Searches series 0 only. x and y are passed by address, so the read-out and the
                // marker below use the values as this call leaves them. A negative index means
                // that no point was found.
                index = chart_.FindNearestPoint(&x, &y, 0);
                // The read-out gives the channel's counts per second whatever the scale draws.
                rate = index >= 0 ? ChannelRate(0, index) : 0.0;
            }
            if (index >= 0) {
                if (SpectrumLineIdentify()) {
                    cursor_ = lines_.FindLine(static_cast<float>(x), CSpectraDisplayInfo::kNearest);
                    // A click toggles the element: a second click on the same line hides it again.
                    // The step buttons are then set by trial steps from the new cursor.
                    lines_.ShowElementLines(cursor_.atomicNumber, !lines_.IsElementShown(cursor_.atomicNumber));
                    EnableButton(kPrevious, CanStep(false));
                    EnableButton(kNext, CanStep(true));
                    InvalidateTable();
                    Invalidate();
                }
                if (SpectrumCursorReadout()) {
                    readout_ = plat::Format(context_.String(105).c_str(), rate, x);
                    std::lock_guard lock(lock_);
                    chart_.ValueToPixel(x, y, &marker_.x, &marker_.y);
                    Invalidate();
                }
            }
        }
    }
    if (legendPressed_ >= 0) {
        int hit;
        {
            std::lock_guard lock(lock_);
            hit = chart_.HitTestLegend(p.x, p.y);
        }
        if (hit == legendPressed_) RecolorSeries(hit);
    }
    legendPressed_ = -1;
}

void CSpectrumView::RecolorSeries(int series) {
    COLORREF initial;
    {
        std::lock_guard lock(lock_);
        initial = chart_.GetSeriesColor(series);
    }
    // The dialog runs without the chart lock: the event thread may deliver meanwhile.
    COLORREF chosen = initial;
    const ColorChooser chooser = Chooser();
    if (!chooser || !chooser(this, initial, &chosen)) return;
    {
        std::lock_guard lock(lock_);
        // The chart may have been rebuilt while the dialog was open, so the series is looked up
        // again. If it no longer exists, the choice is dropped.
        const auto key = seriesKeys_.find(series);
        if (key == seriesKeys_.end()) return;
        const auto record = records_.find(key->second);
        if (record == records_.end()) return;
        // The record must get the colour as well, or the next RebuildSeries would bring back the
        // old one.
        record->second.color = chosen;
        chart_.SetSeriesColor(chosen, series);
        // For keys 1 to 3 the view's palette changes too, so the next spectrum loaded under that
        // key keeps the chosen colour.
        if (key->second >= 1 && key->second <= 3) colors_[static_cast<std::size_t>(key->second - 1)] = chosen;
    }
    Invalidate();
}

// Works from the raw counts, so the result is the same on either scale. An unknown series or a
// channel out of range gives 0. The caller must hold lock_.
double CSpectrumView::ChannelRate(int series, int channel) const {
    const auto key = seriesKeys_.find(series);
    if (key == seriesKeys_.end()) return 0.0;
    const auto record = records_.find(key->second);
    if (record == records_.end() || channel < 0 || channel >= record->second.channels) return 0.0;
    return DrawnRate(record->second.counts[static_cast<std::size_t>(channel)], record->second.liveTime, false);
}

bool CSpectrumView::StepLine(bool forward) { return StepLineOnce(forward, 0); }

// Moves the cursor to a line of another element and shows only the new one in place of the old.
// The cursor changes before the recursive call, so a false result can come back after it has
// moved; CanStep therefore restores it whatever the outcome.
bool CSpectrumView::StepLineOnce(bool forward, int depth) {
    if (depth > kMaxStepDepth || lines_.LineCount() == 0) return false;
    const int mode = forward ? CSpectraDisplayInfo::kFirstAbove : CSpectraDisplayInfo::kPreviousDistinct;
    CSpectraDisplayInfo::EmissionLine candidate = lines_.FindLine(cursor_.energy, mode);
    // The neighbouring line often belongs to the same element, so one further line is tried before
    // giving up.
    if (candidate.atomicNumber == cursor_.atomicNumber) {
        candidate = lines_.FindLine(candidate.energy, mode);
        if (candidate.atomicNumber == cursor_.atomicNumber) return false;
    }
    // The cursor keeps a margin of one fortieth of the visible range: in a view from 0 to 40,
    // steps forward stop above 39 and steps back stop below 1.
    const double span = (xmax_ - xmin_) / 40.0;
    if (forward) {
        if (candidate.energy > xmax_ - span) return false;
    } else if (candidate.energy < xmin_ + span || candidate.atomicNumber < 12) {
        return false;
    }
    lines_.ShowElementLines(cursor_.atomicNumber, false);
    cursor_ = candidate;
    lines_.ShowElementLines(cursor_.atomicNumber, true);
    // Columns 1 and 3 are passed over, so a step comes to rest on a line from column 0 or 2.
    if (candidate.lineColumn == 1 || candidate.lineColumn == 3) return StepLineOnce(forward, depth + 1);
    return true;
}

bool CSpectrumView::CanStep(bool forward) {
    // A trial step: cursor and shown lines are put back afterwards.
    const CSpectraDisplayInfo::EmissionLine saved = cursor_;
    // Visibility is saved by element because that is how ShowElementLines sets it when it is
    // restored.
    std::vector<bool> shown(kEmissionTableRows);
    for (int z = 0; z < kEmissionTableRows; ++z) shown[z] = lines_.IsElementShown(z);
    const bool moved = StepLine(forward);
    for (int z = 0; z < kEmissionTableRows; ++z) lines_.ShowElementLines(z, shown[z]);
    cursor_ = saved;
    return moved;
}

// Adds the elements it finds to those already shown, so the caller hides the old lines first. It
// does nothing without a current spectrum, a record under the key or a fitter. The lock is held
// for the whole fit, so new results wait until it ends.
void CSpectrumView::IdentifyPeaks(int key) {
    std::lock_guard lock(lock_);
    const auto it = records_.find(key);
    if (!current_ || it == records_.end() || !fitterMaker_) return;
    const SpectrumRecord& r = it->second;
    // The record's own counts with its own energy scale, never more than 2048 channels.
    std::vector<double> counts(kChannels, 0.0);
    for (int i = 0; i < std::min(r.channels, kChannels); ++i) counts[i] = r.counts[i];
    std::unique_ptr<PeakFitter> fitter = fitterMaker_();
    if (!fitter) return;
    // The fitter gets a full-length array in which channels past the spectrum's end stay 0. The
    // peaks must be found before they are fitted, and fitted before elements are matched.
    fitter->SetSpectrum(counts, kChannels, r.offset, r.gain);
    const int n = fitter->FindPeaks(10, 0.1);
    fitter->FitAllPeaks(n);
    for (int z : fitter->IdentifyElements(n)) lines_.ShowElementLines(z, true);
}

// Tries the elements 1 to 98 and returns the matches in ascending order. Elements without a stable
// isotope are left out even if their lines match.
std::vector<int> PeakFitter::IdentifyElements(int peakCount) {
    std::vector<int> found;
    for (int z = 1; z <= 98; ++z)
        if (MatchPeaksToElement(peakCount, ElementSymbol(z, true), false) && CSpectrumFitting::HasStableIsotope(z))
            found.push_back(z);
    return found;
}

void CSpectrumView::OnCommand(int id) {
    switch (id) {
    case kZoomReset:
        // With autoscaling on, the home range is already showing.
        if (autoScale_) return;
        anchor_ = end_ = Point{0, 0};
        autoScale_ = true;
        SetZoomRange(homeXmin_, homeYmin_, homeXmax_, homeYmax_);
        Invalidate();
        return;
    case kLogLinear: {
        {
            std::lock_guard lock(lock_);
            // Changing the scale gives up any zoom, because its vertical limits are in the units
            // of the old scale. A drag in progress is dropped for the same reason.
            autoScale_ = true;
            dragging_ = false;
            logScale_ = logScale_ ? 0 : 1;
            if (CK73Button* b = Button(kLogLinear)) b->setText(Q(context_.String(logScale_ ? 4202 : 488)));
            SetZoomRange(homeXmin_, homeYmin_, homeXmax_, homeYmax_);
            RebuildSeries();
        }
        Invalidate();
        return;
    }
    case kLine: {
        const bool on = ButtonChecked(kLine);
        // The button's state is copied to the module-wide flag, so other spectrum views react to
        // clicks in the same way.
        SetSpectrumLineIdentify(on);
        if (!on) {
            lines_.ShowAllLines(false);
            EnableButton(kPrevious, false);
            EnableButton(kNext, false);
            EnableButton(kPeakId, false);
        } else {
            CursorToFirstLineAbove();
            lines_.ShowElementLines(cursor_.atomicNumber, true);
            // The cursor starts at the first line in view, so only stepping forward is offered at
            // first.
            EnableButton(kPrevious, false);
            EnableButton(kNext, true);
            EnableButton(kPeakId, true);
        }
        InvalidateTable();
        Invalidate();
        return;
    }
    case kNext:
    case kPrevious: {
        if (!ButtonChecked(kLine)) return;
        const bool forward = id == kNext;
        // A failed step marks the end in that direction and disables its button. The opposite
        // button is enabled either way.
        if (!StepLine(forward)) EnableButton(id, false);
        EnableButton(forward ? kPrevious : kNext, true);
        InvalidateTable();
        Invalidate();
        return;
    }
    // Hides the emission lines only. The spectra, the cursor and the line mode stay as they are.
    case kClear:
        lines_.ShowAllLines(false);
        Invalidate();
        InvalidateTable();
        return;
    case kPeakId:
        // ApplyResult calls this for every new result and relies on this test to do nothing unless
        // both buttons are checked.
        if (!ButtonChecked(kLine) || !ButtonChecked(kPeakId)) return;
        lines_.ShowAllLines(false);
        IdentifyPeaks(1);
        Invalidate();
        InvalidateTable();
        return;
    default:
        return;
    }
}

void CSpectrumView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) OnLButtonDown(Point{event->position().toPoint().x(), event->position().toPoint().y()});
    QWidget::mousePressEvent(event);
}

void CSpectrumView::mouseMoveEvent(QMouseEvent* event) {
    OnMouseMove(Point{event->position().toPoint().x(), event->position().toPoint().y()});
    QWidget::mouseMoveEvent(event);
}

void CSpectrumView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) OnLButtonUp(Point{event->position().toPoint().x(), event->position().toPoint().y()});
    QWidget::mouseReleaseEvent(event);
}

void CSpectrumView::keyPressEvent(QKeyEvent* event) {
    // Returning without the base class leaves the event accepted, so the key does not travel on to
    // the parent.
    if (event->key() == Qt::Key_Up) return;
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) update();
    QWidget::keyPressEvent(event);
}

// Draws the chart into an image 800 pixels wide and writes it as a BMP file. The height keeps a
// ratio of 800 to 4500: an availableHeight of 2250 gives 400 rows. A height below 6 rounds down to
// 0 and returns false.
bool CSpectrumView::SaveAsBitmap(const std::u16string& path, int availableHeight) {
    const int w = 800;
    const int h = availableHeight * 800 / 4500;
    if (h <= 0 || path.empty()) return false;
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        std::lock_guard lock(lock_);
        QPainter painter(&image);
        plat::gui::PainterDc dc(painter, Rect{0, 0, w, h});
        // The shared chart_ is laid out for the image here, so the lock must stay held until the
        // window's plot rectangle is back in place.
        chart_.SetClientRect(0, 0, w, h);
        if (hasData_) {
            if (autoScale_) chart_.AutoScale();
            else chart_.SetRange(xmin_, ymin_, xmax_, ymax_);
        }
        chart_.UpdateScale();
        const Rect area{0, 0, w, h};
        chart_.Draw(dc, &area);
        // The next paint lays the chart out for the window again.
        chart_.SetPlotRect(40, 40, clientRect_.Width() - ChartRightMargin(), clientRect_.Height() - 80);
        // The scale was computed for the image, so the cached window picture has to be redrawn
        // with its own.
        chartDirty_ = true;
    }
    // 14-byte file header, 40-byte info header, bottom-up 32-bit rows.
    const std::uint32_t imageSize = static_cast<std::uint32_t>(w) * static_cast<std::uint32_t>(h) * 4;
    QByteArray bytes(54, '\0');
    // Some fields lie at unaligned offsets, so they are copied bytewise. The values are stored in
    // host byte order, which matches the format only on a little-endian machine.
    auto put16 = [&](int at, std::uint16_t v) { std::memcpy(bytes.data() + at, &v, 2); };
    auto put32 = [&](int at, std::uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); };
    bytes[0] = 'B';
    bytes[1] = 'M';
    // For 400 rows the pixel data takes 800 * 400 * 4 = 1280000 bytes and the file 1280054.
    put32(2, 54 + imageSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    put32(22, static_cast<std::uint32_t>(h));
    put16(26, 1);
    put16(28, 32);
    put32(30, 0);  // uncompressed
    put32(34, imageSize);
    // A positive height in the header means that the bottom row comes first. Rows of 32-bit pixels
    // are always a multiple of four bytes, so they need no padding.
    for (int y = h - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::uint32_t px = row[x] & 0x00FFFFFF;  // B, G, R, 0 in little-endian order
            bytes.append(reinterpret_cast<const char*>(&px), 4);
        }
    }
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing file
    // intact.
    QSaveFile file(QString::fromStdU16String(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
