// The trend chart window: texts, layout, paint and the mouse forwarded to the chart half.
#include "display/TrendingView.h"
#include "pages/RowFields.h"
#include "platform/Text.h"
#include "platform/gui/StringTable.h"
#include <QKeyEvent>
#include <QMouseEvent>
#include <limits>
#include <map>

// Loads the trend series on a worker thread and passes Qt events to the chart half in the base
// class. A load copies its sources under sourceLock_, queries the database without holding a lock,
// then fills the chart under ChartLock(). The waiting flag spans the load and keeps a second one
// from starting. The setters only store sources, so a new one shows after the next
// StartTrendLoader.
CTrendingView::CTrendingView(int storedResults, QWidget* parent) : CTrendingViewHelper(parent) {
    (void)storedResults;
    noDataText_ = plat::gui::LoadStringById(735);
    waitingText_ = plat::gui::LoadStringById(736);
    testNumberText_ = plat::gui::LoadStringById(737);
    testNameText_ = plat::gui::LoadStringById(738);
}

// Setting stop_ lets the loader leave at its next row; a row already begun finishes its queries
// first. The join must come here, before the members and the base part that the worker writes to
// are destroyed.
CTrendingView::~CTrendingView() {
    // No worker outlives the view it fills.
    stop_ = true;
    WaitForLoader();
}

void CTrendingView::SetSystem(QelSystem* system) {
    std::lock_guard lock(sourceLock_);
    system_ = QelPtr<QelSystem>::Share(system);
}

void CTrendingView::SetModes(QelModeManager* modes) {
    std::lock_guard lock(sourceLock_);
    modes_ = QelPtr<QelModeManager>::Share(modes);
}

QelTrendFilter* CTrendingView::GetTrendSource() const {
    std::lock_guard lock(sourceLock_);
    return source_.Get();
}

void CTrendingView::SetTrendSource(QelTrendFilter* filter) {
    std::lock_guard lock(sourceLock_);
    source_ = QelPtr<QelTrendFilter>::Share(filter);
}

// A request made during a load is dropped, not queued. The finished thread must be joined before
// loader_ is assigned, since assigning to a joinable std::thread ends the program.
void CTrendingView::StartTrendLoader() {
    if (IsWaiting()) return;
    // The previous worker has finished its load; its thread ends now.
    WaitForLoader();
    SetWaiting(true);
    loader_ = std::thread([this] { LoadTrendSeries(); });
}

void CTrendingView::WaitForLoader() {
    if (loader_.joinable() && loader_.get_id() != std::this_thread::get_id()) loader_.join();
}

namespace {

// One plotted test. levels has one entry for each template element in the same order, so levels[j]
// belongs to series j.
struct TrendRow {
    double x = 0.0;
    std::u16string testId;
    std::vector<double> levels;
    int unit = -1;  // the mode's unit index: 0 percent, 1 PPM; -1 unknown
};

constexpr double kPpmPerPercent = 10000.0;

} // namespace

void CTrendingView::LoadTrendSeries() {
    if (IsWaiting()) Invalidate();
    QelPtr<QelSystem> system;
    QelPtr<QelModeManager> modes;
    QelPtr<QelTrendFilter> source;
    QelPtr<QelTrendTemplateSet> templates;
    {
        // Copies taken under the lock let the setters swap sources while the slow queries run. The
        // template set is fetched on the first load that has a system and kept for later ones.
        std::lock_guard lock(sourceLock_);
        system = system_;
        modes = modes_;
        source = source_;
        if (!templates_ && system_) system_->GetTrendTemplates(templates_.Out());
        templates = templates_;
    }
    QelPtr<QelTrendTemplate> active;
    if (templates) templates->GetActive(active.Out());
    const int xAxis = active ? active->GetXAxis() : 0;
    // Settings 1 to 8 choose a field for the x axis, so 3 reads column info3. Any other value, or
    // no active template, gives an empty name and the tests are numbered instead.
    const std::u16string column = xAxis >= 1 && xAxis <= 8 ? plat::Format(u"info%d", xAxis) : std::u16string();
    std::u16string xTitle, yTitle;

    // The chart has 50 series: a longer template plots its first 50 elements.
    std::vector<std::u16string> elements;
    QelPtr<QelCollection> list;
    if (active && active->GetElements(list.Out()) >= 0 && list) {
        int n = 0;
        list->GetCount(&n);
        for (int i = 0; i < n && static_cast<int>(elements.size()) < GraphObj::kMaxSeries; ++i) {
            plat::Variant item;
            std::u16string name;
            if (list->GetItem(i, &item) >= 0 && item.ToString(name)) elements.push_back(name);
        }
    }
    if (!elements.empty()) yTitle = elements.front();

    std::vector<TrendRow> rows;
    std::map<int, int> unitOfMode;
    QelPtr<QelRecordSet> tests;
    if (source) source->QueryResults(tests.Out());
    const int count = tests ? tests->GetRowCount() : 0;
    for (int r = 0; r < count && !stop_; ++r) {
        TrendRow row;
        std::u16string id;
        if (GetRowFieldString(tests.Get(), r, u"ID", id) < 0) continue;
        GetRowFieldString(tests.Get(), r, u"TestID", row.testId);
        double modeId = -1.0;
        if (modes && GetRowFieldDouble(tests.Get(), r, u"ModeID", modeId) >= 0) {
            const int id = static_cast<int>(modeId);
            auto known = unitOfMode.find(id);
            if (known == unitOfMode.end()) {
                QelPtr<QelMode> mode;
                const int unit = modes->GetMode(mode.Out(), id) >= 0 && mode ? mode->GetUnitIndex() : -1;
                known = unitOfMode.emplace(id, unit).first;
            }
            row.unit = known->second;
        }
        if (!column.empty()) {
            if (GetRowFieldDouble(tests.Get(), r, column.c_str(), row.x) < 0) row.x = 0.0;
        } else {
            // The number comes from the place in the query result, so skipped rows leave holes: if
            // the second of three has no ID, the others stand at 1 and 3.
            row.x = r + 1;
            xTitle = testNumberText_;
        }
        for (const std::u16string& element : elements) {
            // A level the test does not have is a gap in its line, not a value.
            double level = std::numeric_limits<double>::quiet_NaN();
            QelPtr<QelRecordSet> found;
            // The id and the name are values, never SQL.
            if (system && system->QueryDatabaseWithParameters(
                              1, u"Select * from ElementResults where AnalysisID = ?1 and name = ?2", {id, element},
                              found.Out()))
                GetRowFieldDouble(found.Get(), 0, u"Level", level);
            row.levels.push_back(level);
        }
        rows.push_back(std::move(row));
    }
    if (stop_) return;
    // One unit on the axis: the first test's; levels of tests in the other are converted.
    int axisUnit = -1;
    // Takes the first row with a known unit: units -1, 1, 0 give a PPM axis.
    for (const TrendRow& row : rows)
        if (axisUnit < 0 && (row.unit == 0 || row.unit == 1)) axisUnit = row.unit;
    for (TrendRow& row : rows) {
        if (axisUnit < 0 || row.unit == axisUnit || (row.unit != 0 && row.unit != 1)) continue;
        // On a percent axis 2500 PPM becomes 0.25; on a PPM axis 0.05 percent becomes 500. A NaN
        // gap stays NaN either way.
        for (double& level : row.levels) level = axisUnit == 0 ? level / kPpmPerPercent : level * kPpmPerPercent;
    }
    if (!yTitle.empty() && axisUnit >= 0) yTitle += axisUnit == 0 ? u", %" : u", PPM";

    {
        // Taken only now, with the queries done, so the chart is not locked while the database is
        // read, and its contents change in one step.
        std::lock_guard lock(ChartLock());
        GraphObj& chart = Chart();
        // The tests' numbers or the field's values: either way the axis says where a point stands.
        chart.ShowXTickLabels(true);
        chart.SetXAxisLabel(xTitle);
        chart.SetYAxisLabel(yTitle);
        PointLabels().clear();
        int series = 0;
        if (!rows.empty()) {
            const int n = static_cast<int>(rows.size());
            series = static_cast<int>(rows.front().levels.size());
            for (int j = 0; j < series; ++j) {
                auto* xs = new double[static_cast<std::size_t>(n)];
                auto* ys = new double[static_cast<std::size_t>(n)];
                for (int r = 0; r < n; ++r) {
                    xs[r] = rows[static_cast<std::size_t>(r)].x;
                    ys[r] = rows[static_cast<std::size_t>(r)].levels[static_cast<std::size_t>(j)];
                }
                chart.SetSeriesX(xs, n, j);
                chart.SetSeriesY(ys, n, j);
                chart.SetSeriesPoints(true, j);
                chart.SetSeriesLine(true, j);
                chart.SetSeriesMarkers(true, j);
                chart.SetSeriesLabel(elements[static_cast<std::size_t>(j)], j);
            }
            for (const TrendRow& row : rows) PointLabels().push_back(row.testId);
            SetNoData(false);
        } else {
            SetNoData(true);
        }
        // When fewer elements are plotted than before, say 3 after 5, the slots from 3 on still
        // hold old curves. Without rows it starts at 0.
        chart.FreeSeriesFrom(series);
        // The old index refers to the previous load's rows; -1 takes away the read-out and the
        // marker.
        SetPickedIndex(-1);
    }
    // Lowered after the chart is filled and before the repaint, so that paint shows the new chart
    // instead of the waiting text.
    SetWaiting(false);
    Invalidate();
}

void CTrendingView::PaintChart(plat::gui::DeviceContext*) { Invalidate(); }

void CTrendingView::OnCommand(int id) {
    if (id == kZoomReset && !IsAutoScale()) ResetZoom();
}

void CTrendingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout(width(), height());
    Invalidate();
}

void CTrendingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    {
        std::lock_guard lock(ChartLock());
        Chart().pointThinning = true;
        Chart().thinningStep = 6;
        Chart().SetLegendOutside(true);
    }
    Invalidate();
}

void CTrendingView::paintEvent(QPaintEvent* event) {
    PlacePicture();
    RenderAndShow(event);
}

namespace {
plat::gui::Point At(const QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    return plat::gui::Point{p.x(), p.y()};
}
} // namespace

void CTrendingView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && OnLButtonDown(At(event))) return;
    QWidget::mousePressEvent(event);
}

void CTrendingView::mouseMoveEvent(QMouseEvent* event) {
    OnMouseMove(At(event));
    QWidget::mouseMoveEvent(event);
}

void CTrendingView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) return;
    if (event->button() == Qt::LeftButton && OnLButtonUp(At(event))) return;
    QWidget::mouseReleaseEvent(event);
}

// The Up key is swallowed. Left and Right only repaint and then go on to the base class, like
// other keys.
void CTrendingView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up) return;
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) update();
    QWidget::keyPressEvent(event);
}
