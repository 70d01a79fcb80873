// What the modes' options add to a result, through a whole test: the RoHS modes' element and
// sample verdicts against the calculation's screening limits and their end by threshold level,
// and the lead-paint mode's areal density and class; both stored with the result.
#include "LeadPaintReading.h"
#include "ResultOptions.h"
#include "ResultScreening.h"
#include "EngineTest.h"
#include "calc/CalculationModule.h"
#include "interfaces/QelCompoundDisplay.h"
#include "interfaces/QelEngine.h"
#include "simulator/ReferenceSampleSet.h"
#include <cmath>

namespace {

// Shared steps for the tests that run whole measurements. Each helper reports trouble through
// EXPECT, which records a failure but lets the test go on, so a test that dereferences a run's
// result guards it with ASSERT_TRUE first.
class ResultOptionsTest : public StartedEngineTest<> {
protected:
    ResultOptionsTest() : StartedEngineTest(u"7") {}

    // Makes the mode current and hands it back, so that settings changed through the pointer act
    // on the next Run. GetCurrentMode returns a reference the caller owns; Adopt takes it over
    // without adding another.
    QelPtr<QelMode> Current(int modeId) {
        auto modes = Get<QelModeManager>(kQelModeManagerId);
        EXPECT_TRUE(plat::Succeeded(modes->SetCurrentMode(modeId, -1)));
        QelMode* mode = nullptr;
        EXPECT_TRUE(plat::Succeeded(modes->GetCurrentMode(&mode)));
        return QelPtr<QelMode>::Adopt(mode);
    }
    // Gives the tests the engine's own calculation module, so changes to its routines reach later
    // runs. The cast is unchecked and relies on the engine having been built with a
    // CCalculationModule.
    CCalculationModule& Calculation() {
        auto engine = Get<QelEngine>(kQelEngineId);
        return *static_cast<CCalculationModule*>(engine->GetCalculationModule());
    }
    // Loads the record into a fresh result object, so that what the tests compare comes from
    // storage and not from the object the run returned.
    QelPtr<AnalysisResultObject> Stored(int id) {
        auto loaded = QelPtr<AnalysisResultObject>::Adopt(new AnalysisResultObject(context_));
        EXPECT_EQ(system_->LoadResult(id, loaded.Get()), plat::S_OK);
        return loaded;
    }
    // The verdict the IEC screening gives one element row by hand: value and 1-sigma error in ppm.
    static int ByHand(double ppm, double sigma, bool below, double lod, std::pair<int, int> levels, double n) {
        // The pair holds the fail level first and the pass level second, and a level of zero or
        // less counts as absent.
        const auto [fail, pass] = levels;
        // Passing needs the upper bound strictly under the pass level: 20 ppm with a sigma of 5 at
        // n = 3 gives 35, under 70. An undetected element passes on its detection limit alone,
        // however wide its error.
        if (pass > 0 && (ppm + n * sigma < pass || (below && lod < pass))) return screening::kPassed;
        // Without a pass level only an undetected element can pass, and only if its detection
        // limit lies under the fail level: a limit of 20 against 150 passes.
        if (pass <= 0 && below && fail > 0 && lod < fail) return screening::kPassed;
        // Failing needs the lower bound strictly over the fail level: 200 ppm with a sigma of 10
        // at n = 3 gives 170, over 130. What neither passes nor fails stays undetermined.
        if (fail > 0 && ppm - n * sigma > fail) return screening::kFailed;
        return screening::kUndetermined;
    }
};

}  // namespace

TEST(ScreeningVerdict, EachElementAgainstItsLevelsAtTheNSigma) {
    struct Case {
        const char* what;
        // Errors are given at two sigma, as ElementConcentration holds them, while the rule counts
        // single sigmas; a 10 here therefore weighs as 5 per sigma.
        double ppm, twoSigmaPpm, lodPpm;
        // Fail level first, then pass level; -1 stands for a level that does not exist.
        std::pair<int, int> failPass;
        double n;
        int expected;
    };
    // The second and third rows differ in n alone: 60 + 3 * 5 = 75 misses the pass level of 70,
    // while 60 + 1 * 5 = 65 is under it. In the fifth row 140 - 3 * 10 = 110 does not clear the
    // fail level of 130, so 140 ppm stays open although the value itself is over the level.
    const Case cases[] = {
        {"well under the pass level", 20, 10, 5, {130, 70}, 3, screening::kPassed},
        {"under it, but not by n sigma", 60, 10, 5, {130, 70}, 3, screening::kUndetermined},
        {"the same at one sigma", 60, 10, 5, {130, 70}, 1, screening::kPassed},
        {"over the fail level by n sigma", 200, 20, 5, {130, 70}, 3, screening::kFailed},
        {"over it, but not by n sigma", 140, 20, 5, {130, 70}, 3, screening::kUndetermined},
        {"no fail level: never fails", 5000, 20, 5, {-1, 300}, 3, screening::kUndetermined},
        {"no pass level: passes only undetected", 0, 10, 20, {150, -1}, 3, screening::kPassed},
        {"no pass level, detected", 40, 10, 20, {150, -1}, 3, screening::kUndetermined},
    };
    for (const Case& c : cases) {
        ElementConcentration e;
        e.z = 48;
        e.symbol = "Cd";
        // Concentrations are mass fractions in the calculation, so 20 ppm becomes 2e-5; value,
        // error and detection limit must all be converted alike.
        e.fraction = c.ppm / 1e6;
        e.error2s = c.twoSigmaPpm / 1e6;
        e.lod = c.lodPpm / 1e6;
        // The flag comes from the calculation's own function, so the rows for undetected elements
        // also depend on its rule: 0 against a limit of 20 counts as below, 40 does not.
        e.belowLod = BelowDetectionLimit(e.fraction, e.lod);
        EXPECT_EQ(screening::ElementVerdict(e, c.failPass, c.n), c.expected) << c.what;
    }
}

TEST(ScreeningVerdict, TheSampleFailsWithOneFailedElementAndIsUndecidedWithOneOpen) {
    // Builds one element from ppm figures. The detection limit is a fixed 1 ppm and belowLod keeps
    // its default, which leaves the error bounds to decide the verdicts.
    auto element = [](int z, const char* symbol, double ppm, double twoSigma) {
        ElementConcentration e;
        e.z = z;
        e.symbol = symbol;
        e.fraction = ppm / 1e6;
        e.error2s = twoSigma / 1e6;
        e.lod = 1e-6;
        return e;
    };
    CCalcRCRoHSWEEEScreening iec;
    // A polymer: Cd failed, Pb open, Hg passed.
    const std::vector<ElementConcentration> failing = {element(6, "C", 850000, 0), element(48, "Cd", 400, 20),
                                                      element(82, "Pb", 1000, 30), element(80, "Hg", 10, 5)};
    // Setting 0 leaves the material class to be found from the composition; here 85 % carbon leads
    // to polymer. With IEC screening at 3 sigma, Cd's lower bound is 400 - 30 = 370, Pb spans 955
    // to 1045 and Hg reaches at most 17.5.
    auto outcome = screening::Screen(failing, kModeRohs, 0, iec);
    EXPECT_TRUE(outcome.classified);
    EXPECT_EQ(outcome.materialClass, screening::kPolymer);
    EXPECT_EQ(outcome.byElement.at(48), screening::kFailed);
    EXPECT_EQ(outcome.byElement.at(82), screening::kUndetermined);
    EXPECT_EQ(outcome.byElement.at(80), screening::kPassed);
    // One failed element decides the sample even while Pb is still open; a failure outranks an
    // undetermined element.
    EXPECT_EQ(outcome.verdict, screening::kFailed);
    const std::vector<ElementConcentration> open = {element(48, "Cd", 10, 5), element(82, "Pb", 1000, 30)};
    EXPECT_EQ(screening::Screen(open, kModeRohs, 0, iec).verdict, screening::kUndetermined);
    // Only the Pb value differs from the open sample: its upper bound is now 100 + 45 = 145, so no
    // element is left undecided.
    const std::vector<ElementConcentration> clean = {element(48, "Cd", 10, 5), element(82, "Pb", 100, 30)};
    EXPECT_EQ(screening::Screen(clean, kModeRohs, 0, iec).verdict, screening::kPassed);
    // The user tables at the user nSigma: a Pb limit of 2000 passes the 1000 ppm, at 1 sigma.
    CCalcRCRoHSWEEEScreening user;
    user.SetUseIEC(false);
    user.SetUserNSigma(1.0f);
    RoHSLimitTable table = CCalcRCRoHSWEEEScreening::IecLimits(1);
    // Fail level 3000, pass level 2000, replacing only the Pb entry in a copy of the IEC polymer
    // table. At 1 sigma the open sample's Pb reaches 1000 + 15 = 1015, and Cd still passes on its
    // IEC levels.
    table["Pb"] = {3000, 2000};
    user.SetTable(CCalcRCRoHSWEEEScreening::kUserPlastics, table);
    EXPECT_EQ(screening::Screen(open, kModeRohs, 0, user).verdict, screening::kPassed);
    // A fixed sample type: alloy limits, not classified; mode 29's setting 9 is an alloy too.
    const std::vector<ElementConcentration> brass = {element(29, "Cu", 600000, 100), element(82, "Pb", 1000, 30)};
    // The setting fixes the class, so the composition is not used to classify and classified stays
    // false. The last check below reaches the same alloy class by measurement, from 60 % copper
    // with setting 0.
    auto alloy = screening::Screen(brass, kModeRohsElectronics, 9, iec);
    EXPECT_FALSE(alloy.classified);
    EXPECT_EQ(alloy.materialClass, screening::kAlloy);
    EXPECT_EQ(screening::Screen(brass, kModeRohs, 0, iec).materialClass, screening::kAlloy);
}

TEST_F(ResultOptionsTest, ARohsResultCarriesItsElementsAndSampleVerdictsAndStoresThem) {
    auto mode = Current(kModeRohs);
    auto result = Run(u"PE RoHS");
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->HasMaterialClassification()) << "automatic sample type: the class is measured";
    // The two flags tell how the class came about: a measured class sets the classification flag
    // and not this one, while a sample type chosen by the user does the reverse, as the second run
    // below shows.
    EXPECT_FALSE(result->HasScreeningResult());
    EXPECT_EQ(result->GetMaterialClass(), screening::kPolymer);
    // Each screened element's verdict is the IEC polymer rule applied to its row; the sample's
    // follows from them.
    QelPtr<QelElementList> list;
    ASSERT_EQ(result->GetElementList(list.Out()), plat::S_OK);
    const RoHSLimitTable limits = CCalcRCRoHSWEEEScreening::IecLimits(1);
    bool failed = false, open = false;
    int screened = 0;
    for (int i = 0; i < list->GetRowCount(); ++i) {
        const ElementResultRow& row = list->GetRows()[i];
        const std::string symbol = plat::ToUtf8(std::u16string(row.symbol));
        const auto levels = limits.find(symbol);
        if (levels == limits.end()) {
            // An element without an entry in the limit table has no verdict, reported as -1 so
            // that it cannot be taken for passed, failed or undetermined.
            EXPECT_EQ(result->ElementVerdict(row.atomicNumber), -1) << symbol;
            continue;
        }
        ++screened;
        // Rows are in ppm with 2-sigma errors.
        const int expected = ByHand(row.concentration, row.error / 2.0, row.value == 1, list->GetDetectionLimit(i),
                                    levels->second, 3.0);
        EXPECT_EQ(result->ElementVerdict(row.atomicNumber), expected) << symbol;
        failed |= expected == screening::kFailed;
        open |= expected == screening::kUndetermined;
    }
    // Without this count the loop would also succeed if the list held no screened element at all.
    EXPECT_EQ(screened, 5) << "Cd, Pb, Hg, Br and Cr are screened";
    // The order of the choices is the rule: any failed element fails the sample, otherwise any
    // open one leaves it undetermined, and it passes only when neither occurs.
    EXPECT_EQ(result->GetClassificationStatus(),
              failed ? screening::kFailed : open ? screening::kUndetermined : screening::kPassed);
    auto stored = Stored(result->GetRecordId());
    EXPECT_TRUE(stored->HasMaterialClassification());
    EXPECT_EQ(stored->GetMaterialClass(), result->GetMaterialClass());
    EXPECT_EQ(stored->GetClassificationStatus(), result->GetClassificationStatus());
    EXPECT_EQ(stored->GetElementVerdicts(), result->GetElementVerdicts());

    // "Полимер" chosen on the page: a screening verdict without a measured class.
    mode->SetSectionValue(mode->GetModeString(10).c_str(), u"setting", plat::Variant::FromInt(1));
    auto fixed = Run(u"PE RoHS");
    ASSERT_TRUE(fixed);
    EXPECT_TRUE(fixed->HasScreeningResult());
    EXPECT_FALSE(fixed->HasMaterialClassification());
    EXPECT_TRUE(Stored(fixed->GetRecordId())->HasScreeningResult());
}

TEST_F(ResultOptionsTest, OtherModesCarryNoScreeningAndNoLeadPaintReading) {
    Current(kModeAlloy);
    auto result = Run(u"SS 316");
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->HasScreeningResult());
    EXPECT_FALSE(result->HasMaterialClassification());
    EXPECT_FALSE(result->HasLeadPaintResult());
    // Iron is a main element of this steel, so -1 here means that no screening took place, not
    // that the element was missing.
    EXPECT_EQ(result->ElementVerdict(26), -1);
    auto stored = Stored(result->GetRecordId());
    EXPECT_FALSE(stored->HasMaterialClassification());
    EXPECT_FALSE(stored->HasLeadPaintResult());
}

TEST_F(ResultOptionsTest, EndByThresholdStopsOnceEveryElementIsDecidedNeverBeforeTheMinimum) {
    auto mode = Current(kModeRohs);
    // Times are in milliseconds: beam 1 gets a minimum of 3 s and a maximum of 30 s. Both runs
    // share them, so the difference in test time comes from the end setting.
    ASSERT_EQ(mode->SetBeamTimes(1, 3000, 30000, 0), plat::S_OK);
    // Maximum time: the whole 30 s.
    auto full = Run(u"PE clean");
    ASSERT_TRUE(full);
    EXPECT_GE(full->GetTestTime(), 30.0f);
    // Threshold level: a clean polymer is decided well before the maximum, never before 3 s.
    mode->SetSectionValue(u"user1", u"TestEndSetting", plat::Variant::FromInt(resultoptions::kEndByThreshold));
    auto early = Run(u"PE clean");
    ASSERT_TRUE(early);
    EXPECT_EQ(early->GetClassificationStatus(), screening::kPassed);
    EXPECT_GE(early->GetTestTime(), 3.0f);
    EXPECT_LT(early->GetTestTime(), 30.0f);
    // The early end is justified only if no verdict was still open; a test cut short for another
    // reason could leave one undetermined.
    for (const auto& [z, verdict] : early->GetElementVerdicts()) EXPECT_NE(verdict, screening::kUndetermined) << z;
}

namespace {
// The lead-paint mode's beam as shipped.
const sim::BeamSettings kPaintBeam{40.0, 20.0, 15.0, *sim::FilterNamed("Cu")};

// Synthesizes one noisy spectrum of a shipped sample and reads its lead layer. The generator
// starts from the seed on each call, so two calls with the same sample and seed see the same
// counts and differ only through the routine passed in.
leadpaint::Reading ReadPaint(const char* name, std::uint64_t seed, const CCalcRCLeadPaint& routine = {}) {
    // Built once and shared by all calls; the tests read hundreds of spectra.
    static const sim::SpectrumSynthesizer instrument;
    const sim::ReferenceSample* sample = sim::ReferenceSampleSet::Shipped().Find(name);
    EXPECT_NE(sample, nullptr) << name;
    // EXPECT_NE does not leave the function, so this return keeps the null sample from being
    // dereferenced below.
    if (!sample) return {};
    std::mt19937_64 rng(seed);
    return leadpaint::Read(instrument.Measure(*sample, kPaintBeam, rng), kPaintBeam, instrument, routine, 1.0, 2.0);
}
}  // namespace

TEST(LeadPaintReading, LayersReadTheirLeadAndAreClassifiedAgainstTheActionLevel) {
    struct Case {
        const char* sample;
        double mgPerCm2;
        // -1 means that the class is not checked: a layer exactly at the action level may fall on
        // either side, or stay open, with the counting noise.
        int expectedClass;
    };
    const Case cases[] = {{"Paint Pb 0.5 on plaster", 0.5, leadpaint::kNegative},
                          {"Paint Pb 1.0 on wood", 1.0, -1},
                          {"Paint Pb 1.5 on steel", 1.5, leadpaint::kPositive},
                          {"Paint lead-free on wood", 0.0, leadpaint::kNegative}};
    for (const Case& c : cases) {
        const sim::ReferenceSample* sample = sim::ReferenceSampleSet::Shipped().Find(c.sample);
        ASSERT_NE(sample, nullptr) << c.sample;
        // Checks the sample's nominal lead first, so that a changed sample definition is not
        // mistaken for a reading error.
        ASSERT_NEAR(sample->LayerMgPerCm2Of(82), c.mgPerCm2, 1e-9) << c.sample;
        int right = 0, withinTenPercent = 0;
        for (std::uint64_t seed = 1; seed <= 100; ++seed) {
            const leadpaint::Reading r = ReadPaint(c.sample, seed);
            ASSERT_TRUE(r.valid) << c.sample;
            right += r.leadClass == c.expectedClass;
            // The tolerance is a tenth of the layer but at least 0.1 mg/cm2: 0.15 for the 1.5
            // layer, and 0.1 for both the 0.5 and the lead-free one, where a purely relative
            // tolerance would shrink to nothing.
            withinTenPercent += std::fabs(r.value - c.mgPerCm2) <= 0.1 * std::max(c.mgPerCm2, 1.0);
        }
        // Readings scatter from seed to seed, so 5 of the 100 may miss. The seeds are fixed, which
        // makes the outcome repeatable.
        EXPECT_GE(withinTenPercent, 95) << c.sample;
        if (c.expectedClass >= 0) {
            EXPECT_GE(right, 95) << c.sample;
        }
    }
}

TEST(LeadPaintReading, TheCalibrationAndTheShieldingTableCorrectTheReading) {
    // The uncorrected reference. Every comparison below uses the same sample and seed 3, so
    // counting noise cannot account for a difference.
    const leadpaint::Reading plain = ReadPaint("Paint Pb 1.0 on wood", 3);
    ASSERT_TRUE(plain.valid);
    CCalcRCLeadPaint calibrated;
    // Both lines get the same constant, so the expected scale does not depend on how the L-alpha
    // and L-beta readings are weighted.
    calibrated.m_SurfaceLa = calibrated.m_SurfaceLb = 1.2f;
    // The constants scale the thin-film reading; lead's own absorption, undone after them, adds
    // a little more for more lead.
    const double scaled = ReadPaint("Paint Pb 1.0 on wood", 3, calibrated).value;
    EXPECT_GT(scaled, 1.2 * plain.value);
    EXPECT_LT(scaled, 1.28 * plain.value);
    // Stronger saturation: the same counts stand for more lead.
    CCalcRCLeadPaint saturating;
    saturating.m_SaturationK1 = saturating.m_SaturationK2 = 5.0f;
    EXPECT_GT(ReadPaint("Paint Pb 1.0 on wood", 3, saturating).value, 1.05 * plain.value);
    // A table whose first point is the bare surface changes nothing on a bare layer; one that
    // places the measured La/Lb ratio two thirds of the way to a cover that halves La divides the
    // L-alpha reading by 2/3 and the L-beta one by 5/6.
    CCalcRCLeadPaint bare;
    ASSERT_TRUE(bare.SetShielding({1.0f, 0.5f}, {1.0f, 0.9f}, {1.0f, 0.95f}));
    EXPECT_NEAR(ReadPaint("Paint Pb 1.0 on wood", 3, bare).value, plain.value, 0.05 * plain.value);
    CCalcRCLeadPaint covered;
    ASSERT_TRUE(covered.SetShielding({1.0f, 0.5f}, {0.5f, 1.0f}, {1.0f, 1.0f}));
    const double corrected = ReadPaint("Paint Pb 1.0 on wood", 3, covered).value;
    // Dividing by 2/3 raises a reading 1.5 times and dividing by 5/6 raises it 1.2 times. The
    // bounds enclose both with a small margin, so they hold for any weighting of the two lines.
    EXPECT_GT(corrected, 1.15 * plain.value);
    EXPECT_LT(corrected, 1.55 * plain.value);
}

TEST_F(ResultOptionsTest, TheLeadPaintModeReportsTheLayerInMgPerCm2AgainstTheActionLevelAndStoresIt) {
    Current(kModeLeadPaint);
    ASSERT_EQ(system_->SetSystemValue(leadpaint::kTestEndValue, 1), plat::S_OK);  // the set time
    // A level of 0.7 lies well away from both the 1.0 layer and the halved reading of 0.5, so
    // counting noise does not decide the class in either run.
    ASSERT_EQ(system_->SetSystemValueFloat(leadpaint::kActionLevelValue, 0.7f), plat::S_OK);
    auto result = Run(u"Paint Pb 1.0 on wood");
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->HasLeadPaintResult());
    EXPECT_NEAR(result->GetLeadPaintValue(), 1.0, 0.1);
    EXPECT_GT(result->GetLeadPaintError(), 0.0f);
    EXPECT_LT(result->GetLeadPaintError(), 0.1f);
    EXPECT_EQ(result->GetLeadPaintClass(), leadpaint::kPositive) << "1.0 against 0.7";
    EXPECT_EQ(result->GetElementCount(), 0) << "no bulk percentages of a paint layer";
    auto stored = Stored(result->GetRecordId());
    ASSERT_TRUE(stored->HasLeadPaintResult());
    EXPECT_EQ(stored->GetLeadPaintClass(), result->GetLeadPaintClass());
    EXPECT_FLOAT_EQ(stored->GetLeadPaintValue(), result->GetLeadPaintValue());
    EXPECT_FLOAT_EQ(stored->GetLeadPaintError(), result->GetLeadPaintError());
    // The calibration constants of the routine act on the next test.
    ASSERT_NE(Calculation().GetLeadPaintRoutine(), nullptr);
    // The constants are changed on the module's live routine, and on both lines, so the next run
    // reads about half. The absorption correction is not linear, hence the tolerance of 0.06
    // around 0.5.
    Calculation().GetLeadPaintRoutine()->m_SurfaceLa = 0.5f;
    Calculation().GetLeadPaintRoutine()->m_SurfaceLb = 0.5f;
    auto halved = Run(u"Paint Pb 1.0 on wood");
    ASSERT_TRUE(halved);
    EXPECT_NEAR(halved->GetLeadPaintValue(), 0.5, 0.06);
    EXPECT_EQ(halved->GetLeadPaintClass(), leadpaint::kNegative) << "0.5 against 0.7";
}

TEST_F(ResultOptionsTest, ControlEndsALeadPaintTestOnceItsClassIsDecided) {
    auto mode = Current(kModeLeadPaint);
    ASSERT_EQ(mode->SetBeamTimes(1, 2000, 15000, 0), plat::S_OK);
    // With 0 the test may end as soon as the class is decided, within the 2 to 15 s set above;
    // with 1 it runs for the set time.
    ASSERT_EQ(system_->SetSystemValue(leadpaint::kTestEndValue, 0), plat::S_OK);
    ASSERT_EQ(system_->SetSystemValueFloat(leadpaint::kActionLevelValue, 1.0f), plat::S_OK);
    auto clean = Run(u"Paint lead-free on wood");
    ASSERT_TRUE(clean);
    EXPECT_EQ(clean->GetLeadPaintClass(), leadpaint::kNegative);
    EXPECT_GE(clean->GetTestTime(), 2.0f);
    EXPECT_LT(clean->GetTestTime(), 15.0f);
    // The same sample and beam times must now take the full 15 s, which shows that the early end
    // came from this value.
    ASSERT_EQ(system_->SetSystemValue(leadpaint::kTestEndValue, 1), plat::S_OK);
    auto timed = Run(u"Paint lead-free on wood");
    ASSERT_TRUE(timed);
    EXPECT_GE(timed->GetTestTime(), 15.0f);
}

TEST_F(ResultOptionsTest, ThePackagingDirectiveSumsItsCoveredElements) {
    auto mode = Current(kModeRohs);
    auto plain = Run(u"PE RoHS");
    ASSERT_TRUE(plain);
    int sums[4] = {0, 0, 0, 0};
    plain->GetSummedValues(&sums[0], &sums[1], &sums[2], &sums[3]);
    // -1 marks an element that is not covered. It differs from 0, which a covered but undetected
    // element reports.
    EXPECT_EQ(std::vector<int>(sums, sums + 4), (std::vector<int>{-1, -1, -1, -1})) << "nothing covered yet";
    // Pb and Cd covered on the page, the level 100 typed as text.
    mode->SetValue(u"PackagingDirectivePb", plat::Variant::FromInt(1));
    mode->SetValue(u"PackagingDirectiveCd", plat::Variant::FromInt(1));
    mode->SetValue(u"PackagingDirectiveActionLevel", plat::Variant::FromString(u"100"));
    auto covered = Run(u"PE RoHS");
    ASSERT_TRUE(covered);
    covered->GetSummedValues(&sums[0], &sums[1], &sums[2], &sums[3]);
    // Each covered value is its row's (ppm), rounded; Hg and Cr are not summed.
    QelPtr<QelElementList> list;
    ASSERT_EQ(covered->GetElementList(list.Out()), plat::S_OK);
    std::map<int, int> rows;
    for (int i = 0; i < list->GetRowCount(); ++i) {
        const ElementResultRow& row = list->GetRows()[i];
        // Repeats the expected rounding: an undetected row counts as 0, and a negative
        // concentration is raised to 0 before it is rounded to whole ppm.
        rows[row.atomicNumber] = row.value == 1 ? 0 : static_cast<int>(std::lround(std::max(row.concentration, 0.0)));
    }
    EXPECT_EQ(sums[0], rows.at(82));
    EXPECT_EQ(sums[1], -1);
    EXPECT_EQ(sums[2], rows.at(48));
    EXPECT_EQ(sums[3], -1);
    std::u16string t1, t2, t3;
    ASSERT_EQ(mode->GetPackagingDirectiveTexts(sums[0], sums[1], sums[2], sums[3], t1, t2, t3), plat::S_OK);
    // Only the covered values are added; including the -1 markers would lower the sum by 2.
    const int sum = sums[0] + sums[2];
    // The comparison is added only when the sum is strictly over the level: 101 gives "101 ppm >
    // 100", while 100 gives just "100 ppm".
    EXPECT_EQ(t3, plat::FromUtf8(std::to_string(sum)) + u" ppm" + (sum > 100 ? u" > 100" : u""));
    // Starts from zeros, so the -1 markers compared below can only come from the stored record.
    int stored[4] = {0, 0, 0, 0};
    Stored(covered->GetRecordId())->GetSummedValues(&stored[0], &stored[1], &stored[2], &stored[3]);
    EXPECT_EQ(std::vector<int>(stored, stored + 4), std::vector<int>(sums, sums + 4));
}

TEST_F(ResultOptionsTest, TheShippedModesOfferWhatTheirPagesCanShowAndEnterAgain) {
    // The soil modes' beam selection is the beams they measure.
    struct Soil {
        int mode;
        int leap;
        int beams;
    };
    for (const Soil& c : {Soil{kModeSoil, 6, 3}, Soil{19, 2, 2}}) {
        auto mode = Current(c.mode);
        plat::Variant leap;
        leap.vt = plat::VT_I4;
        ASSERT_EQ(mode->GetSectionValue(u"Leap", u"setting", &leap), plat::S_OK) << c.mode;
        EXPECT_EQ(leap.lVal, c.leap) << c.mode;
        EXPECT_EQ(mode->GetBeamCount(), c.beams) << c.mode;
    }
    Current(kModeSoil);
    auto soil = Run(u"Soil SL-1");
    ASSERT_TRUE(soil);
    EXPECT_EQ(soil->GetSpectrumCount(), 3);
    // The alloy modes' match limit is a whole number, as their page shows and takes it.
    for (int id : {kModeAlloy, kModeAlloyPlus}) {
        plat::Variant limit;
        limit.vt = plat::VT_R8;
        ASSERT_EQ(Current(id)->GetIndexedValue(27, &limit), plat::S_OK) << id;
        // Equal to its own floor only if there is no fractional part; the next check rules out
        // zero, which would also satisfy this one.
        EXPECT_EQ(limit.dblVal, std::floor(limit.dblVal)) << id;
        EXPECT_GT(limit.dblVal, 0.0) << id;
    }
    // The precious-metals mode offers the karat tab.
    EXPECT_NE(Current(34)->GetModeValue(15), 0);
}

TEST_F(ResultOptionsTest, TheActiveCompoundTableGivesTheRowsItsFormulas) {
    auto mode = Current(kModeSoil);
    // Returns the row by value because the list reference is dropped when the lambda ends. A
    // missing element records a failure and gives a zeroed row, so the caller's checks still run.
    auto element = [](QelAnalysisResult* result, int z) {
        QelPtr<QelElementList> list;
        EXPECT_EQ(result->GetElementList(list.Out()), plat::S_OK);
        for (int i = 0; list && i < list->GetRowCount(); ++i)
            if (list->GetRows()[i].atomicNumber == z) return list->GetRows()[i];
        ADD_FAILURE() << "no row of " << z;
        return ElementResultRow{};
    };
    auto elements = Run(u"Soil SL-1");
    ASSERT_TRUE(elements);
    const ElementResultRow fe = element(elements.Get(), 26);
    EXPECT_EQ(std::u16string(fe.name), u"Fe") << "the shipped table shows elements";
    QelPtr<QelCompoundDisplay> display;
    ASSERT_EQ(mode->GetCompoundDisplay(display.Out()), plat::S_OK);
    ASSERT_EQ(display->SetActiveTemplate(u"CDT2"), plat::S_OK);  // "Оксиды"
    auto oxides = Run(u"Soil SL-1");
    ASSERT_TRUE(oxides);
    const ElementResultRow fe2o3 = element(oxides.Get(), 26);
    EXPECT_EQ(std::u16string(fe2o3.name), u"Fe2O3");
    // Only the displayed name changes with the table; the symbol stays the element's.
    EXPECT_EQ(std::u16string(fe2o3.symbol), u"Fe");
    // Fe2O3 / 2 Fe = 159.687 / 111.690 by hand; the two tests differ by their counting errors.
    const double factor = 159.687 / 111.690;
    // The row error is two sigma, so the margin is six sigma of one reading, or roughly four of
    // the difference between two independent tests.
    EXPECT_NEAR(fe2o3.concentration, factor * fe.concentration, 3.0 * fe2o3.error + 1e-9);
    // Value and error must be scaled by the same factor, which leaves the relative error unchanged
    // apart from the two tests' different counts. Scaling the value alone would lower it by about
    // 30 %.
    EXPECT_NEAR(fe2o3.error / fe2o3.concentration, fe.error / fe.concentration, 0.2 * fe.error / fe.concentration);
    EXPECT_EQ(std::u16string(element(oxides.Get(), 82).name), u"Pb") << "an element the table has no formula for";
    const ElementResultRow stored = element(Stored(oxides->GetRecordId()).Get(), 26);
    EXPECT_EQ(std::u16string(stored.name), u"Fe2O3");
    // The stored concentration is already that of the oxide, so loading it must not apply the
    // factor a second time.
    EXPECT_DOUBLE_EQ(stored.concentration, fe2o3.concentration);
}

TEST_F(ResultOptionsTest, PbInCoatingTellsLeadOnTheSurfaceFromLeadInTheBulk) {
    Current(kModeRohs);
    auto plain = Run(u"Paint Pb 0.5 on plaster");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetSurfaceBulkState(), 0) << "the option is off";
    ASSERT_EQ(system_->SetSystemValue(resultoptions::kPbInCoatingValue, 1), plat::S_OK);
    CCalcRCSurfaceBulkClassification setting;
    setting.m_PassThresholdLevel = 1000.0f;  // ug/cm2
    Calculation().SetSurfaceBulkSetting(setting);
    auto paint = Run(u"Paint Pb 0.5 on plaster");
    ASSERT_TRUE(paint);
    EXPECT_EQ(paint->GetSurfaceBulkState(), resultoptions::kSurface);
    // In this mode the lead-paint value holds ug/cm2, a thousand times the figure of the
    // lead-paint mode. The separate flag checked below keeps such a result from being reported as
    // a lead-paint reading in mg/cm2.
    EXPECT_NEAR(paint->GetLeadPaintValue(), 500.0, 50.0) << "the layer's 0.5 mg/cm2 in ug/cm2";
    EXPECT_EQ(paint->GetLeadPaintClass(), screening::kPassed) << "500 under 1000";
    EXPECT_FALSE(paint->HasLeadPaintResult()) << "no lead-paint lines in a screening result";
    auto bulk = Run(u"PE RoHS");
    ASSERT_TRUE(bulk);
    EXPECT_EQ(bulk->GetSurfaceBulkState(), resultoptions::kBulk) << "lead spread through a polymer";
    auto stored = Stored(paint->GetRecordId());
    EXPECT_EQ(stored->GetSurfaceBulkState(), resultoptions::kSurface);
    EXPECT_FLOAT_EQ(stored->GetLeadPaintValue(), paint->GetLeadPaintValue());
    EXPECT_FALSE(stored->HasLeadPaintResult());
    // The setting fixes the state; a threshold under the reading fails it.
    setting.m_ClassificationMode = CCalcRCSurfaceBulkClassification::kSurfaceOnly;
    setting.m_PassThresholdLevel = 200.0f;
    Calculation().SetSurfaceBulkSetting(setting);
    // The same sample read as bulk before; with the state fixed to surface, its measured
    // distribution no longer matters.
    auto fixed = Run(u"PE RoHS");
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->GetSurfaceBulkState(), resultoptions::kSurface);
    // The layer is unchanged and only the threshold moved from 1000 to 200, so the changed class
    // comes from the setting.
    auto failed = Run(u"Paint Pb 0.5 on plaster");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->GetLeadPaintClass(), screening::kFailed) << "500 over 200";
}

TEST_F(ResultOptionsTest, GoldOverABaseMetalIsFlaggedAsPossiblePlatingAndBulkGoldIsNot) {
    Current(34);
    auto bulk = Run(u"Gold 18K");
    ASSERT_TRUE(bulk);
    EXPECT_FALSE(bulk->IsPossibleGoldPlating());
    auto plated = Run(u"Gold plated brass");
    ASSERT_TRUE(plated);
    EXPECT_TRUE(plated->IsPossibleGoldPlating());
    // Both outcomes are read back, so neither a flag lost in storage nor one set on every loaded
    // record would go unnoticed.
    EXPECT_TRUE(Stored(plated->GetRecordId())->IsPossibleGoldPlating());
    EXPECT_FALSE(Stored(bulk->GetRecordId())->IsPossibleGoldPlating());
    Current(kModeAlloy);
    auto steel = Run(u"SS 316");
    ASSERT_TRUE(steel);
    EXPECT_FALSE(steel->IsPossibleGoldPlating()) << "no gold, no plating";
}
