// The factory calibration's library: steps by their shots, procedures in force per mode, the
// procedure file, the shot CSV and the pure-element match.
#include "CalcTestFolder.h"
#include "CalcTestSpectra.h"
#include "calc/CalShotData.h"
#include "calc/CalibrationModule.h"
#include "calc/SpectrumFitting.h"
#include <gtest/gtest.h>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// Builds a shot with fixed test time, condition and clock, so two calls differ just by their
// arguments. Without fractions the spectrum stays as constructed, which is enough for tests that
// match shots by name, type and text.
std::unique_ptr<CCalibrationShot> Shot(const std::u16string& name, const std::u16string& type, const std::u16string& text,
                                       const std::map<int, double>& fractions = {}) {
    auto shot = std::make_unique<CCalibrationShot>();
    shot->m_name = name;
    shot->m_type = type;
    shot->m_text = text;
    shot->m_testTimeMs = 10000;
    shot->m_timeType = kTestTimeReal;
    shot->m_condition = CExposureCondition(40.0f, 10.0f, 2);
    // The fields run year, month, weekday, day, hour, minute, second, millisecond; the sixth, 45,
    // is the wMinute that the CSV test reads back.
    shot->m_time = {2026, 12, 0, 27, 1, 45, 30, 0};
    if (!fractions.empty()) {
        // The fixed seed 3 makes shots of the same fractions identical, so results repeat from run
        // to run and two such shots cannot be told apart by their counts.
        const CalcSpectrum s = calctest::WithNoise(calctest::Mixture(fractions, 10.0, 2.0), 3);
        for (double c : s.counts) shot->m_spectrum.counts.push_back(static_cast<std::uint32_t>(c));
        shot->m_spectrum.gainKeV = s.gainKeV;
        shot->m_spectrum.offsetKeV = s.offsetKeV;
        // Live and real time differ on purpose: a reader or writer that swaps the two fails the
        // spectrum comparisons.
        shot->m_spectrum.liveSeconds = 9.5;
        shot->m_spectrum.realSeconds = 10.0;
    }
    return shot;
}

// Turns steps into texts such as "Fe/B2", so a failed comparison shows which step came. The beam
// is added to the character '0', so it holds for beams 0 to 9, and no entry may be null.
std::vector<std::u16string> Describe(const std::vector<CCalibrationStep*>& steps) {
    std::vector<std::u16string> out;
    for (const CCalibrationStep* s : steps) out.push_back(s->m_name + u"/B" + std::u16string(1, char16_t(u'0' + s->m_beamNumber)));
    return out;
}

// A null step becomes "none", which lets the case tables state "no such step" as text. The
// const_cast serves just to fill the other overload's vector; that overload reads the step and
// changes nothing.
std::u16string Describe(const CCalibrationStep* step) { return step ? Describe(std::vector<CCalibrationStep*>{const_cast<CCalibrationStep*>(step)})[0] : std::u16string(u"none"); }

// Fe on beams 1 and 2 and Cr on beam 1 of mode 5; shots of Fe B1 in mode 5 and of Cr in mode 1
// only: the other mode's shot and the other beam's step must not be taken for each other.
TEST(FactoryProcedureSteps, StepsAreTakenByTheirOwnModeAndBeamShots) {
    // The text made by FactoryShotText carries mode and beam, so the two shots differ in mode as
    // well as in element.
    CCalibrationShotLibrary shots;
    shots.AddCalibrationShot(Shot(u"Fe", u"Pure", CCalibrationStep::FactoryShotText(5, 1)));
    shots.AddCalibrationShot(Shot(u"Cr", u"Pure", CCalibrationStep::FactoryShotText(1, 1)));
    CPureProcedure pure(u"5-Pure");
    pure.AddElementStep(26, 1, 1, 10000, kTestTimeReal);
    pure.AddElementStep(26, 2, 1, 10000, kTestTimeReal);
    pure.AddElementStep(24, 1, 1, 10000, kTestTimeReal);
    pure.UpdateShotsFromCalibrationShotLibrary(shots, 5);

    EXPECT_EQ(pure.GetNumberOfStepsWithAssociatedCalibrationShots(), 1);
    // This count stays 3 although a single step has found its shot, so it cannot stand in for the
    // count above it.
    EXPECT_EQ(pure.GetNumberOfStepWithShot(), 3);
    // The index counts within the filtered steps, not within the procedure. With mode 5 the steps
    // without a shot are Fe/B2 and Cr/B1, so index 1 gives Cr/B1, which is step 2 of the
    // procedure. An index past the end or below zero gives null.
    struct Case {
        int index;
        const char16_t* without;
        const char16_t* with;
    } cases[] = {{0, u"Fe/B2", u"Fe/B1"}, {1, u"Cr/B1", u"none"}, {2, u"none", u"none"}, {-1, u"none", u"none"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(pure.GetStepExcludingOnesWithAssociatedShot(c.index)), c.without) << c.index;
        EXPECT_EQ(Describe(pure.GetStepExcludingOnesWithoutAssociatedShot(c.index)), c.with) << c.index;
    }
    // Step 0 is Fe on beam 1; the answer leaves out that step itself and the Cr step, which is
    // another element.
    EXPECT_EQ(Describe(pure.GetStepsWithDifferentExposures(pure.GetStep(0), 99)), std::vector<std::u16string>{u"Fe/B2"});
    EXPECT_TRUE(pure.GetStepsWithDifferentExposures(pure.GetStep(0), 0).empty());
    EXPECT_TRUE(pure.GetStepsWithDifferentExposures(pure.GetStep(2), 99).empty()) << "Cr has no other beam";

    // A second update must also drop the old links. If Fe/B1 kept its mode 5 shot, it would come
    // before Cr/B1 and be found at index 0.
    pure.UpdateShotsFromCalibrationShotLibrary(shots, 1);
    EXPECT_EQ(Describe(pure.GetStepExcludingOnesWithoutAssociatedShot(0)), u"Cr/B1") << "mode 1's shot";
}

TEST(FactoryProcedureLibrary, TheModesChoiceNamesTheProcedureInForce) {
    CCalibrationProcedureLibrary library;
    // Mode 5 with two beams: two elements give 2 x 2 = 4 pure steps of three shots each, and the
    // one standard gives 1 x 2 = 2 factor-set steps.
    library.BuildShipped({{5, 2, {26, 24}, 3, 10000, {u"SS 316"}, {}}});
    // The key is mode and kind, where kind 2 asks for the pure procedure and 3 for the factor set.
    std::map<std::pair<int, int>, std::u16string> chosen = {{{5, 2}, u"5-pure"}, {{5, 3}, u"5-Factors"}, {{1, 2}, u"gone"}};
    // The map is captured by reference, so a later change to it reaches the library through the
    // source. Operator [] adds an empty name for a missing key, which is how mode 1's factor set
    // comes to have no choice.
    library.SetProcedureNameSource([&](int mode, int kind) { return chosen[{mode, kind}]; });

    ASSERT_NE(library.GetCurrentPureProcedureForMode(5), nullptr) << "names compare without letter case";
    EXPECT_EQ(library.GetCurrentPureProcedureForMode(5)->GetName(), u"5-Pure");
    ASSERT_NE(library.GetCurrentFactorSetProcedureForMode(5), nullptr);
    EXPECT_EQ(library.GetCurrentFactorSetProcedureForMode(5)->GetNumberOfSteps(), 2) << "SS 316 on both beams";
    EXPECT_EQ(library.GetCurrentPureProcedureForMode(1), nullptr) << "a name the library does not hold";
    EXPECT_EQ(library.GetCurrentFactorSetProcedureForMode(1), nullptr) << "no choice";
    // The given name wins over the source, which still answers "gone" for mode 1, and the
    // procedure is found although it was built for mode 5.
    EXPECT_EQ(library.GetCurrentPureProcedureForMode(1, u"5-Pure"), library.GetPureProcedure(0)) << "a name given";
    chosen[{5, 2}] = u"";
    EXPECT_EQ(library.GetCurrentPureProcedureForMode(5), nullptr) << "the empty name is no procedure";

    const CPureProcedure& pure = *library.GetPureProcedure(0);
    ASSERT_EQ(pure.GetNumberOfSteps(), 4);
    // The order is element first, then beam: both beams of Fe come before those of Cr.
    EXPECT_EQ(Describe(std::vector<CCalibrationStep*>{pure.GetStep(0), pure.GetStep(1), pure.GetStep(2), pure.GetStep(3)}),
              (std::vector<std::u16string>{u"Fe/B1", u"Fe/B2", u"Cr/B1", u"Cr/B2"}));
    EXPECT_EQ(pure.GetStep(0)->m_type, u"Pure");
    EXPECT_EQ(pure.GetStep(0)->m_shotCount, 3);
}

TEST(FactoryProcedureLibrary, PureAndFactoryProceduresSurviveTheFile) {
    const fs::path folder = calctest::Folder("factory-proclib");
    CCalibrationProcedureLibrary library;
    library.m_filePath = (folder / "calProcLib.dat").u16string();
    library.BuildShipped({{5, 2, {26}, 2, 8000, {u"SS 316"}, {}}});
    ASSERT_TRUE(library.Save());

    // A second library does the reading, so the values checked below can come from nowhere but the
    // file.
    CCalibrationProcedureLibrary read;
    read.m_filePath = library.m_filePath;
    ASSERT_TRUE(read.Load()) << std::string(read.LastError().begin(), read.LastError().end());
    ASSERT_EQ(read.GetNumberOfPureProcedures(), 1);
    // With one element on two beams, step 1 is Fe on beam 2; checking the second step also shows
    // that reading goes on correctly after the first.
    const CCalibrationStep* step = read.GetPureProcedure(0)->GetStep(1);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->m_name, u"Fe");
    EXPECT_EQ(step->m_beamNumber, 2);
    EXPECT_EQ(step->m_shotCount, 2);
    EXPECT_EQ(step->m_acquisitionTimeMs, 8000);
    ASSERT_EQ(read.GetNumberOfFactorSetProcedures(), 1);
    EXPECT_TRUE(read.GetFactorSetProcedure(0)->m_factory);

    // A cut-off file is refused whole.
    const fs::path file = folder / "calProcLib.dat";
    // Just the last six bytes go, so much of the file can still be read before the break. The
    // count of 0 below checks that nothing read up to there stays in the library.
    fs::resize_file(file, fs::file_size(file) - 6);
    CCalibrationProcedureLibrary cut;
    cut.m_filePath = library.m_filePath;
    EXPECT_FALSE(cut.Load());
    EXPECT_EQ(cut.GetNumberOfPureProcedures(), 0);
}

TEST(FactoryShotLibrary, TheAcquisitionValuesSurviveTheFile) {
    const fs::path folder = calctest::Folder("factory-shotlib");
    CCalibrationShotLibrary library;
    library.m_filePath = (folder / "calShotLib.dat").u16string();
    auto shot = Shot(u"Fe", u"Pure", u"M5B1", {{26, 1.0}});
    // These three values are exact in binary floating point, so the whole spectrum can be compared
    // with == after the round trip.
    shot->m_spectrum.vacuumPressure = 12.5f;
    shot->m_spectrum.realTimeMultiplier = 1.25f;
    shot->m_spectrum.probeTemperature = 31.5f;
    // The copy has to be taken here, because the move into the library below leaves shot null.
    const CalShotSpectrum expected = shot->m_spectrum;
    library.AddCalibrationShot(std::move(shot));
    ASSERT_TRUE(library.Save());
    CCalibrationShotLibrary read;
    read.m_filePath = library.m_filePath;
    ASSERT_TRUE(read.Load());
    ASSERT_EQ(read.GetNumberOfCalibrationShots(), 1);
    EXPECT_EQ(read.GetCalibrationShot(0)->m_spectrum, expected);
}

TEST(CalShotCsv, AShotComesBackWholeAndEveryExportHasItsOwnFile) {
    const fs::path folder = calctest::Folder("factory-shotcsv");
    // The backslash, comma, space and quotes test both the quoting of CSV fields and the making of
    // a file name; the Cyrillic type tests that text outside ASCII survives.
    auto shot = Shot(u"CalStdlib\\SS 316, \"old\"", u"Стандарт", u"M5B2", {{26, 0.7}, {24, 0.2}});
    shot->m_condition.m_probe = u"P*1";
    shot->m_analysisNumber = 17;
    shot->m_spectrum.vacuumPressure = 3.25f;
    CalShotData data;
    ASSERT_TRUE(data.ExportToCSV(folder, *shot)) << std::string(data.LastError().begin(), data.LastError().end());
    // Kept as a copy, since the next export changes what LastPath gives.
    const fs::path first = data.LastPath();
    EXPECT_EQ(first.parent_path(), folder);
    EXPECT_EQ(first.filename().string().find_first_of("\\/:\"*? ,"), std::string::npos) << first;
    ASSERT_TRUE(data.ExportToCSV(folder, *shot));
    EXPECT_NE(data.LastPath(), first) << "the second export must not write over the first";

    CCalibrationShot read;
    ASSERT_TRUE(data.ImportFromCSV(first, read));
    EXPECT_EQ(read.m_name, shot->m_name);
    EXPECT_EQ(read.m_type, shot->m_type);
    EXPECT_EQ(read.m_text, shot->m_text);
    EXPECT_EQ(read.m_condition, shot->m_condition);
    EXPECT_EQ(read.m_analysisNumber, 17);
    EXPECT_EQ(read.m_time.wMinute, 45);
    // The comparison is exact, so numbers must be written with enough digits to read back as the
    // same value; rounding in the file would fail here.
    EXPECT_EQ(read.m_spectrum, shot->m_spectrum);

    // Cut short: refused, the shot it was read into unchanged.
    std::ifstream in(first, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    // The stream is a temporary that closes at the end of this statement, so the half file is
    // complete on disk before the import opens it. Binary mode on both sides keeps the bytes as
    // they were.
    std::ofstream(folder / "cut.csv", std::ios::binary) << text.substr(0, text.size() / 2);
    CCalibrationShot untouched;
    // The name is a marker: an import that filled the shot while still parsing would overwrite it
    // before reaching the cut.
    untouched.m_name = u"keep";
    EXPECT_FALSE(data.ImportFromCSV(folder / "cut.csv", untouched));
    EXPECT_EQ(untouched.m_name, u"keep");

    EXPECT_FALSE(data.ExportToCSV(folder / "missing", *shot)) << "no folder, no file";
    EXPECT_FALSE(data.LastError().empty());
}

TEST(PureElementMatch, ASpectrumMatchesItsOwnElementOnly) {
    const auto iron = Shot(u"Fe", u"Pure", u"", {{26, 1.0}});
    const auto copper = Shot(u"Cu", u"Pure", u"", {{29, 1.0}});
    // The cases hold plain pointers; iron and copper own the shots and outlive the loop. The last
    // two cases check that an unknown symbol and an empty one give no match.
    struct Case {
        const CCalibrationShot* shot;
        const char16_t* element;
        bool match;
    } cases[] = {{iron.get(), u"Fe", true},  {iron.get(), u"Cu", false}, {copper.get(), u"Cu", true},
                 {copper.get(), u"Fe", false}, {iron.get(), u"Xq", false}, {iron.get(), u"", false}};
    for (const Case& c : cases) {
        // A new fitting for each case keeps one spectrum or result from leaking into the next.
        CSpectrumFitting fitting;
        fitting.SetSpectrum(c.shot->m_spectrum.counts.data(), c.shot->GetNumberOfChannels(), c.shot->m_spectrum.offsetKeV,
                            c.shot->m_spectrum.gainKeV);
        EXPECT_EQ(fitting.MatchPureElement(c.element), c.match)
            << std::string(c.shot->m_name.begin(), c.shot->m_name.end()) << " as "
            << std::string(c.element, c.element + std::char_traits<char16_t>::length(c.element));
    }
}

} // namespace

namespace {

// A step of three repeats with all its shots, beside a shot of another step: deleting one takes
// exactly that shot; deleting the step takes all three (by index they would shift and one be
// skipped) and leaves a CSV copy of each.
TEST(DeleteShots, OneShotOrEveryShotOfTheStepEachAfterItsCopy) {
    // Each case starts with four shots, three of Fe and one of Cr: deleting one leaves 3, deleting
    // the step's three leaves 1.
    struct Case {
        const char* name;
        bool wholeStep;
        int removed;
        int left;
    } cases[] = {{"one", false, 1, 3}, {"all", true, 3, 1}};
    for (const Case& c : cases) {
        // Each case has its own folder, named after it, because the files in it are counted as
        // copies at the end; a leftover file would spoil the count.
        const fs::path folder = calctest::Folder(c.name);
        CCalibrationShotLibrary library;
        CCalibrationStep step(u"Fe");
        step.m_type = u"Pure";
        step.m_acquisitionTimeMs = 10000;
        step.m_shotCount = 3;
        // The three repeats have equal spectra, so the analysis number set on the stored shot is
        // what tells them apart.
        for (int i = 0; i < 3; ++i) library.AddCalibrationShot(Shot(u"Fe", u"Pure", u"M5B1", {{26, 1.0}}))->m_analysisNumber = i;
        library.AddCalibrationShot(Shot(u"Cr", u"Pure", u"M5B1"));
        step.UpdateShots(library, u"M5B1");
        ASSERT_TRUE(step.HasAllCalibrationShot());
        CalShotData data;
        // DeleteStepShots returns how many shots it removed, while DeleteShot returns success,
        // which the cast turns into 1 or 0 for the same comparison. Shot 1 is the middle repeat,
        // with a neighbour on either side.
        const int removed = c.wholeStep ? data.DeleteStepShots(library, step, folder)
                                        : int(data.DeleteShot(library, step.GetCalibrationShot(1), folder));
        EXPECT_EQ(removed, c.removed) << c.name;
        EXPECT_EQ(library.GetNumberOfCalibrationShots(), c.left) << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), c.removed) << c.name;
        // Cr was added last, so it must now be the last of those left, at index 2 or 0; this shows
        // that the other step's shot was not touched.
        EXPECT_EQ(library.GetCalibrationShot(c.left - 1)->m_name, u"Cr") << c.name;
    }
}

TEST(DeleteShots, AShotWhoseCopyFailsStays) {
    CCalibrationShotLibrary library;
    // The library owns the shot after the move; the returned pointer is used to name the shot to
    // delete.
    CCalibrationShot* shot = library.AddCalibrationShot(Shot(u"Fe", u"Pure", u"M5B1"));
    CalShotData data;
    // The copy cannot be written because its folder does not exist. The copy must therefore come
    // before the removal, or the shot would be lost with no CSV to restore it from.
    EXPECT_FALSE(data.DeleteShot(library, shot, calctest::Folder("copyfails") / "no" / "folder"));
    EXPECT_EQ(library.GetNumberOfCalibrationShots(), 1);
    EXPECT_FALSE(data.LastError().empty());
}

} // namespace
