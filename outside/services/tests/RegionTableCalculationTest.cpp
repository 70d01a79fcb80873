// The region table chosen for a mode's beam is what the calculation measures with it: which
// elements the beam gives and the window each is counted in. Through the measuring system's
// engine, with the tables changed as the factory pages change them (the region-table library
// and the choice the calibration setup stores).
#include "EngineTest.h"
#include "ShippedRegions.h"
#include "calc/BeamRegionTable.h"
#include "calc/CalculationModule.h"
#include "calc/CalibrationModule.h"
#include "calc/ElementLines.h"
#include "interfaces/QelEngine.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelSystem.h"
#include "platform/Files.h"
#include "simulator/PureElementCalibration.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <cmath>
#include <limits>
#include <random>

namespace {

class RegionTableCalculation : public EngineTest {
protected:
    void TakeServices() override {
        EngineTest::TakeServices();
        system_ = Get<QelSystem>(kQelSystemId);
        qelEngine_ = Get<QelEngine>(kQelEngineId);
    }
    void ReleaseServices() override {
        qelEngine_.Reset();
        system_.Reset();
        EngineTest::ReleaseServices();
    }
    CCalRegionsTableLibrary& Library() {
        return *static_cast<CCalibrationModule*>(qelEngine_->GetCalibrationModule())->GetRegionsTableLibrary();
    }
    // The shipped table of the alloy mode's first beam.
    std::u16string AlloyBeam1Table() { return Library().GetSelectedRegionsTableName(kModeAlloy, 1); }
    CCalculationModule& Live() { return *static_cast<CCalculationModule*>(qelEngine_->GetCalculationModule()); }
    QelRegionsTableData Rows(const std::u16string& name) {
        QelRegionsTableData rows;
        EXPECT_TRUE(Library().GetRegionTableData(name, rows)) << plat::ToUtf8(name);
        return rows;
    }
    // Writes a table as the region-table page does: its rows, then the library's file.
    void Write(const std::u16string& name, const QelRegionsTableData& rows) {
        ASSERT_TRUE(Library().UpdateRegionTableData(name, rows)) << plat::ToUtf8(Library().LastError());
        ASSERT_TRUE(Library().Save());
    }
    // The rows less those of an element, or with its window replaced.
    static QelRegionsTableData Without(const QelRegionsTableData& rows, int z) {
        QelRegionsTableData out;
        for (const QelRegion& r : rows.Regions())
            if (r.element != z) out.AddRegion(r.element, r.min, r.max, r.lineType, 0, 0, 0);
        return out;
    }
    static QelRegionsTableData Windowed(const QelRegionsTableData& rows, int z, float min, float max) {
        QelRegionsTableData out;
        for (const QelRegion& r : rows.Regions())
            out.AddRegion(r.element, r.element == z ? min : r.min, r.element == z ? max : r.max, r.lineType, 0, 0, 0);
        return out;
    }
    using EngineTest::Spectra;
    static std::vector<sim::SimulatedSpectrum> Spectra(const std::string& name, const std::vector<sim::BeamSettings>& beams,
                                                       std::uint64_t seed) {
        return Spectra(*sim::ReferenceSampleSet::Shipped().Find(name), beams, seed);
    }
    // One test of a shipped sample: by atomic number, the row and the mode beam it came from.
    struct Read {
        std::map<int, ElementConcentration> rows;
        std::map<int, int> beamOf;
    };
    Read Measure(QelMode* mode, const std::vector<sim::BeamSettings>& beams, const std::vector<sim::SimulatedSpectrum>& spectra) {
        std::vector<ElementConcentration> rows;
        std::vector<int> beamOf;
        std::string error;
        Read read;
        EXPECT_TRUE(engine_->Calculate(mode, beams, spectra, rows, error, &beamOf)) << error;
        for (std::size_t r = 0; r < rows.size() && r < beamOf.size(); ++r) {
            read.rows[rows[r].z] = rows[r];
            read.beamOf[rows[r].z] = beamOf[r];
        }
        return read;
    }
    static const QelRegion* RowOf(const QelRegionsTableData& rows, int z) {
        for (const QelRegion& r : rows.Regions())
            if (r.element == z) return &r;
        return nullptr;
    }
    static bool HasRegionOf(const CRegionTable* table, int z) {
        std::string id;
        return table && table->GetRegionID(z, id);
    }

    QelPtr<QelSystem> system_;
    QelPtr<QelEngine> qelEngine_;
};

// Each shipped table holds what the instrument's calibration measures with its beam, and the
// loaded method measures exactly its table: the alloy mode's 15 kV beam has the light elements
// its element configuration takes from it.
TEST_F(RegionTableCalculation, TheShippedTablesHoldWhatEachBeamMeasuresAndTheMethodMeasuresThem) {
    for (int modeId : {kModeAlloy, kModeSoil, kModeRohs}) {
        SCOPED_TRACE(modeId);
        std::vector<sim::BeamSettings> beams;
        QelPtr<QelMode> mode = Select(modeId, beams);
        const CCalculationModule& live = Live();
        for (int b = 1; b <= mode->GetBeamCount(); ++b) {
            CRegionTable table;
            std::u16string reason;
            ASSERT_TRUE(CBeamRegionTable::Regions(Rows(Library().GetSelectedRegionsTableName(modeId, b)), table, reason));
            std::vector<int> elements;
            // W on the highest-voltage beam, the first in these modes.
            for (const AnalysisRegion& r : sim::PureElementCalibration::ShippedRegions(
                     synth_, beams[b - 1], b == 1 ? ModeElementsBeyondCalibration(modeId, mode->GetModeString(12)) : std::vector<int>{}))
                elements.push_back(r.z);
            std::vector<int> inTable;
            for (const CalcRegion& r : table.Regions()) inTable.push_back(CElementLines::AtomicNumber(r.element));
            EXPECT_EQ(inTable, elements) << "beam " << b;
            const CRegionTable* loaded = live.GetRegionTable(CCalculationModule::BeamIndexOf(mode.Get(), b));
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(*loaded, CBeamRegionTable::Measured(table, live.GetAlMode())) << "beam " << b;
        }
    }
    std::vector<sim::BeamSettings> beams;
    Select(kModeAlloy, beams);
    for (int z : {12, 13, 14}) EXPECT_TRUE(HasRegionOf(Live().GetRegionTable(1), z)) << z;
}

// The shipped tables are the calculation's own regions: a shipped sample reads in its mode
// exactly as over the regions the instrument's calibration derives without a table. The
// alloy-plus mode's first table measures W as well: a W-free alloy then reads its main elements as before within
// 1 % of their value, and W under 1 % (Ni K-beta lies under W L-alpha; Inconel reads about 0.5 %).
TEST_F(RegionTableCalculation, TheShippedSamplesReadThroughTheShippedTablesAsWithoutThem) {
    const std::pair<const char*, int> cases[] = {{"SS 316", kModeAlloy}, {"Inconel 625", kModeAlloyPlus},
                                                 {"Soil SL-1", kModeSoil}, {"PE RoHS", kModeRohs}, {"Gold 18K", 34}};
    std::vector<std::vector<ElementConcentration>> tabled;
    for (const auto& [name, modeId] : cases) {
        std::vector<sim::BeamSettings> beams;
        QelPtr<QelMode> mode = Select(modeId, beams);
        CalcBeamSetup setup;
        ASSERT_TRUE(Live().GetBeamSetup(0, setup));
        ASSERT_TRUE(setup.regions.has_value());
        std::vector<ElementConcentration> rows;
        std::string error;
        ASSERT_TRUE(engine_->Calculate(mode.Get(), beams, Spectra(name, beams, 21), rows, error)) << name << ": " << error;
        tabled.push_back(std::move(rows));
    }
    // From here on no beam has a table (the next context's engine gives them again).
    CCalculationModule::SetRegionTableSource(nullptr);
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const auto& [name, modeId] = cases[c];
        SCOPED_TRACE(name);
        std::vector<sim::BeamSettings> beams;
        QelPtr<QelMode> mode = Select(modeId, beams);
        CCalculationModule derived;
        ASSERT_TRUE(derived.LoadMethodOfMode(mode.Get(), plat::ToUtf8(qelEngine_->GetMethodFileName(mode.Get()))));
        CalcBeamSetup setup;
        ASSERT_TRUE(derived.GetBeamSetup(0, setup));
        ASSERT_FALSE(setup.regions.has_value());
        const auto spectra = Spectra(name, beams, 21);
        std::vector<CCalculationModule::MeasuredBeam> measured;
        for (std::size_t b = 0, s = 0; b < beams.size(); ++b)
            if (beams[b].liveTimeSeconds > 0.0)
                measured.push_back({CCalculationModule::BeamIndexOf(mode.Get(), static_cast<int>(b) + 1),
                                    sim::PureElementCalibration::ToCalc(spectra[s++])});
        std::vector<ElementConcentration> rows;
        std::vector<std::size_t> beamOf;
        std::string error;
        ASSERT_TRUE(derived.QuantifyTest(measured, rows, &beamOf, error)) << error;
        std::map<int, double> read;
        for (const ElementConcentration& e : rows) read[e.z] = e.fraction;
        const std::vector<int> beyond = ModeElementsBeyondCalibration(modeId, mode->GetModeString(12));
        ASSERT_EQ(read.size() + beyond.size(), tabled[c].size());
        for (const ElementConcentration& e : tabled[c]) {
            if (std::find(beyond.begin(), beyond.end(), e.z) != beyond.end()) {
                EXPECT_LT(std::fabs(e.fraction), 0.01) << e.symbol;
                continue;
            }
            ASSERT_TRUE(read.count(e.z)) << e.symbol;
            if (beyond.empty()) {
                EXPECT_DOUBLE_EQ(read[e.z], e.fraction) << e.symbol;
            } else if (read[e.z] >= 0.01) {
                EXPECT_NEAR(read[e.z], e.fraction, 0.01 * read[e.z]) << e.symbol;
            }
        }
    }
}

// An element whose region leaves a beam's table is no longer read from that beam (Cr then comes
// from the other beam, whose table still has it); with the region back it is read there again.
TEST_F(RegionTableCalculation, AnElementLeftOutOfABeamsTableIsNotReadFromThatBeam) {
    std::vector<sim::BeamSettings> beams;
    QelPtr<QelMode> mode = Select(kModeAlloy, beams);
    const auto spectra = Spectra("SS 316", beams, 11);
    const std::u16string name = AlloyBeam1Table();
    const QelRegionsTableData shipped = Rows(name);
    const Read before = Measure(mode.Get(), beams, spectra);
    ASSERT_EQ(before.beamOf.at(24), 1);
    ASSERT_EQ(before.beamOf.at(42), 1);

    Write(name, Without(Without(shipped, 24), 42));
    EXPECT_FALSE(HasRegionOf(Live().GetRegionTable(0), 24));
    const Read without = Measure(mode.Get(), beams, spectra);
    ASSERT_TRUE(without.beamOf.count(24));
    EXPECT_EQ(without.beamOf.at(24), 2);
    // No other beam measures Mo K.
    EXPECT_FALSE(without.rows.count(42));

    Write(name, shipped);
    const Read back = Measure(mode.Get(), beams, spectra);
    EXPECT_EQ(back.beamOf.at(24), 1);
    EXPECT_NEAR(back.rows.at(24).fraction, before.rows.at(24).fraction, 1e-12);
    EXPECT_NEAR(back.rows.at(42).fraction, before.rows.at(42).fraction, 1e-12);
}

// The net counts of a region over the expected spectrum of a pure element, as the calculation
// counts a region: the window's channels less the background drawn through two side windows of
// half its width, counted here from a Gaussian line of the detector's resolution.
double HandNetFraction(double energy, double fwhm, double offset, double gain, double low, double high) {
    const int first = static_cast<int>(std::ceil((low - offset) / gain));
    const int last = static_cast<int>(std::floor((high - offset) / gain));
    const int width = last - first + 1, side = std::max(width / 2, 1);
    const double sigma = fwhm / 2.3548;
    auto area = [&](int a, int b) {
        const double lo = offset + (a - 0.5) * gain, hi = offset + (b + 0.5) * gain;
        return 0.5 * (std::erf((hi - energy) / (sigma * std::sqrt(2.0))) - std::erf((lo - energy) / (sigma * std::sqrt(2.0))));
    };
    return area(first, last) - width / (2.0 * side) * (area(first - side, first - 1) + area(last + 1, last + side));
}

// A narrower window counts less of the line: the method's pure rate factor of Fe (its counted
// rate in the pure element) falls in the ratio the line shape gives, and a test reads Fe with it
// as before.
TEST_F(RegionTableCalculation, ANarrowedWindowCountsWhatTheLineShapeLeavesInIt) {
    std::vector<sim::BeamSettings> beams;
    QelPtr<QelMode> mode = Select(kModeAlloy, beams);
    const auto spectra = Spectra("SS 316", beams, 12);
    const std::u16string name = AlloyBeam1Table();
    const QelRegionsTableData shipped = Rows(name);
    const QelRegion* fe = RowOf(shipped, 26);
    ASSERT_NE(fe, nullptr);
    const double wideRate = Live().GetPureRateFactors(0).at("26Ka").first;
    const double wideFe = Measure(mode.Get(), beams, spectra).rows.at(26).fraction;

    const float low = 6.34f, high = 6.46f;
    ASSERT_LT(fe->min, low);
    Write(name, Windowed(shipped, 26, low, high));
    const double narrowRate = Live().GetPureRateFactors(0).at("26Ka").first;
    // Fe Ka1 and Ka2 by their weights; the detector's FWHM by the Fano rule.
    const double energy = (6.4038 + 0.5 * 6.3908) / 1.5;
    const double noise2 = std::pow(synth_.Detector().fwhmAtMnKaKeV, 2) - 2.3548 * 2.3548 * 0.115 * 0.00365 * 5.895;
    const double fwhm = std::sqrt(noise2 + 2.3548 * 2.3548 * 0.115 * 0.00365 * energy);
    const double offset = spectra[0].offsetKeV, gain = spectra[0].gainKeV;
    const double expected = HandNetFraction(energy, fwhm, offset, gain, low, high) /
                            HandNetFraction(energy, fwhm, offset, gain, fe->min, fe->max);
    EXPECT_NEAR(narrowRate / wideRate, expected, 0.01 * expected) << narrowRate << " / " << wideRate;
    EXPECT_LT(narrowRate / wideRate, 0.8);
    const ElementConcentration narrowFe = Measure(mode.Get(), beams, spectra).rows.at(26);
    EXPECT_NEAR(narrowFe.fraction, wideFe, narrowFe.error2s);
}

// The table the calibration setup chooses for a beam (of those offered) is the one measured; the
// first offered one again when the choice goes back to it.
TEST_F(RegionTableCalculation, TheTableChosenForABeamIsTheOneMeasured) {
    std::vector<sim::BeamSettings> beams;
    QelPtr<QelMode> mode = Select(kModeAlloy, beams);
    const auto spectra = Spectra("SS 316", beams, 13);
    CCalRegionsTableLibrary& library = Library();
    const std::u16string shipped = library.GetSelectedRegionsTableName(kModeAlloy, 1);
    const std::u16string other = u"Без никеля";
    ASSERT_TRUE(library.AddRegionsTable(other));
    Write(other, Without(Rows(shipped), 28));
    ASSERT_TRUE(library.AddPotentialRegionsTable(other, kModeAlloy, 1));
    ASSERT_TRUE(library.Save());
    EXPECT_EQ(Measure(mode.Get(), beams, spectra).beamOf.at(28), 1);

    ASSERT_TRUE(plat::Succeeded(system_->SetSelectedRegionsTable(kModeAlloy, mode->GetKey(), other, 1)));
    EXPECT_FALSE(HasRegionOf(Live().GetRegionTable(0), 28));
    EXPECT_EQ(Measure(mode.Get(), beams, spectra).beamOf.at(28), 2);

    ASSERT_TRUE(plat::Succeeded(system_->SetSelectedRegionsTable(kModeAlloy, mode->GetKey(), shipped, 1)));
    EXPECT_TRUE(HasRegionOf(Live().GetRegionTable(0), 28));
    EXPECT_EQ(Measure(mode.Get(), beams, spectra).beamOf.at(28), 1);
}

// A window that cannot be measured is refused with the row and why; the table keeps its rows and
// the tests read as before. A row being entered (no upper limit yet) is taken and not measured.
TEST_F(RegionTableCalculation, ATableWithABadWindowIsRefusedAndTheOldOneKept) {
    std::vector<sim::BeamSettings> beams;
    QelPtr<QelMode> mode = Select(kModeAlloy, beams);
    const auto spectra = Spectra("SS 316", beams, 14);
    const std::u16string name = AlloyBeam1Table();
    const QelRegionsTableData shipped = Rows(name);
    const double fe = Measure(mode.Get(), beams, spectra).rows.at(26).fraction;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float min, max;
        const char16_t* reason;
    } cases[] = {
        {6.5f, 6.3f, u"not below"}, {6.4f, 6.4f, u"not below"}, {nan, 6.5f, u"not below"},
        {6.3f, 41.0f, u"leaves the spectrum"}, {-0.2f, 6.5f, u"leaves the spectrum"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(plat::ToUtf8(c.reason) + " " + std::to_string(c.min) + ".." + std::to_string(c.max));
        EXPECT_FALSE(Library().UpdateRegionTableData(name, Windowed(shipped, 26, c.min, c.max)));
        EXPECT_NE(Library().LastError().find(c.reason), std::u16string::npos) << plat::ToUtf8(Library().LastError());
        EXPECT_NE(Library().LastError().find(u"Fe"), std::u16string::npos);
        EXPECT_EQ(Rows(name), shipped);
        EXPECT_DOUBLE_EQ(Measure(mode.Get(), beams, spectra).rows.at(26).fraction, fe);
    }
    QelRegionsTableData entering = shipped;
    entering.AddRegion(83, 0.0f, 0.0f, kLineLa, 0, 0, 0);
    entering.AddRegion(51, 3.5f, 0.0f, kLineLa, 0, 0, 0);
    Write(name, entering);
    EXPECT_FALSE(HasRegionOf(Live().GetRegionTable(0), 83));
    EXPECT_FALSE(HasRegionOf(Live().GetRegionTable(0), 51));
    EXPECT_DOUBLE_EQ(Measure(mode.Get(), beams, spectra).rows.at(26).fraction, fe);
}

// Two regions over the same window cannot be told apart: the test fails and says why, and
// reads again once the table is mended.
TEST_F(RegionTableCalculation, RegionsThatCannotBeToldApartFailTheTestWithTheReason) {
    std::vector<sim::BeamSettings> beams;
    QelPtr<QelMode> mode = Select(kModeAlloy, beams);
    const auto spectra = Spectra("SS 316", beams, 17);
    const std::u16string name = AlloyBeam1Table();
    const QelRegionsTableData shipped = Rows(name);
    const QelRegion* fe = RowOf(shipped, 26);
    ASSERT_NE(fe, nullptr);
    Write(name, Windowed(shipped, 25, fe->min, fe->max));
    std::vector<ElementConcentration> rows;
    std::string error;
    EXPECT_FALSE(engine_->Calculate(mode.Get(), beams, spectra, rows, error));
    EXPECT_NE(error.find("beam 1"), std::string::npos) << error;
    EXPECT_NE(error.find("cannot be separated"), std::string::npos) << error;

    Write(name, shipped);
    EXPECT_TRUE(engine_->Calculate(mode.Get(), beams, spectra, rows, error)) << error;
}

// A library file from elsewhere may hold a window the library would refuse: that beam is not
// measured over it but over its derived regions, and tests go on.
TEST_F(RegionTableCalculation, AnUnmeasurableTableInTheLibraryFileLeavesItsBeamToTheDerivedRegions) {
    std::vector<sim::BeamSettings> beams;
    Select(kModeAlloy, beams);
    const std::u16string name = AlloyBeam1Table();
    const std::filesystem::path file = Library().File();
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(plat::ReadFileAll(file, bytes));
    std::string text(bytes.begin(), bytes.end());
    const std::size_t table = text.find("table\t" + plat::ToUtf8(name) + "\n");
    const std::size_t row = text.find("region\t26\t", table);
    ASSERT_NE(table, std::string::npos);
    ASSERT_NE(row, std::string::npos);
    const std::size_t end = text.find('\n', row);
    text.replace(row, end - row, "region\t26\t6.5\t6.3\t4\t0\t0\t0");
    ASSERT_TRUE(plat::WriteFileAtomic(file, text.data(), text.size()));

    ReleaseServices();
    Reopen();
    TakeServices();
    QelPtr<QelMode> mode = Select(kModeAlloy, beams);
    // The library holds the file as it reads.
    std::u16string reason;
    EXPECT_FALSE(CBeamRegionTable::Check(Rows(name), reason));
    CalcBeamSetup first, second;
    ASSERT_TRUE(Live().GetBeamSetup(0, first));
    ASSERT_TRUE(Live().GetBeamSetup(1, second));
    EXPECT_FALSE(first.regions.has_value());
    EXPECT_TRUE(second.regions.has_value());
    const Read read = Measure(mode.Get(), beams, Spectra("SS 316", beams, 16));
    EXPECT_NEAR(read.rows.at(26).fraction, 0.6585, 3 * read.rows.at(26).error2s);
}

// A stored test calculated again loads the method as a re-run does, apart from the live one: it
// measures the same tables, an edited one included, and reads what the live test read.
TEST_F(RegionTableCalculation, AMethodLoadedForARerunMeasuresTheSameTables) {
    std::vector<sim::BeamSettings> beams;
    QelPtr<QelMode> mode = Select(kModeAlloy, beams);
    const auto spectra = Spectra("SS 316", beams, 15);
    const std::u16string name = AlloyBeam1Table();
    Write(name, Without(Rows(name), 24));
    const Read live = Measure(mode.Get(), beams, spectra);
    ASSERT_EQ(live.beamOf.at(24), 2);

    CCalculationModule rerun;
    ASSERT_TRUE(rerun.LoadMethodOfMode(mode.Get(), plat::ToUtf8(qelEngine_->GetMethodFileName(mode.Get()))));
    EXPECT_EQ(*rerun.GetRegionTable(0), *Live().GetRegionTable(0));
    std::vector<CCalculationModule::MeasuredBeam> measured;
    for (std::size_t b = 0; b < spectra.size(); ++b)
        measured.push_back({CCalculationModule::BeamIndexOf(mode.Get(), static_cast<int>(b) + 1),
                            sim::PureElementCalibration::ToCalc(spectra[b])});
    std::vector<ElementConcentration> rows;
    std::vector<std::size_t> beamOf;
    std::string error;
    ASSERT_TRUE(rerun.QuantifyTest(measured, rows, &beamOf, error)) << error;
    ASSERT_EQ(rows.size(), live.rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_DOUBLE_EQ(rows[r].fraction, live.rows.at(rows[r].z).fraction) << rows[r].symbol;
        EXPECT_EQ(static_cast<int>(beamOf[r]) + 1, live.beamOf.at(rows[r].z)) << rows[r].symbol;
    }
}

}  // namespace
