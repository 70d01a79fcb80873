// Frame time of a chart with 50 series of 2048 points on a 1280 x 800 image, beside its baseline:
// bare QPainter drawing the same pixel points (the chart's own, taken once) with drawPolyline and
// drawPoints on the same background. Arg 1: lines and dots; arg 0: dots alone. BM_ChartOverBare
// draws the two in turn and prints the pair-by-pair ratio.
#include "PairRatios.h"
#include "display/GraphObj.h"
#include "platform/gui/PainterDc.h"
#include "platform/gui/TestApplication.h"
#include <QImage>
#include <QPen>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
const plat::gui::Rect kArea{0, 0, kWidth, kHeight};

void FillChart(GraphObj& g, bool lines) {
    for (int s = 0; s < GraphObj::kMaxSeries; ++s) {
        double* x = new double[2048];
        double* y = new double[2048];
        for (int i = 0; i < 2048; ++i) {
            x[i] = i * 0.01;
            y[i] = 1000 + 800 * std::sin(i * 0.01 + s) + 20 * s;
        }
        g.SetSeriesX(x, 2048, s);
        g.SetSeriesY(y, 2048, s);
    }
    g.SetAllSeriesLines(lines);
    g.SetClientRect(0, 0, kWidth, kHeight);
    g.AutoScale();
}

void DrawFrame(GraphObj& g, QImage& image) {
    QPainter painter(&image);
    plat::gui::PainterDc dc(painter, kArea);
    g.Draw(dc, &kArea);
}

const char* Label(const benchmark::State& state) { return state.range(0) ? "lines and dots" : "dots"; }

// The same pixel points, in QPainter's own type, drawn in the same pens onto the same background.
class BareFrame {
public:
    explicit BareFrame(const GraphObj& g) {
        for (std::size_t i = 0; i < g.Pixels().size(); ++i) {
            const GraphObj::SeriesPixels& pixels = g.Pixels()[i];
            Series s{plat::gui::ToQColor(g.GetSeriesColor(static_cast<int>(i))), {}, {}};
            int start = 0;
            for (const int end : pixels.runEnds) {
                std::vector<QPoint>& run = s.runs.emplace_back();
                for (int k = start; k < end; ++k) run.emplace_back(pixels.runs[k].x, pixels.runs[k].y);
                start = end;
            }
            for (const plat::gui::Point& p : pixels.dots) s.dots.emplace_back(p.x, p.y);
            series_.push_back(std::move(s));
        }
        const plat::gui::Rect plot = g.PlotRect();
        clip_ = QRect(plot.left, plot.top, plot.Width(), plot.Height());
    }
    void Draw(QImage& image) const {
        QPainter painter(&image);
        painter.fillRect(image.rect(), Qt::white);
        painter.setClipRect(clip_);
        for (const Series& s : series_) {
            QPen pen(s.color);
            pen.setCosmetic(true);
            painter.setPen(pen);
            for (const std::vector<QPoint>& run : s.runs) painter.drawPolyline(run.data(), static_cast<int>(run.size()));
            painter.drawPoints(s.dots.data(), static_cast<int>(s.dots.size()));
        }
    }

private:
    struct Series {
        QColor color;
        std::vector<std::vector<QPoint>> runs;
        std::vector<QPoint> dots;
    };
    std::vector<Series> series_;
    QRect clip_;
};

// The chart, drawn once so that its points are kept, and the bare frame of those points.
struct Scene {
    explicit Scene(const benchmark::State& state) {
        plat::gui::TestApplication();
        FillChart(chart, state.range(0) != 0);
        DrawFrame(chart, image);
        bare.emplace(chart);
    }
    GraphObj chart;
    QImage image{kWidth, kHeight, QImage::Format_RGB32};
    std::optional<BareFrame> bare;
};

void BM_ChartFrame(benchmark::State& state) {
    Scene scene(state);
    for (auto _ : state) {
        DrawFrame(scene.chart, scene.image);
        benchmark::DoNotOptimize(scene.image.constBits());
    }
    state.SetLabel(Label(state));
}

void BM_BareQPainter(benchmark::State& state) {
    Scene scene(state);
    for (auto _ : state) {
        scene.bare->Draw(scene.image);
        benchmark::DoNotOptimize(scene.image.constBits());
    }
    state.SetLabel(std::string("baseline, ") + Label(state));
}

// A chart frame and a bare frame in turn, so that both meet the same machine: the ratio is taken
// pair by pair, and its median and spread are printed beside the two medians.
void BM_ChartOverBare(benchmark::State& state) {
    Scene scene(state);
    std::vector<double> chart, baseline;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        DrawFrame(scene.chart, scene.image);
        const auto t1 = Clock::now();
        scene.bare->Draw(scene.image);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(scene.image.constBits());
        chart.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        baseline.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    bench::ReportPairs(state, "chart_ms", chart, "bare_ms", baseline);
    state.SetLabel(Label(state));
}

BENCHMARK(BM_BareQPainter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartOverBare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(400);

} // namespace

BENCHMARK_MAIN();
