// Repainting the curve page for a curve of 50 standards: as built (a paint draws what the last
// change built), against a repaint that builds the curve again and reads every standard's assay
// file, as a page without the cache does on every paint.
#include "BenchFolder.h"
#include "calc/CalibrationShotLibrary.h"
#include "calc/ElementLines.h"
#include "calc/FactorSetProcedure.h"
#include "calibration/EmpiricalCurveView.h"
#include "common/DataFile.h"
#include "common/Folders.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cmath>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
// Times two ways of repainting one curve page that is laid out off screen. Main points the
// registry and the settings folder at a scratch tree, creates the Qt application and only then
// runs the benchmarks, whose first call for the shared fixture builds the model, the shots, the
// assay files and the page. One benchmark only renders the plot; the other replots and updates the
// controls before the same render, so the gap between them is the cost of rebuilding.
constexpr int kStandards = 50;

fs::path Root() { return bench::ScratchFolder("quelva_curve_bench"); }

// The registry variable is set before the key is created, so that the settings path goes to the
// scratch registry. The tree is wiped first, so files of an earlier run can't be read.
void UseFolders() {
    fs::remove_all(Root());
    fs::create_directories(Root() / "settings" / "CalStdlib" / "Lib");
    setenv("QUELVA_REGISTRY", (Root() / "registry").c_str(), 1);
    plat::HKEY key = nullptr;
    plat::RegCreateKeyEx(plat::HKEY_CURRENT_USER, kInstallationKey, &key);
    const std::u16string text = plat::FromUtf8((Root() / "settings").string());
    // The byte count takes in the closing null: a path of 20 characters is stored as 42 bytes.
    plat::RegSetValueEx(key, u"SettingsDirectory", plat::REG_SZ, reinterpret_cast<const plat::BYTE*>(text.c_str()),
                        static_cast<plat::DWORD>((text.size() + 1) * sizeof(char16_t)));
    plat::RegCloseKey(key);
}

// The page keeps a plain pointer to the model, so it is declared last and is destroyed before the
// model and the context.
struct Fixture {
    CFactorSetProcedure model{u"M"};
    CCalibrationShotLibrary shots;
    PageContext context;
    std::unique_ptr<CEmpiricalCurveView> page;

    Fixture() {
        CFactorSetCurve* cu = model.AddFactorSetCurve(std::make_unique<CFactorSetCurve>(u"Cu"));
        for (int i = 0; i < kStandards; ++i) {
            // The standards run from 0.1 % to 5.0 % in even steps.
            const double percent = 0.1 * (i + 1);
            const std::u16string name = u"Lib\\S" + plat::FromUtf8(std::to_string(i));
            auto step = std::make_unique<CFactorSetStep>(name);
            step->AddAssay(CAssay(u"Cu", percent, 0.01));
            step->m_acquisitionTimeMs = 10000;
            cu->AddAssociatedFactorStep(model.AddFactorSetStep(std::move(step)));
            auto shot = std::make_unique<CCalibrationShot>();
            shot->m_name = name;
            shot->m_testTimeMs = 10000;
            shot->m_spectrum.counts.assign(2048, 10);
            shot->m_spectrum.gainKeV = 0.02;
            shot->m_spectrum.liveSeconds = 10.0;
            // Energy over gain gives the channel: a line at 8.04 keV falls in channel 402. The
            // peak there stands on a flat 10 counts and grows by 1000 counts per percent.
            const int centre = static_cast<int>(std::lround(CElementLines::AnalysisEnergy(29) / 0.02));
            shot->m_spectrum.counts[centre] += static_cast<std::uint32_t>(1000 * percent);
            shots.AddCalibrationShot(std::move(shot));
            // The file's place under CalStdlib mirrors the step's name, Lib\S0 for Lib/S0.asy2,
            // and it holds the same percent and error as the step's assay.
            CDataFile file(34, 0, plat::FromUtf8((Root() / "settings" / "CalStdlib" / "Lib" / ("S" + std::to_string(i) + ".asy2")).string()));
            file.ResizeElementSlots();
            file.SetFirstValue(29, static_cast<float>(percent));
            file.SetSecondValue(29, 0.01f);
            file.OpenWrite();
            file.Save();
            file.Close();
        }
        // Waits until the loop has added all the steps and shots, which share their names.
        model.UpdateShotsFromCalibrationShotLibrary(shots, 26);
        page = std::make_unique<CEmpiricalCurveView>(context, nullptr);
        page->resize(772, 460);
        page->m_pProcedure = &model;
        page->m_strCurve = u"Cu";
        auto factor = std::make_unique<CEmpiricalFactor>();
        factor->SetFactors(u"Cu", true, 1, false, false, false, {0.0, 100.0}, u"%");
        page->m_factors.push_back(std::move(factor));
        // Comes last, once the procedure, the curve name and the factor are set, so that the first
        // timed paint has a built curve to draw.
        page->RefreshPage();
    }
};

// Built on the first call, which both benchmarks make ahead of their timed loop.
Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void Paint(CEmpiricalCurveView& page, QImage& image) {
    QWidget* plot = plat::gui::FindControl<QWidget>(&page, CEmpiricalCurveView::kPlot);
    plot->render(&image);
}

void BM_RepaintAsBuilt(benchmark::State& state) {
    Fixture& f = TheFixture();
    QImage image(772, 460, QImage::Format_RGB32);
    for (auto _ : state) Paint(*f.page, image);
    state.counters["points"] = static_cast<double>(f.page->Plot().points.size());
}

void BM_RepaintReadingEveryStandard(benchmark::State& state) {
    Fixture& f = TheFixture();
    QImage image(772, 460, QImage::Format_RGB32);
    for (auto _ : state) {
        // What a paint did without the cache: the curve and the changed status built again.
        f.page->Replot();
        f.page->UpdateControls();
        Paint(*f.page, image);
    }
}

BENCHMARK(BM_RepaintAsBuilt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepaintReadingEveryStandard)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a platform already chosen in the environment. Qt reads the variable when
    // the application is constructed, so it must be set before that.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    UseFolders();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
