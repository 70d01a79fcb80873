// The spectrum view's painted texts as the user sees them: with many elements marked, up to the
// top of the energy range, every label stays inside the plot (none runs into the tool column),
// clear of the other labels and of every marker line, at both window sizes.
#include "display/MemorySpectrum.h"
#include "display/SpectrumDisplayFlags.h"
#include "display/SpectrumView.h"
#include "platform/gui/LayoutAuditTesting.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <QDir>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace {

// 2048 channels of 20 eV with a peak at each energy over a flat continuum.
std::shared_ptr<CMemorySpectrum> Spectrum(const std::vector<double>& peaks) {
    std::vector<std::uint32_t> counts(2048);
    for (int i = 0; i < 2048; ++i) {
        double mean = 30;
        for (const double e : peaks) mean += 2000 * std::exp(-0.5 * std::pow((0.02 * i - e) / 0.08, 2));
        counts[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(mean);
    }
    return std::make_shared<CMemorySpectrum>(u"Marked lines", u"Fe", 1, std::move(counts), 0.0, 0.02, 10.0);
}

TEST(SpectrumLabels, MarkedLinesUpToTheRangesTopKeepTheirLabelsInsideThePlotAtBothSizes) {
    plat::gui::TestApplication();
    ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    SetSpectrumCursorReadout(true);
    SetSpectrumLineIdentify(false);
    CSpectrumView view(true);
    view.resize(800, 500);
    view.show();
    // Fe, Cu, Ag, Sn, Ba, Nd, Pm and Pb: K lines from 6.4 up to Pm's 38.7 keV near the top.
    view.SetResult(Spectrum({6.404, 8.048, 22.16, 25.27, 32.19, 37.36, 38.72, 10.55, 12.61}), false);
    for (const int z : {26, 29, 47, 50, 56, 60, 61, 82}) view.Lines().ShowElementLines(z, true);
    view.Invalidate();
    const QString folder = QStringLiteral(QUELVA_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QSize size : {plat::gui::kDesktopWindowSize, plat::gui::kTouchWindowSize}) {
        SCOPED_TRACE(size.width());
        EXPECT_TRUE(plat::gui::LaysOutCleanly(view, size));
        // Lines with room beside them are labelled; Pm's, between Nd's line and the plot's edge,
        // keeps only its line.
        std::set<QString> texts;
        for (const auto& label : view.PaintedLabels()) texts.insert(label.text);
        for (const char* label : {"Ba Ka", "Nd Ka", "Pb Lb"}) EXPECT_EQ(texts.count(QString::fromLatin1(label)), 1u) << label;
        EXPECT_EQ(texts.count(QStringLiteral("Pm Ka")), 0u);
        EXPECT_GE(view.MarkerLines().size(), 16u);
        view.grab().save(folder + QStringLiteral("/spectrum-lines-%1x%2.png").arg(size.width()).arg(size.height()));
    }
}

} // namespace
