// Frame time of a chart with 50 series of 2048 points on a 1280 x 800 image.
#include "display/GraphObj.h"
#include "platform/gui/PainterDc.h"
#include "platform/gui/TestApplication.h"
#include <QImage>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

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
}

void BM_DrawFiftySeries(benchmark::State& state) {
    plat::gui::TestApplication();
    GraphObj g;
    FillChart(g, state.range(0) != 0);
    g.SetClientRect(0, 0, 1280, 800);
    g.AutoScale();
    QImage image(1280, 800, QImage::Format_RGB32);
    const plat::gui::Rect area{0, 0, 1280, 800};
    for (auto _ : state) {
        QPainter painter(&image);
        plat::gui::PainterDc dc(painter, area);
        g.Draw(dc, &area);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(state.range(0) ? "lines and dots" : "dots");
}
BENCHMARK(BM_DrawFiftySeries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
