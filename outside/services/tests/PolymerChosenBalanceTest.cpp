// The RoHS modes choose a polymer's balance (CH2 or oxygen) by the measured Compton-to-Rayleigh
// ratio: each candidate is iterated and the nearest kept. What follows the iteration (the
// intensities' covariance, the errors and decision levels built on it) must be that of the
// balance kept, so a test read with the choice gives what the same spectra read with that balance
// alone give: values, errors and limits. With the shipped tables each beam measures every
// element; with Br and Pb left out of the light-element beam's table their lines under its
// regions (Br L-alpha under Al K-alpha, Pb M under S K-alpha) are taken off there by what the
// other beam reads of them, and the covariance carries their noise by those readings: a choice
// whose last candidate was not the one kept read them by the other balance's intensities, and
// the light elements' errors came out a few parts in ten thousand off, and the levels judged on
// them with them.
#include "EngineTest.h"
#include "calc/CalibrationModule.h"
#include "calc/CalculationModule.h"
#include "calc/ElementLines.h"
#include "calc/XrfPhysics.h"
#include "interfaces/QelEngine.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

class PolymerChosenBalance : public EngineTest {
protected:
    CCalRegionsTableLibrary& Library() {
        auto engine = Get<QelEngine>(kQelEngineId);
        return *static_cast<CCalibrationModule*>(engine->GetCalibrationModule())->GetRegionsTableLibrary();
    }
    // The mode's table of a beam less the regions of some elements, written as the region-table
    // page writes it.
    void LeaveOut(int modeId, int beam, const std::vector<int>& elements) {
        const std::u16string name = Library().GetSelectedRegionsTableName(modeId, beam);
        QelRegionsTableData rows, out;
        ASSERT_TRUE(Library().GetRegionTableData(name, rows)) << plat::ToUtf8(name);
        for (const QelRegion& r : rows.Regions())
            if (std::find(elements.begin(), elements.end(), r.element) == elements.end())
                out.AddRegion(r.element, r.min, r.max, r.lineType, 0, 0, 0);
        // The modes may share a table: left out once is enough.
        if (out.Regions().size() == rows.Regions().size()) return;
        ASSERT_TRUE(Library().UpdateRegionTableData(name, out)) << plat::ToUtf8(Library().LastError());
        ASSERT_TRUE(Library().Save());
    }
    // The balance of every beam's Sherman routine (its Compton element), the last one it had back.
    void SetBalance(int comptonZ) {
        auto engine = Get<QelEngine>(kQelEngineId);
        ASSERT_TRUE(engine);
        auto* calc = static_cast<CCalculationModule*>(engine->GetCalculationModule());
        ASSERT_NE(calc, nullptr);
        for (const CCalcBeamConfig& beam : calc->GetBeamConfig())
            if (CCalcRCSherman* routine = beam.GetShermanRoutine()) {
                routine->SetComptonZ(comptonZ);
                routine->SetUseLE(1);
            }
    }
    std::vector<ElementConcentration> Read(QelMode* mode, const std::vector<sim::BeamSettings>& beams,
                                           const std::vector<sim::SimulatedSpectrum>& spectra, std::string& error) {
        std::vector<ElementConcentration> rows;
        if (!engine_->Calculate(mode, beams, spectra, rows, error)) rows.clear();
        return rows;
    }
};

double Relative(double a, double b) {
    const double scale = std::max(std::fabs(a), std::fabs(b));
    return scale > 0.0 ? std::fabs(a - b) / scale : 0.0;
}

// The largest relative difference of the values of two readings of the same rows (1 where the
// rows differ).
double ValueDifference(const std::vector<ElementConcentration>& a, const std::vector<ElementConcentration>& b) {
    if (a.size() != b.size()) return 1.0;
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, a[i].z == b[i].z ? Relative(a[i].fraction, b[i].fraction) : 1.0);
    return worst;
}

TEST_F(PolymerChosenBalance, AChoiceReadsAsTheChosenBalanceAlone) {
    struct Case {
        const char* what;
        std::vector<sim::ElementFraction> elements;
        int seed;
    };
    // Made here, not shipped: a PE with Cd and Br, a PVC, and polymers with an oxide and
    // carbonate filler, where the scatter may ask for the oxygen balance.
    const Case cases[] = {
        {"PE Cd Br", {{6, 0.8549}, {1, 0.1436}, {48, 0.0005}, {35, 0.001}}, 11},
        {"PVC 5 % Cl", {{6, 0.8116}, {1, 0.1379}, {17, 0.05}, {82, 0.0005}}, 12},
        {"PP with chalk and rutile", {{6, 0.52}, {1, 0.087}, {8, 0.215}, {20, 0.12}, {22, 0.057}, {35, 0.001}}, 13},
        {"glass-filled PA", {{6, 0.36}, {1, 0.05}, {7, 0.07}, {8, 0.30}, {14, 0.14}, {20, 0.075}, {30, 0.005}}, 14},
    };
    int byOxygen = 0, byPolymer = 0;
    for (const bool foreign : {false, true})
        for (const int modeId : {kModeRohs, kModeRohsPlastic, kModeRohsElectronics}) {
            std::vector<sim::BeamSettings> beams;
            const QelPtr<QelMode> mode = Select(modeId, beams);
            ASSERT_TRUE(mode && beams.size() >= 2);
            if (foreign) LeaveOut(modeId, 2, {35, 82});
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + " in mode " + std::to_string(modeId) +
                             (foreign ? ", Br and Pb from the first beam only" : ", the shipped tables"));
                const auto spectra = Spectra({c.what, "polymer", c.elements}, beams, static_cast<std::uint64_t>(c.seed));
                std::string error;
                SetBalance(kXrfLightElementZ);
                const std::vector<ElementConcentration> chosen = Read(mode.Get(), beams, spectra, error);
                ASSERT_FALSE(chosen.empty()) << error;
                SetBalance(6);
                const std::vector<ElementConcentration> polymer = Read(mode.Get(), beams, spectra, error);
                ASSERT_FALSE(polymer.empty()) << error;
                SetBalance(8);
                const std::vector<ElementConcentration> oxygen = Read(mode.Get(), beams, spectra, error);
                ASSERT_FALSE(oxygen.empty()) << error;
                SetBalance(kXrfLightElementZ);
                // The two balances read apart, so the choice is told by the values.
                const double toPolymer = ValueDifference(chosen, polymer), toOxygen = ValueDifference(chosen, oxygen);
                ASSERT_GT(ValueDifference(polymer, oxygen), 1e-3);
                const bool oxygenChosen = toOxygen < toPolymer;
                (oxygenChosen ? byOxygen : byPolymer) += 1;
                const std::vector<ElementConcentration>& alone = oxygenChosen ? oxygen : polymer;
                ASSERT_EQ(chosen.size(), alone.size());
                for (std::size_t i = 0; i < chosen.size(); ++i) {
                    const ElementConcentration &a = chosen[i], &b = alone[i];
                    SCOPED_TRACE(CElementLines::Symbol(a.z) + (oxygenChosen ? " (oxygen balance)" : " (CH2 balance)"));
                    ASSERT_EQ(a.z, b.z);
                    EXPECT_LE(Relative(a.fraction, b.fraction), 1e-12) << a.fraction << " alone " << b.fraction;
                    EXPECT_LE(Relative(a.error2s, b.error2s), 1e-12) << a.error2s << " alone " << b.error2s;
                    EXPECT_LE(Relative(a.lod, b.lod), 1e-12) << a.lod << " alone " << b.lod;
                    EXPECT_EQ(a.belowLod, b.belowLod);
                }
            }
        }
    // Both balances are chosen somewhere, so the case of each is shown.
    EXPECT_GT(byPolymer, 0);
    EXPECT_GT(byOxygen, 0);
}

}  // namespace
